#include "app/soft_blit.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vlapp::soft {

namespace {

constexpr Uint32 kOpaque = 0xFF000000u;

// Every byte of p times the matching byte of t, over 255.
inline Uint32 modulate(Uint32 p, Uint32 t) {
    if (t == kNoTint) return p;
    Uint32 out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        const Uint32 v = ((p >> sh) & 255u) * ((t >> sh) & 255u) + 128u;
        out |= ((v + (v >> 8)) >> 8) << sh;
    }
    return out;
}

// Every byte of p times f (0..255), over 255: two bytes a multiply.
inline Uint32 scale(Uint32 p, Uint32 f) {
    Uint32 rb = (p & 0x00FF00FFu) * f + 0x00800080u;
    Uint32 ag = ((p >> 8) & 0x00FF00FFu) * f + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

// Premultiplied s over d.
inline Uint32 over(Uint32 d, Uint32 s) {
    const Uint32 a = s >> 24;
    if (a == 255u) return s;
    if (a == 0u) return d;
    return (s + scale(d, 255u - a)) | kOpaque;
}

// Premultiplied s added to d, each byte saturating.
inline Uint32 add(Uint32 d, Uint32 s) {
    Uint32 rb = (d & 0x00FF00FFu) + (s & 0x00FF00FFu);
    Uint32 g = (d & 0x0000FF00u) + (s & 0x0000FF00u);
    Uint32 t = rb & 0x01000100u;
    rb = (rb | (t - (t >> 8))) & 0x00FF00FFu;
    t = g & 0x00010000u;
    g = (g | (t - (t >> 8))) & 0x0000FF00u;
    return rb | g | kOpaque;
}

// a to b by f (0..256), every byte.
inline Uint32 lerp(Uint32 a, Uint32 b, Uint32 f) {
    const Uint32 g = 256u - f;
    const Uint32 rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
    const Uint32 ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
    return rb | ag;
}

inline Uint32 put(Uint32 d, Uint32 s, Mode mode) {
    switch (mode) {
        case Mode::Copy:
            return s | kOpaque;
        case Mode::Blend:
            return over(d, s);
        case Mode::Add:
            return add(d, s);
    }
    return d;
}

// A row of premultiplied pixels over / added to a row of the target.
void overRow(Uint32* d, const Uint32* s, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi32(255),
                  c128 = _mm_set1_epi16(128);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(kOpaque));
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i alpha = _mm_srli_epi32(sv, 24);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF) continue;  // all four clear
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, c255)) == 0xFFFF) {          // all four opaque
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), sv);
            continue;
        }
        // 255 - alpha of each pixel, in the four 16-bit lanes of its bytes.
        const __m128i keep = _mm_sub_epi32(c255, alpha);
        const __m128i keep16 = _mm_packs_epi32(keep, keep);
        const __m128i pairs = _mm_unpacklo_epi16(keep16, keep16);
        const __m128i keepLo = _mm_unpacklo_epi32(pairs, pairs),
                      keepHi = _mm_unpackhi_epi32(pairs, pairs);
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), keepLo), c128);
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), keepHi), c128);
        lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
        const __m128i out = _mm_or_si128(_mm_add_epi8(sv, _mm_packus_epi16(lo, hi)), opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), out);
    }
#endif
    for (; i < n; ++i) d[i] = over(d[i], s[i]);
}

void addRow(Uint32* d, const Uint32* s, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(kOpaque));
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                         _mm_or_si128(_mm_adds_epu8(dv, sv), opaque));
    }
#endif
    for (; i < n; ++i) d[i] = add(d[i], s[i]);
}

// The intersection of two rectangles; w or h <= 0 when empty.
SDL_Rect meet(const SDL_Rect& a, const SDL_Rect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Narrows [lo, hi] to the x where lower < v0 + k x < upper.
void within(double v0, double k, double lower, double upper, double& lo, double& hi) {
    if (std::abs(k) < 1e-12) {
        if (!(v0 > lower && v0 < upper)) hi = lo - 1;
        return;
    }
    double a = (lower - v0) / k, b = (upper - v0) / k;
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
}

}  // namespace

Pixels pixelsOf(SDL_Surface* s) {
    if (!s || !s->pixels || s->format->BytesPerPixel != 4 || SDL_MUSTLOCK(s) || s->pitch % 4 != 0)
        return {};
    return {static_cast<Uint32*>(s->pixels), s->pitch / 4, s->w, s->h};
}

Uint32 spriteFormatFor(const SDL_PixelFormat* t) {
    if (!t || t->BytesPerPixel != 4 || (t->Amask != 0 && t->Amask != 0xFF000000u))
        return SDL_PIXELFORMAT_UNKNOWN;
    if ((t->Rmask | t->Gmask | t->Bmask) != 0x00FFFFFFu) return SDL_PIXELFORMAT_UNKNOWN;
    return SDL_MasksToPixelFormatEnum(32, t->Rmask, t->Gmask, t->Bmask, 0xFF000000u);
}

void premultiply(SDL_Surface* s) {
    const Pixels p = pixelsOf(s);
    if (!p) return;
    for (int y = 0; y < p.h; ++y) {
        Uint32* row = p.px + static_cast<std::ptrdiff_t>(y) * p.pitch;
        for (int x = 0; x < p.w; ++x) {
            const Uint32 a = row[x] >> 24;
            if (a != 255u) row[x] = (scale(row[x], a) & 0x00FFFFFFu) | (a << 24);
        }
    }
}

Tint packTint(const SDL_PixelFormat* t, SDL_Color c) {
    if (c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255) return kNoTint;
    // Premultiplied pixels fade in every byte: colour bytes by colour and alpha.
    auto pre = [&c](Uint8 v) { return static_cast<Uint32>((v * c.a + 127) / 255); };
    return pre(c.r) << t->Rshift | pre(c.g) << t->Gshift | pre(c.b) << t->Bshift |
           Uint32{c.a} << 24;
}

void blitRect(const Pixels& dst, const SDL_Rect& clip, const Pixels& src, const SDL_Rect& from,
              int x, int y, Tint tint, Mode mode) {
    const SDL_Rect fromIn = meet(from, {0, 0, src.w, src.h});
    SDL_Rect to{x + fromIn.x - from.x, y + fromIn.y - from.y, fromIn.w, fromIn.h};
    const SDL_Rect area = meet(meet(to, clip), {0, 0, dst.w, dst.h});
    if (area.w <= 0 || area.h <= 0) return;
    const int sx = fromIn.x + (area.x - to.x), sy = fromIn.y + (area.y - to.y);
    for (int r = 0; r < area.h; ++r) {
        const Uint32* s = src.px + static_cast<std::ptrdiff_t>(sy + r) * src.pitch + sx;
        Uint32* d = dst.px + static_cast<std::ptrdiff_t>(area.y + r) * dst.pitch + area.x;
        const int n = area.w;
        if (mode == Mode::Copy && tint == kNoTint) {
            std::memcpy(d, s, static_cast<std::size_t>(n) * 4);
        } else if (mode == Mode::Blend && tint == kNoTint) {
            overRow(d, s, n);
        } else if (mode == Mode::Add && tint == kNoTint) {
            addRow(d, s, n);
        } else {
            for (int i = 0; i < n; ++i) d[i] = put(d[i], modulate(s[i], tint), mode);
        }
    }
}

void fillRect(const Pixels& dst, const SDL_Rect& clip, const SDL_Rect& rect,
              const SDL_PixelFormat* format, SDL_Color c, Mode mode) {
    const SDL_Rect area = meet(meet(rect, clip), {0, 0, dst.w, dst.h});
    if (area.w <= 0 || area.h <= 0 || (c.a == 0 && mode != Mode::Copy)) return;
    // The colour premultiplied, as sprite pixels are.
    const Tint pre = packTint(format, c);
    const Uint32 colour = pre == kNoTint ? 0xFFFFFFFFu : pre;
    const Uint32 keep = 255u - (colour >> 24);
    for (int r = 0; r < area.h; ++r) {
        Uint32* d = dst.px + static_cast<std::ptrdiff_t>(area.y + r) * dst.pitch + area.x;
        if (mode == Mode::Add) {
            for (int i = 0; i < area.w; ++i) d[i] = add(d[i], colour);
        } else if (mode == Mode::Copy || keep == 0) {
            std::fill(d, d + area.w, colour | kOpaque);
        } else {
            for (int i = 0; i < area.w; ++i) d[i] = (colour + scale(d[i], keep)) | kOpaque;
        }
    }
}

void blitAffine(const Pixels& dst, const SDL_Rect& clip, const Pixels& src, SDL_FPoint p0,
                SDL_FPoint p1, SDL_FPoint p3, Tint tint, Mode mode) {
    if (!dst || !src) return;
    for (const SDL_FPoint& q : {p0, p1, p3})
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || std::abs(q.x) > 1e7f ||
            std::abs(q.y) > 1e7f)
            return;
    // Screen steps of one texel across (e1) and down (e2) the picture.
    const double e1x = (p1.x - p0.x) / src.w, e1y = (p1.y - p0.y) / src.w;
    const double e2x = (p3.x - p0.x) / src.h, e2y = (p3.y - p0.y) / src.h;
    const double det = e1x * e2y - e1y * e2x;
    if (!(std::abs(det) > 1e-9) || !std::isfinite(det)) return;
    // Texel coordinates of a screen point, and their steps along a row.
    const double dudx = e2y / det, dvdx = -e1y / det;
    const double dudy = -e2x / det, dvdy = e1x / det;
    const float xs[4] = {p0.x, p1.x, p3.x, p1.x + p3.x - p0.x};
    const float ys[4] = {p0.y, p1.y, p3.y, p1.y + p3.y - p0.y};
    const SDL_Rect box{
        static_cast<int>(std::floor(*std::min_element(xs, xs + 4))) - 1,
        static_cast<int>(std::floor(*std::min_element(ys, ys + 4))) - 1,
        static_cast<int>(std::ceil(*std::max_element(xs, xs + 4) - *std::min_element(xs, xs + 4))) +
            3,
        static_cast<int>(std::ceil(*std::max_element(ys, ys + 4) - *std::min_element(ys, ys + 4))) +
            3};
    const SDL_Rect area = meet(meet(box, clip), {0, 0, dst.w, dst.h});
    if (area.w <= 0 || area.h <= 0) return;
    const int w = src.w, h = src.h;
    auto texel = [&src, w, h](int x, int y) -> Uint32 {
        if (static_cast<unsigned>(x) >= static_cast<unsigned>(w) ||
            static_cast<unsigned>(y) >= static_cast<unsigned>(h))
            return 0;
        return src.px[static_cast<std::ptrdiff_t>(y) * src.pitch + x];
    };
    for (int y = area.y; y < area.y + area.h; ++y) {
        // At the centre of pixel (0, y); a sample at s mixes texels floor(s) and floor(s) + 1.
        const double ox = 0.5 - p0.x, oy = y + 0.5 - p0.y;
        const double s0 = ox * dudx + oy * dudy - 0.5, t0 = ox * dvdx + oy * dvdy - 0.5;
        double lo = area.x, hi = area.x + area.w - 1;
        within(s0, dudx, -1.0, w, lo, hi);
        within(t0, dvdx, -1.0, h, lo, hi);
        if (lo > hi) continue;
        const int x0 = std::max(area.x, static_cast<int>(std::floor(lo)));
        const int x1 = std::min(area.x + area.w - 1, static_cast<int>(std::ceil(hi)));
        // 16.16 fixed point along the row.
        Sint64 su = std::llround((s0 + dudx * x0) * 65536.0),
               sv = std::llround((t0 + dvdx * x0) * 65536.0);
        const Sint64 du = std::llround(dudx * 65536.0), dv = std::llround(dvdx * 65536.0);
        Uint32* d = dst.px + static_cast<std::ptrdiff_t>(y) * dst.pitch;
        for (int x = x0; x <= x1; ++x, su += du, sv += dv) {
            // Rounded to 1/256 texel first, so a texel centre reached by steps samples that texel
            // alone.
            const Sint64 u8 = (su + 128) >> 8, v8 = (sv + 128) >> 8;
            const int ix = static_cast<int>(u8 >> 8), iy = static_cast<int>(v8 >> 8);
            if (ix < -1 || iy < -1 || ix >= w || iy >= h) continue;
            const Uint32 fx = static_cast<Uint32>(u8 & 0xFF), fy = static_cast<Uint32>(v8 & 0xFF);
            const Uint32 top = lerp(texel(ix, iy), texel(ix + 1, iy), fx);
            const Uint32 bottom = lerp(texel(ix, iy + 1), texel(ix + 1, iy + 1), fx);
            const Uint32 s = modulate(lerp(top, bottom, fy), tint);
            if ((s >> 24) == 0 && mode != Mode::Copy) continue;
            d[x] = put(d[x], s, mode);
        }
    }
}

}  // namespace vlapp::soft
