#include "app/soft_blit.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VL_SOFT_AVX2 1
#define VL_AVX2 __attribute__((target("avx2")))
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

// One sampled row of blitAffine: pixels x0..x1 of d, texel coordinates
// (16.16) starting at su, sv and stepping by du, dv.
struct AffineRow {
    Uint32* d;
    int x0, x1;
    Sint64 su, sv, du, dv;
};

// The row operations, one set per instruction set; every set gives the
// same pixels as the scalar one, bit for bit.
struct Rows {
    void (*over)(Uint32* d, const Uint32* s, int n);
    void (*add)(Uint32* d, const Uint32* s, int n);
    // Source pixels modulated by a tint first (not kNoTint).
    void (*overTinted)(Uint32* d, const Uint32* s, int n, Tint t);
    void (*addTinted)(Uint32* d, const Uint32* s, int n, Tint t);
    void (*affine)(AffineRow row, const Pixels& src, Tint tint, Mode mode);
    // d[i] = s[n - 1 - i]: a row turned over.
    void (*reverse)(Uint32* d, const Uint32* s, int n);
    // A picture scaled without turning, a row and a column at a time: n texels of picture row
    // `texels` (w wide) mixed across, out[i] from columns ix[i] and ix[i] + 1 by fx[i] (in both
    // 16-bit halves; a column off the picture is clear)...
    void (*scaledAcross)(Uint32* out, const Uint32* texels, const int* ix, const Uint32* fx, int n,
                         int w);
    // ... and two such rows mixed down by fy (0..255), tinted and put into d[0..n) as
    // affinePixel puts a sample.
    void (*scaledDown)(Uint32* d, const Uint32* top, const Uint32* bottom, int n, Uint32 fy,
                       Tint tint, Mode mode);
};

// ---- Scalar -----------------------------------------------------------------

void overScalar(Uint32* d, const Uint32* s, int n) {
    for (int i = 0; i < n; ++i) d[i] = over(d[i], s[i]);
}
void addScalar(Uint32* d, const Uint32* s, int n) {
    for (int i = 0; i < n; ++i) d[i] = add(d[i], s[i]);
}
void overTintedScalar(Uint32* d, const Uint32* s, int n, Tint t) {
    for (int i = 0; i < n; ++i) d[i] = over(d[i], modulate(s[i], t));
}
void addTintedScalar(Uint32* d, const Uint32* s, int n, Tint t) {
    for (int i = 0; i < n; ++i) d[i] = add(d[i], modulate(s[i], t));
}

void reverseScalar(Uint32* d, const Uint32* s, int n) {
    for (int i = 0; i < n; ++i) d[i] = s[n - 1 - i];
}

// Samples the picture at texel coordinates su, sv (16.16) bilinearly and
// puts the result into *d; nothing when the sample lies wholly off it.
inline void affinePixel(Uint32* d, Sint64 su, Sint64 sv, const Pixels& src, Tint tint, Mode mode) {
    const int w = src.w, h = src.h;
    auto texel = [&src, w, h](int x, int y) -> Uint32 {
        if (static_cast<unsigned>(x) >= static_cast<unsigned>(w) ||
            static_cast<unsigned>(y) >= static_cast<unsigned>(h))
            return 0;
        return src.px[static_cast<std::ptrdiff_t>(y) * src.pitch + x];
    };
    // Rounded to 1/256 texel first, so a texel centre reached by steps samples that texel alone.
    const Sint64 u8 = (su + 128) >> 8, v8 = (sv + 128) >> 8;
    const int ix = static_cast<int>(u8 >> 8), iy = static_cast<int>(v8 >> 8);
    if (ix < -1 || iy < -1 || ix >= w || iy >= h) return;
    const Uint32 fx = static_cast<Uint32>(u8 & 0xFF), fy = static_cast<Uint32>(v8 & 0xFF);
    const Uint32 top = lerp(texel(ix, iy), texel(ix + 1, iy), fx);
    const Uint32 bottom = lerp(texel(ix, iy + 1), texel(ix + 1, iy + 1), fx);
    const Uint32 s = modulate(lerp(top, bottom, fy), tint);
    if ((s >> 24) == 0 && mode != Mode::Copy) return;
    *d = put(*d, s, mode);
}

void affineScalar(AffineRow r, const Pixels& src, Tint tint, Mode mode) {
    for (int x = r.x0; x <= r.x1; ++x, r.su += r.du, r.sv += r.dv)
        affinePixel(r.d + x, r.su, r.sv, src, tint, mode);
}

// The texel at column x of a row w wide, clear off it.
inline Uint32 texelAt(const Uint32* texels, int x, int w) {
    return static_cast<unsigned>(x) < static_cast<unsigned>(w) ? texels[x] : 0u;
}

void scaledAcrossScalar(Uint32* out, const Uint32* texels, const int* ix, const Uint32* fx, int n,
                        int w) {
    for (int i = 0; i < n; ++i)
        out[i] = lerp(texelAt(texels, ix[i], w), texelAt(texels, ix[i] + 1, w), fx[i] & 0xFFFFu);
}

void scaledDownScalar(Uint32* d, const Uint32* top, const Uint32* bottom, int n, Uint32 fy,
                      Tint tint, Mode mode) {
    for (int i = 0; i < n; ++i) {
        const Uint32 s = modulate(lerp(top[i], bottom[i], fy), tint);
        if ((s >> 24) == 0 && mode != Mode::Copy) continue;
        d[i] = put(d[i], s, mode);
    }
}

// ---- SSE2 -------------------------------------------------------------------

#if defined(__SSE2__)
// Each 16-bit lane over 255, rounded as scale() does (v up to 255 * 255):
// (w + (w >> 8)) >> 8 with w = v + 128 equals (w * 257) >> 16 for every
// such v, one multiply in place of two shifts and an add.
inline __m128i div255(__m128i v) {
    return _mm_mulhi_epu16(_mm_add_epi16(v, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}
// The alpha of each of two pixels (16-bit lanes) in all four of its lanes.
inline __m128i alphas(__m128i p16) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(p16, 0xFF), 0xFF);
}

// s16 (two pixels, premultiplied) over d16.
inline __m128i over16(__m128i d16, __m128i s16) {
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(255), alphas(s16));
    return _mm_add_epi16(s16, div255(_mm_mullo_epi16(d16, keep)));
}

void overSse2(Uint32* d, const Uint32* s, int n) {
    int i = 0;
    const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi32(255);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(kOpaque));
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i alpha = _mm_srli_epi32(sv, 24);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF) continue;  // all four clear
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, c255)) == 0xFFFF) {          // all four opaque
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), sv);
            continue;
        }
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i keep =
            _mm_sub_epi16(_mm_set1_epi16(255), alphas(_mm_unpacklo_epi8(sv, zero)));
        const __m128i keepHi =
            _mm_sub_epi16(_mm_set1_epi16(255), alphas(_mm_unpackhi_epi8(sv, zero)));
        const __m128i lo = div255(_mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), keep));
        const __m128i hi = div255(_mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), keepHi));
        const __m128i out = _mm_or_si128(_mm_add_epi8(sv, _mm_packus_epi16(lo, hi)), opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), out);
    }
    overScalar(d + i, s + i, n - i);
}

void reverseSse2(Uint32* d, const Uint32* s, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(d + i),
            _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 4 - i)),
                              0x1B));
    reverseScalar(d + i, s, n - i);
}

void addSse2(Uint32* d, const Uint32* s, int n) {
    int i = 0;
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(kOpaque));
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                         _mm_or_si128(_mm_adds_epu8(dv, sv), opaque));
    }
    addScalar(d + i, s + i, n - i);
}

// Four source pixels modulated by t16 (the tint's bytes in 16-bit lanes, twice).
inline void tinted(__m128i sv, __m128i t16, __m128i& lo, __m128i& hi) {
    const __m128i zero = _mm_setzero_si128();
    lo = div255(_mm_mullo_epi16(_mm_unpacklo_epi8(sv, zero), t16));
    hi = div255(_mm_mullo_epi16(_mm_unpackhi_epi8(sv, zero), t16));
}

void overTintedSse2(Uint32* d, const Uint32* s, int n, Tint t) {
    int i = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i t16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(t)), zero);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(kOpaque));
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(sv, 24), zero)) == 0xFFFF) continue;
        __m128i lo, hi;
        tinted(sv, t16, lo, hi);
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        // Pixels that come out clear leave the target as it is.
        const __m128i packed = _mm_packus_epi16(lo, hi);
        const __m128i clear = _mm_cmpeq_epi32(_mm_srli_epi32(packed, 24), zero);
        lo = over16(_mm_unpacklo_epi8(dv, zero), lo);
        hi = over16(_mm_unpackhi_epi8(dv, zero), hi);
        const __m128i out = _mm_or_si128(_mm_packus_epi16(lo, hi), opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                         _mm_or_si128(_mm_and_si128(clear, dv), _mm_andnot_si128(clear, out)));
    }
    overTintedScalar(d + i, s + i, n - i, t);
}

void addTintedSse2(Uint32* d, const Uint32* s, int n, Tint t) {
    int i = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i t16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(t)), zero);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(kOpaque));
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i lo, hi;
        tinted(sv, t16, lo, hi);
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                         _mm_or_si128(_mm_adds_epu8(dv, _mm_packus_epi16(lo, hi)), opaque));
    }
    addTintedScalar(d + i, s + i, n - i, t);
}
#endif

// ---- AVX2 -------------------------------------------------------------------

#if defined(VL_SOFT_AVX2)
// A row's last few pixels (fewer than eight) go a narrower way: masked stores are slow on some
// CPUs (a dozen cycles or more), and short rows are many where art is cut into small pieces.
#if defined(__SSE2__)
constexpr auto overFew = overSse2;
constexpr auto addFew = addSse2;
constexpr auto overTintedFew = overTintedSse2;
constexpr auto addTintedFew = addTintedSse2;
#else
constexpr auto overFew = overScalar;
constexpr auto addFew = addScalar;
constexpr auto overTintedFew = overTintedScalar;
constexpr auto addTintedFew = addTintedScalar;
#endif

VL_AVX2 inline __m256i div255x(__m256i v) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(v, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}
VL_AVX2 inline __m256i alphasx(__m256i p16) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(p16, 0xFF), 0xFF);
}
VL_AVX2 inline __m256i over16x(__m256i d16, __m256i s16) {
    const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(255), alphasx(s16));
    return _mm256_add_epi16(s16, div255x(_mm256_mullo_epi16(d16, keep)));
}
VL_AVX2 inline __m256i load8(const Uint32* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
VL_AVX2 inline void store8(Uint32* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// The first k (0..8) lanes set: a row's last pixels, loaded and stored alone.
VL_AVX2 inline __m256i firstLanes(int k) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(k), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}
VL_AVX2 inline __m256i loadSome(const Uint32* p, __m256i m) {
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), m);
}
VL_AVX2 inline void storeSome(Uint32* p, __m256i m, __m256i v) {
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), m, v);
}

// Eight premultiplied pixels sv over dv (opaque ones giving sv, clear ones dv).
VL_AVX2 inline __m256i overx(__m256i dv, __m256i sv) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(kOpaque));
    // 255 - alpha of each pixel in the four 16-bit lanes it unpacks to, straight from the bytes
    // turned over (a byte's complement is 255 less it): pixels 0, 1 of each half, then 2, 3.
    constexpr char z = -128;  // a zero byte
    const __m256i pickLo = _mm256_setr_epi8(3, z, 3, z, 3, z, 3, z, 7, z, 7, z, 7, z, 7, z,  //
                                            3, z, 3, z, 3, z, 3, z, 7, z, 7, z, 7, z, 7, z);
    const __m256i pickHi =
        _mm256_setr_epi8(11, z, 11, z, 11, z, 11, z, 15, z, 15, z, 15, z, 15, z,  //
                         11, z, 11, z, 11, z, 11, z, 15, z, 15, z, 15, z, 15, z);
    const __m256i turned = _mm256_xor_si256(sv, _mm256_set1_epi32(-1));
    const __m256i keepLo = _mm256_shuffle_epi8(turned, pickLo);
    const __m256i keepHi = _mm256_shuffle_epi8(turned, pickHi);
    const __m256i lo = div255x(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dv, zero), keepLo));
    const __m256i hi = div255x(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dv, zero), keepHi));
    return _mm256_or_si256(_mm256_add_epi8(sv, _mm256_packus_epi16(lo, hi)), opaque);
}

VL_AVX2 void overAvx2(Uint32* d, const Uint32* s, int n) {
    const __m256i zero = _mm256_setzero_si256();
    // Groups of eight wholly clear or wholly opaque told by their alpha bytes alone.
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(kOpaque));
    if (n < 8) {
        overFew(d, s, n);
        return;
    }
    // The last eight, from the target as it is now, stored last: the groups of eight before them
    // overlap them, and give the overlapped pixels the same values.
    const bool ragged = n % 8 != 0;
    const __m256i lastOut = ragged ? overx(load8(d + n - 8), load8(s + n - 8)) : zero;
    for (int i = 0; i + 8 <= n; i += 8) {
        const __m256i sv = load8(s + i);
        if (_mm256_testz_si256(sv, alphaBytes)) continue;
        if (_mm256_testc_si256(sv, alphaBytes)) {
            store8(d + i, sv);
            continue;
        }
        store8(d + i, overx(load8(d + i), sv));
    }
    if (ragged) store8(d + n - 8, lastOut);
}

VL_AVX2 void reverseAvx2(Uint32* d, const Uint32* s, int n) {
    const __m256i backwards = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    int i = 0;
    for (; i + 8 <= n; i += 8)
        store8(d + i, _mm256_permutevar8x32_epi32(load8(s + n - 8 - i), backwards));
    reverseScalar(d + i, s, n - i);
}

// (The rows of addAvx2 and addTintedAvx2 written into each of their callers.)
[[gnu::always_inline]] VL_AVX2 inline void addRowAvx2(Uint32* d, const Uint32* s, int n) {
    int i = 0;
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(kOpaque));
    if (n > 8 && n % 8 != 0) {
        // The last eight pixels from what the row holds now, stored after the rest: those they
        // share with the last whole group come out the same from either (masked stores are slow
        // on some CPUs).
        const __m256i last =
            _mm256_or_si256(_mm256_adds_epu8(load8(d + n - 8), load8(s + n - 8)), opaque);
        for (; i + 8 <= n; i += 8)
            store8(d + i, _mm256_or_si256(_mm256_adds_epu8(load8(d + i), load8(s + i)), opaque));
        store8(d + n - 8, last);
        return;
    }
    for (; i + 8 <= n; i += 8)
        store8(d + i, _mm256_or_si256(_mm256_adds_epu8(load8(d + i), load8(s + i)), opaque));
    if (i < n) addFew(d + i, s + i, n - i);
}

VL_AVX2 inline void tintedx(__m256i sv, __m256i t16, __m256i& lo, __m256i& hi) {
    const __m256i zero = _mm256_setzero_si256();
    lo = div255x(_mm256_mullo_epi16(_mm256_unpacklo_epi8(sv, zero), t16));
    hi = div255x(_mm256_mullo_epi16(_mm256_unpackhi_epi8(sv, zero), t16));
}

VL_AVX2 void overTintedAvx2(Uint32* d, const Uint32* s, int n, Tint t) {
    int i = 0;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i t16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(t)), zero);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(kOpaque));
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(kOpaque));
    for (; i + 8 <= n; i += 8) {
        const __m256i sv = load8(s + i);
        if (_mm256_testz_si256(sv, alphaBytes)) continue;
        __m256i lo, hi;
        tintedx(sv, t16, lo, hi);
        const __m256i dv = load8(d + i);
        const __m256i clear =
            _mm256_cmpeq_epi32(_mm256_srli_epi32(_mm256_packus_epi16(lo, hi), 24), zero);
        lo = over16x(_mm256_unpacklo_epi8(dv, zero), lo);
        hi = over16x(_mm256_unpackhi_epi8(dv, zero), hi);
        store8(d + i,
               _mm256_blendv_epi8(_mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque), dv, clear));
    }
    if (i < n) overTintedFew(d + i, s + i, n - i, t);
}

// Eight pixels of s tinted, added to eight of d.
VL_AVX2 inline __m256i addTinted8(const Uint32* d, const Uint32* s, __m256i t16, __m256i opaque) {
    __m256i lo, hi;
    tintedx(load8(s), t16, lo, hi);
    return _mm256_or_si256(_mm256_adds_epu8(load8(d), _mm256_packus_epi16(lo, hi)), opaque);
}

[[gnu::always_inline]] VL_AVX2 inline void addTintedRowAvx2(Uint32* d, const Uint32* s, int n,
                                                            Tint t) {
    int i = 0;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i t16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(t)), zero);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(kOpaque));
    if (n > 8 && n % 8 != 0) {
        // The ragged end as addAvx2 does it.
        const __m256i last = addTinted8(d + n - 8, s + n - 8, t16, opaque);
        for (; i + 8 <= n; i += 8) store8(d + i, addTinted8(d + i, s + i, t16, opaque));
        store8(d + n - 8, last);
        return;
    }
    for (; i + 8 <= n; i += 8) store8(d + i, addTinted8(d + i, s + i, t16, opaque));
    if (i < n) addTintedFew(d + i, s + i, n - i, t);
}

VL_AVX2 void addAvx2(Uint32* d, const Uint32* s, int n) { addRowAvx2(d, s, n); }
VL_AVX2 void addTintedAvx2(Uint32* d, const Uint32* s, int n, Tint t) {
    addTintedRowAvx2(d, s, n, t);
}

// Rows of an added copy in one call, not one a row.
VL_AVX2 void addRectAvx2(Uint32* d, int dpitch, const Uint32* s, int spitch, int w, int h, Tint t) {
    if (t == kNoTint)
        for (int r = 0; r < h; ++r, d += dpitch, s += spitch) addRowAvx2(d, s, w);
    else
        for (int r = 0; r < h; ++r, d += dpitch, s += spitch) addTintedRowAvx2(d, s, w, t);
}

// lerp() of eight pixel pairs, f (0..256) in both 16-bit halves of each lane.
VL_AVX2 inline __m256i lerpx(__m256i a, __m256i b, __m256i f) {
    const __m256i g = _mm256_sub_epi16(_mm256_set1_epi16(256), f);
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF), highBytes = _mm256_set1_epi16(-256);
    const __m256i rb =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(a, lowBytes), g),
                                           _mm256_mullo_epi16(_mm256_and_si256(b, lowBytes), f)),
                          8);
    const __m256i ag =
        _mm256_and_si256(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(a, 8), g),
                                          _mm256_mullo_epi16(_mm256_srli_epi16(b, 8), f)),
                         highBytes);
    return _mm256_or_si256(rb, ag);
}

// modulate() / scale() of eight pixels by t (bytes in 16-bit lanes: t rb, t ag).
VL_AVX2 inline __m256i mulx(__m256i p, __m256i tRb, __m256i tAg) {
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    const __m256i rb = div255x(_mm256_mullo_epi16(_mm256_and_si256(p, lowBytes), tRb));
    const __m256i ag = div255x(_mm256_mullo_epi16(_mm256_srli_epi16(p, 8), tAg));
    return _mm256_or_si256(rb, _mm256_slli_epi16(ag, 8));
}

// The sampled pixels s of eight lanes put into the target's dv by `mode`, as affinePixel puts
// each (alpha the samples' alphas).
VL_AVX2 inline __m256i affinePut(__m256i dv, __m256i s, Mode mode) {
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(kOpaque));
    const __m256i zero = _mm256_setzero_si256(), c255 = _mm256_set1_epi32(255);
    if (mode == Mode::Copy) return _mm256_or_si256(s, opaque);
    const __m256i alpha = _mm256_srli_epi32(s, 24);
    __m256i out;
    if (mode == Mode::Add) {
        out = _mm256_or_si256(_mm256_adds_epu8(dv, s), opaque);
    } else {
        const __m256i keep = _mm256_sub_epi32(c255, alpha);
        const __m256i keep16 = _mm256_or_si256(keep, _mm256_slli_epi32(keep, 16));
        out = _mm256_or_si256(_mm256_add_epi32(s, mulx(dv, keep16, keep16)), opaque);
        out = _mm256_blendv_epi8(out, s, _mm256_cmpeq_epi32(alpha, c255));
    }
    return _mm256_blendv_epi8(out, dv, _mm256_cmpeq_epi32(alpha, zero));
}

// Eight pixels at a time. Where all eight samples and their neighbours lie inside the picture,
// each sample's two texels of a row are read as one pair; at the edges, each texel is read
// only where it lies inside the picture (the rest are clear), and a lane whose sample lies
// wholly off it, or past the row's end, leaves the target as it is.
VL_AVX2 void affineAvx2(AffineRow r, const Pixels& src, Tint tint, Mode mode) {
    const int w = src.w, h = src.h;
    // Every lane's coordinate in 32 bits: inside the picture in [0, 32768 * 65536), at its
    // edges a step or so either side of it.
    constexpr Sint64 kStepMax = Sint64{4096} << 16;
    if (w >= 32768 || h >= 32768 || src.pitch >= 32768) {
        affineScalar(r, src, tint, mode);
        return;
    }
    const bool edgesToo = w < 8192 && h < 8192 && src.pitch < 8192 && r.du > -kStepMax &&
                          r.du < kStepMax && r.dv > -kStepMax && r.dv < kStepMax;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    const __m256i t = _mm256_set1_epi32(static_cast<int>(tint));
    const __m256i tRb = _mm256_and_si256(t, lowBytes), tAg = _mm256_srli_epi16(t, 8);
    const __m256i c255 = _mm256_set1_epi32(255), c128 = _mm256_set1_epi32(128);
    const __m256i pitch = _mm256_set1_epi32(src.pitch);
    const __m256i laneSteps = _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(r.du)));
    const __m256i laneStepsV = _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(r.dv)));
    const __m256i wv = _mm256_set1_epi32(w), hv = _mm256_set1_epi32(h);
    const __m256i minusOne = _mm256_set1_epi32(-1);
    const int* base = reinterpret_cast<const int*>(src.px);
    auto inside = [w, h](Sint64 su, Sint64 sv) {
        const Sint64 u = ((su + 128) >> 8) >> 8, v = ((sv + 128) >> 8) >> 8;
        return u >= 0 && v >= 0 && u + 1 < w && v + 1 < h;
    };
    int x = r.x0;
    while (x <= r.x1) {
        const bool whole = x + 7 <= r.x1;
        const bool in = whole && inside(r.su, r.sv) && inside(r.su + 7 * r.du, r.sv + 7 * r.dv);
        if (!in && !edgesToo) {
            affinePixel(r.d + x, r.su, r.sv, src, tint, mode);
            ++x;
            r.su += r.du;
            r.sv += r.dv;
            continue;
        }
        const __m256i su = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(r.su)), laneSteps);
        const __m256i sv = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(r.sv)), laneStepsV);
        // Rounded to 1/256 texel, as affinePixel does (floored, below the picture too).
        const __m256i u8 = _mm256_srai_epi32(_mm256_add_epi32(su, c128), 8);
        const __m256i v8 = _mm256_srai_epi32(_mm256_add_epi32(sv, c128), 8);
        const __m256i ix = _mm256_srai_epi32(u8, 8), iy = _mm256_srai_epi32(v8, 8);
        __m256i fx = _mm256_and_si256(u8, c255), fy = _mm256_and_si256(v8, c255);
        fx = _mm256_or_si256(fx, _mm256_slli_epi32(fx, 16));
        fy = _mm256_or_si256(fy, _mm256_slli_epi32(fy, 16));
        const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(iy, pitch), ix);
        Uint32* d = r.d + x;
        __m256i s, t00, t10, t01, t11;
        if (in) {
            // Each sample's two texels of a row read at once, pair by pair (quicker than
            // gathered): pixels 0, 1, 4, 5 into one register, 2, 3, 6, 7 into the other, so that
            // the first and the second texels of the pairs picked give pixels 0 to 7 in order.
            alignas(32) int idx[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(idx), at);
            const Uint32* px = src.px;
            const int below = src.pitch;
            auto pair = [px](int k) {
                long long v;
                std::memcpy(&v, px + k, 8);
                return v;
            };
            const __m256 top0 = _mm256_castsi256_ps(
                _mm256_set_epi64x(pair(idx[5]), pair(idx[4]), pair(idx[1]), pair(idx[0])));
            const __m256 top1 = _mm256_castsi256_ps(
                _mm256_set_epi64x(pair(idx[7]), pair(idx[6]), pair(idx[3]), pair(idx[2])));
            const __m256 bot0 =
                _mm256_castsi256_ps(_mm256_set_epi64x(pair(idx[5] + below), pair(idx[4] + below),
                                                      pair(idx[1] + below), pair(idx[0] + below)));
            const __m256 bot1 =
                _mm256_castsi256_ps(_mm256_set_epi64x(pair(idx[7] + below), pair(idx[6] + below),
                                                      pair(idx[3] + below), pair(idx[2] + below)));
            // All sixteen texels clear (the empty parts of art turned in its box): the samples
            // are clear and leave the target as it is, blended or added.
            const __m256i any = _mm256_castps_si256(
                _mm256_or_ps(_mm256_or_ps(top0, top1), _mm256_or_ps(bot0, bot1)));
            if (mode != Mode::Copy && _mm256_testz_si256(any, any)) {
                x += 8;
                r.su += 8 * r.du;
                r.sv += 8 * r.dv;
                continue;
            }
            t00 = _mm256_castps_si256(_mm256_shuffle_ps(top0, top1, _MM_SHUFFLE(2, 0, 2, 0)));
            t10 = _mm256_castps_si256(_mm256_shuffle_ps(top0, top1, _MM_SHUFFLE(3, 1, 3, 1)));
            t01 = _mm256_castps_si256(_mm256_shuffle_ps(bot0, bot1, _MM_SHUFFLE(2, 0, 2, 0)));
            t11 = _mm256_castps_si256(_mm256_shuffle_ps(bot0, bot1, _MM_SHUFFLE(3, 1, 3, 1)));
        } else {
            // Lanes in the row whose sample touches the picture (ix and iy from -1 to w - 1
            // and h - 1), and each texel where it lies inside it.
            const __m256i inRow = _mm256_cmpgt_epi32(_mm256_set1_epi32(r.x1 - x + 1), lane);
            const __m256i ixOk = _mm256_cmpgt_epi32(ix, _mm256_set1_epi32(-2));
            const __m256i iyOk = _mm256_cmpgt_epi32(iy, _mm256_set1_epi32(-2));
            const __m256i ixIn = _mm256_cmpgt_epi32(ix, minusOne);  // ix >= 0
            const __m256i iyIn = _mm256_cmpgt_epi32(iy, minusOne);
            const __m256i ix1In =
                _mm256_cmpgt_epi32(wv, _mm256_sub_epi32(ix, minusOne));  // ix + 1 < w
            const __m256i iy1In = _mm256_cmpgt_epi32(hv, _mm256_sub_epi32(iy, minusOne));
            const __m256i ixLow = _mm256_cmpgt_epi32(wv, ix), iyLow = _mm256_cmpgt_epi32(hv, iy);
            const __m256i ok =
                _mm256_and_si256(_mm256_and_si256(inRow, _mm256_and_si256(ixOk, iyOk)),
                                 _mm256_and_si256(ixLow, iyLow));
            const __m256i zero = _mm256_setzero_si256();
            t00 = _mm256_mask_i32gather_epi32(
                zero, base, at, _mm256_and_si256(ok, _mm256_and_si256(ixIn, iyIn)), 4);
            t10 = _mm256_mask_i32gather_epi32(
                zero, base + 1, at, _mm256_and_si256(ok, _mm256_and_si256(ix1In, iyIn)), 4);
            t01 = _mm256_mask_i32gather_epi32(
                zero, base + src.pitch, at, _mm256_and_si256(ok, _mm256_and_si256(ixIn, iy1In)), 4);
            t11 = _mm256_mask_i32gather_epi32(zero, base + src.pitch + 1, at,
                                              _mm256_and_si256(ok, _mm256_and_si256(ix1In, iy1In)),
                                              4);
            s = lerpx(lerpx(t00, t10, fx), lerpx(t01, t11, fx), fy);
            if (tint != kNoTint) s = mulx(s, tRb, tAg);
            const __m256i dv = whole ? load8(d) : loadSome(d, inRow);
            const __m256i out = _mm256_blendv_epi8(dv, affinePut(dv, s, mode), ok);
            if (whole)
                store8(d, out);
            else
                storeSome(d, inRow, out);
            const int n = whole ? 8 : r.x1 - x + 1;
            x += n;
            r.su += n * r.du;
            r.sv += n * r.dv;
            continue;
        }
        s = lerpx(lerpx(t00, t10, fx), lerpx(t01, t11, fx), fy);
        if (tint != kNoTint) s = mulx(s, tRb, tAg);
        store8(d, affinePut(load8(d), s, mode));
        x += 8;
        r.su += 8 * r.du;
        r.sv += 8 * r.dv;
    }
}

// Eight at a time where all sixteen texels lie on the row (each pair read at once, as
// affineAvx2 reads them), one at a time at its ends.
VL_AVX2 void scaledAcrossAvx2(Uint32* out, const Uint32* texels, const int* ix, const Uint32* fx,
                              int n, int w) {
    auto pair = [texels](int k) {
        long long v;
        std::memcpy(&v, texels + k, 8);
        return v;
    };
    int i = 0;
    while (i < n) {
        // Columns run one way along a row: its first and last pairs bound the eight.
        if (i + 8 > n || std::min(ix[i], ix[i + 7]) < 0 || std::max(ix[i], ix[i + 7]) + 1 >= w) {
            out[i] =
                lerp(texelAt(texels, ix[i], w), texelAt(texels, ix[i] + 1, w), fx[i] & 0xFFFFu);
            ++i;
            continue;
        }
        const int* k = ix + i;
        const __m256 lo =
            _mm256_castsi256_ps(_mm256_set_epi64x(pair(k[5]), pair(k[4]), pair(k[1]), pair(k[0])));
        const __m256 hi =
            _mm256_castsi256_ps(_mm256_set_epi64x(pair(k[7]), pair(k[6]), pair(k[3]), pair(k[2])));
        const __m256i a = _mm256_castps_si256(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m256i b = _mm256_castps_si256(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
        store8(out + i, lerpx(a, b, load8(fx + i)));
        i += 8;
    }
}

VL_AVX2 void scaledDownAvx2(Uint32* d, const Uint32* top, const Uint32* bottom, int n, Uint32 fy,
                            Tint tint, Mode mode) {
    const __m256i f = _mm256_set1_epi32(static_cast<int>(fy | fy << 16));
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    const __m256i t = _mm256_set1_epi32(static_cast<int>(tint));
    const __m256i tRb = _mm256_and_si256(t, lowBytes), tAg = _mm256_srli_epi16(t, 8);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i s = lerpx(load8(top + i), load8(bottom + i), f);
        if (tint != kNoTint) s = mulx(s, tRb, tAg);
        store8(d + i, affinePut(load8(d + i), s, mode));
    }
    if (i < n) scaledDownScalar(d + i, top + i, bottom + i, n - i, fy, tint, mode);
}
#endif

// ---- Masks: a colour added through an alpha mask ---------------------------

// The rows of one addMask, clipped: row r of the mask lands on target row
// d + r * pitch, its column 0 on target column x; only target columns
// [left, right) are drawn.
struct MaskRows {
    Uint32* d;
    int pitch;
    const Uint8* a;
    int apitch;
    const Span* spans;
    int rows;
    int x, left, right;
    Tint t;
};

// The part of row r that is drawn: n pixels from d, their mask bytes from
// a; `room` target pixels past them lie inside the clip too. False when
// none is.
inline bool maskRun(const MaskRows& j, int r, Uint32*& d, const Uint8*& a, int& n, int& room) {
    const Span sp = j.spans[r];
    const int lo = std::max(j.x + sp.lo, j.left), hi = std::min(j.x + sp.hi, j.right);
    if (lo >= hi) return false;
    d = j.d + static_cast<std::ptrdiff_t>(r) * j.pitch + lo;
    a = j.a + static_cast<std::ptrdiff_t>(r) * j.apitch + (lo - j.x);
    n = hi - lo;
    room = j.right - hi;
    return true;
}

inline Uint32 maskAdd(Uint32 d, Uint8 a, Tint t) { return add(d, modulate(a * 0x01010101u, t)); }

// A block of rows drawn whole: `groups` runs of 8 pixels a row from d (rows
// `pitch` apart), their mask bytes from a (rows `apitch` apart).
struct MaskBlockRows {
    Uint32* d;
    int pitch;
    const Uint8* a;
    int apitch;
    int rows, groups;
    Tint t;
    const Sint16* scales = nullptr;  // the mask's scales (maskScales) at a, if it has them
};

struct MaskRects;

// The operations of one instruction set: runs clipped row by row (each
// returns the pixels it went through), and whole blocks.
struct MaskOps {
    int (*spans)(const MaskRows& j);
    void (*block)(const MaskBlockRows& b);
    // Every block of a mask wholly inside the clip, its top left corner at d
    // (target rows `pitch` apart); returns the pixels it went through.
    int (*whole)(Uint32* d, int pitch, const Mask& m, Tint t);
    // The mask (with its scales and bounds) at each place of a MaskRects,
    // drawn as its bounds where they lie inside the clip, else by addMask;
    // returns the pixels it went through itself. Null: each by addMask.
    int (*rects)(const MaskRects& j);
};

// The places of one addMasks, and what its mask's bounds are drawn from.
struct MaskRects {
    const Pixels& dst;
    const SDL_Rect& clip;  // as given to addMasks
    SDL_Rect open;         // the clip within the target
    const Mask& mask;
    const MaskAt* at;
    int count;
};

// addMask, for the sets' own loops (defined below, with the clipping).
void addMaskAt(const Pixels& dst, const SDL_Rect& clip, const Mask& mask, int x, int y,
               Tint colour);

// The blocks of a mask one after another, each by Block (called directly,
// so it can be inlined: a soft dot is a handful of short blocks).
template <void (*Block)(const MaskBlockRows&)>
inline int maskWholeWith(Uint32* d, int pitch, const Mask& m, Tint t) {
    int n = 0;
    for (int k = 0; k < m.blockCount; ++k) {
        const MaskBlock& b = m.blocks[k];
        const int rows = b.r1 - b.r0, groups = b.g1 - b.g0;
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(b.r0) * m.pitch + 8 * b.g0;
        Block(MaskBlockRows{d + static_cast<std::ptrdiff_t>(b.r0) * pitch + 8 * b.g0, pitch,
                            m.a + at, m.pitch, rows, groups, t,
                            m.scales ? m.scales + at : nullptr});
        n += rows * 8 * groups;
    }
    return n;
}

int addMaskScalar(const MaskRows& j) {
    int total = 0;
    for (int r = 0; r < j.rows; ++r) {
        Uint32* d = nullptr;
        const Uint8* a = nullptr;
        int n = 0, room = 0;
        if (!maskRun(j, r, d, a, n, room)) continue;
        for (int i = 0; i < n; ++i)
            if (a[i] != 0) d[i] = maskAdd(d[i], a[i], j.t);
        total += n;
    }
    return total;
}

void addMaskBlockScalar(const MaskBlockRows& b) {
    for (int r = 0; r < b.rows; ++r) {
        Uint32* d = b.d + static_cast<std::ptrdiff_t>(r) * b.pitch;
        const Uint8* a = b.a + static_cast<std::ptrdiff_t>(r) * b.apitch;
        for (int i = 0; i < 8 * b.groups; ++i)
            if (a[i] != 0) d[i] = maskAdd(d[i], a[i], b.t);
    }
}

#if defined(__SSE2__)
// Four mask bytes as four pixels of that alpha in every byte, tinted by t16.
inline __m128i maskTinted(const Uint8* a, __m128i t16) {
    Uint32 bytes;
    std::memcpy(&bytes, a, 4);
    __m128i v = _mm_cvtsi32_si128(static_cast<int>(bytes));
    v = _mm_unpacklo_epi8(v, v);
    v = _mm_unpacklo_epi16(v, v);
    __m128i lo, hi;
    tinted(v, t16, lo, hi);
    return _mm_packus_epi16(lo, hi);
}

inline void maskAdd4(Uint32* d, const Uint8* a, __m128i t16, __m128i opaque) {
    __m128i* p = reinterpret_cast<__m128i*>(d);
    _mm_storeu_si128(p,
                     _mm_or_si128(_mm_adds_epu8(_mm_loadu_si128(p), maskTinted(a, t16)), opaque));
}

inline __m128i tint16(Tint t) {
    return _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(t)), _mm_setzero_si128());
}

int addMaskSse2(const MaskRows& j) {
    const __m128i t16 = tint16(j.t), opaque = _mm_set1_epi32(static_cast<int>(kOpaque));
    int total = 0;
    for (int r = 0; r < j.rows; ++r) {
        Uint32* d = nullptr;
        const Uint8* a = nullptr;
        int n = 0, room = 0;
        if (!maskRun(j, r, d, a, n, room)) continue;
        total += n;
        // The last few pixels as a whole group where it stays inside the clip
        // (the mask reads as zeros past the run: those pixels add nothing).
        const int end = n % 4 == 0 || room < 4 - n % 4 ? n - n % 4 : n + 4 - n % 4;
        int i = 0;
        for (; i < end; i += 4) maskAdd4(d + i, a + i, t16, opaque);
        for (; i < n; ++i)
            if (a[i] != 0) d[i] = maskAdd(d[i], a[i], j.t);
    }
    return total;
}

void addMaskBlockSse2(const MaskBlockRows& b) {
    const __m128i t16 = tint16(b.t), opaque = _mm_set1_epi32(static_cast<int>(kOpaque));
    for (int r = 0; r < b.rows; ++r) {
        Uint32* d = b.d + static_cast<std::ptrdiff_t>(r) * b.pitch;
        const Uint8* a = b.a + static_cast<std::ptrdiff_t>(r) * b.apitch;
        for (int i = 0; i < 8 * b.groups; i += 4) maskAdd4(d + i, a + i, t16, opaque);
    }
}
#endif

#if defined(VL_SOFT_AVX2)
// Eight mask bytes as eight pixels of that alpha in every byte, tinted by
// t16, added to d.
VL_AVX2 inline void maskAdd8(Uint32* d, const Uint8* a, __m256i t16, __m256i opaque) {
    // Mask bytes to 16-bit lanes in the order tintedx() unpacks pixels: each
    // 128-bit half holds pixels 0, 1 then 2, 3 of its four.
    constexpr char z = -128;  // a zero byte
    const __m256i pick01 = _mm256_setr_epi8(0, z, 0, z, 0, z, 0, z, 1, z, 1, z, 1, z, 1, z,  //
                                            4, z, 4, z, 4, z, 4, z, 5, z, 5, z, 5, z, 5, z);
    const __m256i pick23 = _mm256_setr_epi8(2, z, 2, z, 2, z, 2, z, 3, z, 3, z, 3, z, 3, z,  //
                                            6, z, 6, z, 6, z, 6, z, 7, z, 7, z, 7, z, 7, z);
    std::uint64_t bytes;
    std::memcpy(&bytes, a, 8);
    const __m256i b = _mm256_set1_epi64x(static_cast<long long>(bytes));
    const __m256i lo = div255x(_mm256_mullo_epi16(_mm256_shuffle_epi8(b, pick01), t16));
    const __m256i hi = div255x(_mm256_mullo_epi16(_mm256_shuffle_epi8(b, pick23), t16));
    store8(d, _mm256_or_si256(_mm256_adds_epu8(load8(d), _mm256_packus_epi16(lo, hi)), opaque));
}

// The same with the mask's pixels given as their scales (maskScales): one
// multiply a lane (rounding included) in place of a multiply and a division.
VL_AVX2 inline void maskAddScaled8(Uint32* d, const Sint16* x, __m256i t16, __m256i opaque) {
    // Each 16-bit scale into the four lanes of its pixel, in the order maskAdd8 makes.
    const __m256i pick01 = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3,  //
                                            8, 9, 8, 9, 8, 9, 8, 9, 10, 11, 10, 11, 10, 11, 10, 11);
    const __m256i pick23 =
        _mm256_setr_epi8(4, 5, 4, 5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7,  //
                         12, 13, 12, 13, 12, 13, 12, 13, 14, 15, 14, 15, 14, 15, 14, 15);
    const __m256i b =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x)));
    const __m256i lo = _mm256_mulhrs_epi16(_mm256_shuffle_epi8(b, pick01), t16);
    const __m256i hi = _mm256_mulhrs_epi16(_mm256_shuffle_epi8(b, pick23), t16);
    store8(d, _mm256_or_si256(_mm256_adds_epu8(load8(d), _mm256_packus_epi16(lo, hi)), opaque));
}

VL_AVX2 inline __m256i tint16x(Tint t) {
    return _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(t)), _mm256_setzero_si256());
}

VL_AVX2 int addMaskAvx2(const MaskRows& j) {
    const __m256i t16 = tint16x(j.t), opaque = _mm256_set1_epi32(static_cast<int>(kOpaque));
    int total = 0;
    for (int r = 0; r < j.rows; ++r) {
        Uint32* d = nullptr;
        const Uint8* a = nullptr;
        int n = 0, room = 0;
        if (!maskRun(j, r, d, a, n, room)) continue;
        total += n;
        const int end = n % 8 == 0 || room < 8 - n % 8 ? n - n % 8 : n + 8 - n % 8;
        int i = 0;
        for (; i < end; i += 8) maskAdd8(d + i, a + i, t16, opaque);
        for (; i < n; ++i)
            if (a[i] != 0) d[i] = maskAdd(d[i], a[i], j.t);
    }
    return total;
}

// A block with its width fixed: no branch in a row (the rows of a small dot
// are short, and a row's loop mispredicted at its end costs more than it draws).
template <int G>
VL_AVX2 void addMaskBlockAvx2Of(const MaskBlockRows& b) {
    const __m256i t16 = tint16x(b.t), opaque = _mm256_set1_epi32(static_cast<int>(kOpaque));
    Uint32* d = b.d;
    if (const Sint16* x = b.scales) {
        for (int r = 0; r < b.rows; ++r, d += b.pitch, x += b.apitch)
            for (int g = 0; g < G; ++g) maskAddScaled8(d + 8 * g, x + 8 * g, t16, opaque);
        return;
    }
    const Uint8* a = b.a;
    for (int r = 0; r < b.rows; ++r, d += b.pitch, a += b.apitch)
        for (int g = 0; g < G; ++g) maskAdd8(d + 8 * g, a + 8 * g, t16, opaque);
}

// The bounds of a mask at each place of j that puts their columns inside the
// clip, G groups a row (0: as many as the bounds are wide), the rows of them
// inside the clip (cut by its top or bottom edge, a dot is drawn as quickly).
template <int G>
VL_AVX2 int addMaskRectsAvx2Of(const MaskRects& j) {
    const MaskBlock& b = j.mask.bounds;
    const int groups = G > 0 ? G : b.g1 - b.g0;
    const int apitch = j.mask.pitch, pitch = j.dst.pitch;
    const Sint16* scales = j.mask.scales + static_cast<std::ptrdiff_t>(b.r0) * apitch + 8 * b.g0;
    // Where the bounds' left edge may lie for their columns to lie inside the clip.
    const int x0 = j.open.x - 8 * b.g0, x1 = j.open.x + j.open.w - 8 * b.g1;
    const int top = j.open.y, bottom = j.open.y + j.open.h;
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(kOpaque));
    int n = 0;
    for (int k = 0; k < j.count; ++k) {
        const MaskAt& m = j.at[k];
        if (m.x < x0 || m.x > x1) {
            addMaskAt(j.dst, j.clip, j.mask, m.x, m.y, m.colour);
            continue;
        }
        // The bounds' rows inside the clip, [r0, r1) of the mask.
        const long long lo = std::max<long long>(b.r0, static_cast<long long>(top) - m.y),
                        hi = std::min<long long>(b.r1, static_cast<long long>(bottom) - m.y);
        if (lo >= hi || (m.colour & 0x00FFFFFFu) == 0) continue;
        const int r0 = static_cast<int>(lo), rows = static_cast<int>(hi - lo);
        const __m256i t16 = tint16x(m.colour);
        Uint32* d = j.dst.px + static_cast<std::ptrdiff_t>(m.y + r0) * pitch + m.x + 8 * b.g0;
        const Sint16* x = scales + static_cast<std::ptrdiff_t>(r0 - b.r0) * apitch;
        if constexpr (G > 0) {
            // A row's groups written out, no loop in the row.
            for (int r = 0; r < rows; ++r, d += pitch, x += apitch)
                [&]<int... g>(std::integer_sequence<int, g...>) VL_AVX2 {
                    (maskAddScaled8(d + 8 * g, x + 8 * g, t16, opaque), ...);
                }
            (std::make_integer_sequence<int, G>{});
        } else {
            for (int r = 0; r < rows; ++r, d += pitch, x += apitch)
                for (int g = 0; g < groups; ++g) maskAddScaled8(d + 8 * g, x + 8 * g, t16, opaque);
        }
        n += rows * 8 * groups;
    }
    return n;
}

VL_AVX2 int addMaskRectsAvx2(const MaskRects& j) {
    switch (j.mask.bounds.g1 - j.mask.bounds.g0) {
        case 1:
            return addMaskRectsAvx2Of<1>(j);
        case 2:
            return addMaskRectsAvx2Of<2>(j);
        case 3:
            return addMaskRectsAvx2Of<3>(j);
        case 4:
            return addMaskRectsAvx2Of<4>(j);
        case 5:
            return addMaskRectsAvx2Of<5>(j);
        case 6:
            return addMaskRectsAvx2Of<6>(j);
        default:
            return addMaskRectsAvx2Of<0>(j);
    }
}

VL_AVX2 void addMaskBlockAvx2(const MaskBlockRows& b) {
    switch (b.groups) {
        case 1:
            return addMaskBlockAvx2Of<1>(b);
        case 2:
            return addMaskBlockAvx2Of<2>(b);
        case 3:
            return addMaskBlockAvx2Of<3>(b);
        case 4:
            return addMaskBlockAvx2Of<4>(b);
        case 5:
            return addMaskBlockAvx2Of<5>(b);
        case 6:
            return addMaskBlockAvx2Of<6>(b);
        default: {
            const __m256i t16 = tint16x(b.t), opaque = _mm256_set1_epi32(static_cast<int>(kOpaque));
            for (int r = 0; r < b.rows; ++r) {
                Uint32* d = b.d + static_cast<std::ptrdiff_t>(r) * b.pitch;
                const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(r) * b.apitch;
                for (int g = 0; g < b.groups; ++g)
                    if (b.scales)
                        maskAddScaled8(d + 8 * g, b.scales + at + 8 * g, t16, opaque);
                    else
                        maskAdd8(d + 8 * g, b.a + at + 8 * g, t16, opaque);
            }
        }
    }
}
#endif

// ---- Fills: a row of one colour ---------------------------------------------

// n pixels from d set to c. The wide sets store whole aligned vectors (the
// row's ends, up to an alignment, masked or one at a time): a screen's
// background is the largest thing written in a frame.
using FillRow = void (*)(Uint32* d, int n, Uint32 c);

void fillScalar(Uint32* d, int n, Uint32 c) { std::fill(d, d + n, c); }

#if defined(__SSE2__)
void fillSse2(Uint32* d, int n, Uint32 c) {
    int i = 0;
    while (i < n && (reinterpret_cast<std::uintptr_t>(d + i) & 15u) != 0) d[i++] = c;
    const __m128i v = _mm_set1_epi32(static_cast<int>(c));
    for (; i + 8 <= n; i += 8) {
        _mm_store_si128(reinterpret_cast<__m128i*>(d + i), v);
        _mm_store_si128(reinterpret_cast<__m128i*>(d + i + 4), v);
    }
    if (i + 4 <= n) {
        _mm_store_si128(reinterpret_cast<__m128i*>(d + i), v);
        i += 4;
    }
    for (; i < n; ++i) d[i] = c;
}
#endif

#if defined(VL_SOFT_AVX2)
VL_AVX2 void fillAvx2(Uint32* d, int n, Uint32 c) {
    const __m256i v = _mm256_set1_epi32(static_cast<int>(c));
    // Pixels up to the next 32-byte boundary, then whole aligned vectors.
    const auto misaligned = static_cast<int>((reinterpret_cast<std::uintptr_t>(d) & 31u) / 4);
    int i = 0;
    if (misaligned != 0) {
        const int head = std::min(n, 8 - misaligned);
        storeSome(d, firstLanes(head), v);
        i = head;
    }
    for (; i + 16 <= n; i += 16) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + i), v);
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + i + 8), v);
    }
    if (i + 8 <= n) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + i), v);
        i += 8;
    }
    if (i < n) storeSome(d + i, firstLanes(n - i), v);
}
#endif

FillRow fillRow() {
    switch (simd()) {
#if defined(VL_SOFT_AVX2)
        case Simd::Avx2:
            return fillAvx2;
#endif
#if defined(__SSE2__)
        case Simd::Sse2:
            return fillSse2;
#endif
        default:
            return fillScalar;
    }
}

int addMaskWholeScalar(Uint32* d, int pitch, const Mask& m, Tint t) {
    return maskWholeWith<addMaskBlockScalar>(d, pitch, m, t);
}
#if defined(__SSE2__)
int addMaskWholeSse2(Uint32* d, int pitch, const Mask& m, Tint t) {
    return maskWholeWith<addMaskBlockSse2>(d, pitch, m, t);
}
#endif
#if defined(VL_SOFT_AVX2)
VL_AVX2 int addMaskWholeAvx2(Uint32* d, int pitch, const Mask& m, Tint t) {
    return maskWholeWith<addMaskBlockAvx2>(d, pitch, m, t);
}
#endif

const MaskOps& maskOps() {
    static constexpr MaskOps scalar{addMaskScalar, addMaskBlockScalar, addMaskWholeScalar, nullptr};
#if defined(__SSE2__)
    static constexpr MaskOps sse2{addMaskSse2, addMaskBlockSse2, addMaskWholeSse2, nullptr};
#endif
#if defined(VL_SOFT_AVX2)
    static constexpr MaskOps avx2{addMaskAvx2, addMaskBlockAvx2, addMaskWholeAvx2,
                                  addMaskRectsAvx2};
#endif
    switch (simd()) {
#if defined(VL_SOFT_AVX2)
        case Simd::Avx2:
            return avx2;
#endif
#if defined(__SSE2__)
        case Simd::Sse2:
            return sse2;
#endif
        default:
            return scalar;
    }
}

constexpr Rows kScalarRows{overScalar,   addScalar,     overTintedScalar,   addTintedScalar,
                           affineScalar, reverseScalar, scaledAcrossScalar, scaledDownScalar};
#if defined(__SSE2__)
constexpr Rows kSse2Rows{overSse2,     addSse2,     overTintedSse2,     addTintedSse2,
                         affineScalar, reverseSse2, scaledAcrossScalar, scaledDownScalar};
#endif
#if defined(VL_SOFT_AVX2)
constexpr Rows kAvx2Rows{overAvx2,   addAvx2,     overTintedAvx2,   addTintedAvx2,
                         affineAvx2, reverseAvx2, scaledAcrossAvx2, scaledDownAvx2};
#endif

Simd detect() {
#if defined(VL_SOFT_AVX2)
    if (__builtin_cpu_supports("avx2")) return Simd::Avx2;
#endif
#if defined(__SSE2__)
    return Simd::Sse2;
#else
    return Simd::Scalar;
#endif
}

const Rows& rowsFor(Simd level) {
    switch (level) {
#if defined(VL_SOFT_AVX2)
        case Simd::Avx2:
            return kAvx2Rows;
#endif
#if defined(__SSE2__)
        case Simd::Sse2:
            return kSse2Rows;
#endif
        default:
            return kScalarRows;
    }
}

struct Active {
    Simd level = detect();
    const Rows* rows = &rowsFor(level);
};
Active& active() {
    static Active a;
    return a;
}
const Rows& rows() { return *active().rows; }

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

Written counted;

void count(Mode mode, int n) {
    (mode == Mode::Copy  ? counted.copied
     : mode == Mode::Add ? counted.added
                         : counted.blended) += static_cast<std::uint64_t>(n);
}

// A row of src onto a row of dst.
inline void row(Uint32* d, const Uint32* s, int n, Tint tint, Mode mode) {
    const Rows& k = rows();
    count(mode, n);
    if (mode == Mode::Copy && tint == kNoTint) {
        std::memcpy(d, s, static_cast<std::size_t>(n) * 4);
    } else if (mode == Mode::Blend) {
        tint == kNoTint ? k.over(d, s, n) : k.overTinted(d, s, n, tint);
    } else if (mode == Mode::Add) {
        tint == kNoTint ? k.add(d, s, n) : k.addTinted(d, s, n, tint);
    } else {
        for (int i = 0; i < n; ++i) d[i] = put(d[i], modulate(s[i], tint), mode);
    }
}

// Rows of src added to rows of d, w pixels each, h rows, tinted by t (kNoTint: not tinted).
using AddRect = void (*)(Uint32* d, int dpitch, const Uint32* s, int spitch, int w, int h, Tint t);

// The plain and SSE2 sets, a row at a time through their row operations.
void addRectRows(Uint32* d, int dpitch, const Uint32* s, int spitch, int w, int h, Tint t) {
    const Rows& k = rows();
    for (int r = 0; r < h; ++r, d += dpitch, s += spitch)
        t == kNoTint ? k.add(d, s, w) : k.addTinted(d, s, w, t);
}

AddRect addRectOf() {
#if defined(VL_SOFT_AVX2)
    if (simd() == Simd::Avx2) return addRectAvx2;
#endif
    return addRectRows;
}

}  // namespace

Written& written() { return counted; }

Simd bestSimd() {
    static const Simd best = detect();
    return best;
}

Simd simd() { return active().level; }

Simd useSimd(Simd level) {
    const Simd best = bestSimd();
    if (static_cast<int>(level) > static_cast<int>(best)) level = best;
#if !defined(__SSE2__)
    if (level == Simd::Sse2) level = Simd::Scalar;
#endif
    active().level = level;
    active().rows = &rowsFor(level);
    return level;
}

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
        row(d, s, area.w, tint, mode);
    }
}

void addRect(const Pixels& dst, const SDL_Rect& clip, const Pixels& src, const SDL_Rect& from,
             int x, int y, Tint tint) {
    const SDL_Rect fromIn = meet(from, {0, 0, src.w, src.h});
    SDL_Rect to{x + fromIn.x - from.x, y + fromIn.y - from.y, fromIn.w, fromIn.h};
    const SDL_Rect area = meet(meet(to, clip), {0, 0, dst.w, dst.h});
    if (area.w <= 0 || area.h <= 0) return;
    const int sx = fromIn.x + (area.x - to.x), sy = fromIn.y + (area.y - to.y);
    count(Mode::Add, area.w * area.h);
    addRectOf()(dst.px + static_cast<std::ptrdiff_t>(area.y) * dst.pitch + area.x, dst.pitch,
                src.px + static_cast<std::ptrdiff_t>(sy) * src.pitch + sx, src.pitch, area.w,
                area.h, tint);
}

void blitRectFlipped(const Pixels& dst, const SDL_Rect& clip, const Pixels& src,
                     const SDL_Rect& from, int x, int y, bool flipX, bool flipY, Tint tint,
                     Mode mode) {
    if (!flipX && !flipY) {
        blitRect(dst, clip, src, from, x, y, tint, mode);
        return;
    }
    const SDL_Rect fromIn = meet(from, {0, 0, src.w, src.h});
    if (fromIn.w <= 0 || fromIn.h <= 0) return;
    // Where the part of `from` inside the picture lands: turned over, what is cut off one side
    // of it is cut off the other side of where it lands.
    const SDL_Rect to{flipX ? x + (from.x + from.w) - (fromIn.x + fromIn.w) : x + fromIn.x - from.x,
                      flipY ? y + (from.y + from.h) - (fromIn.y + fromIn.h) : y + fromIn.y - from.y,
                      fromIn.w, fromIn.h};
    const SDL_Rect area = meet(meet(to, clip), {0, 0, dst.w, dst.h});
    if (area.w <= 0 || area.h <= 0) return;
    const Rows& k = rows();
    // A turned-over row goes through a short run in the cache, a piece at a time.
    constexpr int kRun = 256;
    Uint32 run[kRun];
    const int left = area.x - to.x;
    for (int r = 0; r < area.h; ++r) {
        const int at = area.y - to.y + r;
        const Uint32* s = src.px + static_cast<std::ptrdiff_t>(flipY ? fromIn.y + fromIn.h - 1 - at
                                                                     : fromIn.y + at) *
                                       src.pitch;
        Uint32* d = dst.px + static_cast<std::ptrdiff_t>(area.y + r) * dst.pitch + area.x;
        if (!flipX) {
            row(d, s + fromIn.x + left, area.w, tint, mode);
            continue;
        }
        // Target column area.x + i shows picture column `last` - i.
        const int last = fromIn.x + fromIn.w - 1 - left;
        for (int i = 0; i < area.w; i += kRun) {
            const int n = std::min(kRun, area.w - i);
            k.reverse(run, s + last - i - n + 1, n);
            row(d + i, run, n, tint, mode);
        }
    }
}

void blitSpans(const Pixels& dst, const SDL_Rect& clip, const Pixels& src, const Span* spans, int x,
               int y, Tint tint, Mode mode) {
    const SDL_Rect area = meet(meet({x, y, src.w, src.h}, clip), {0, 0, dst.w, dst.h});
    if (area.w <= 0 || area.h <= 0) return;
    const int left = area.x - x, right = left + area.w;
    for (int r = area.y - y; r < area.y - y + area.h; ++r) {
        const int lo = std::max<int>(left, spans[r].lo), hi = std::min<int>(right, spans[r].hi);
        if (lo >= hi) continue;
        const Uint32* s = src.px + static_cast<std::ptrdiff_t>(r) * src.pitch + lo;
        Uint32* d = dst.px + static_cast<std::ptrdiff_t>(y + r) * dst.pitch + x + lo;
        row(d, s, hi - lo, tint, mode);
    }
}

void maskBlocks(const Span* spans, int h, std::vector<MaskBlock>& out) {
    out.clear();
    for (int r = 0; r < h; ++r) {
        if (spans[r].lo >= spans[r].hi) continue;
        const auto g0 = static_cast<Uint16>(spans[r].lo / 8),
                   g1 = static_cast<Uint16>((spans[r].hi + 7) / 8);
        if (!out.empty() && out.back().r1 == r && out.back().g0 == g0 && out.back().g1 == g1)
            ++out.back().r1;
        else
            out.push_back({static_cast<Uint16>(r), static_cast<Uint16>(r + 1), g0, g1});
    }
}

namespace {

// For each mask byte a, a scale x with (x t + 2^14) >> 15 (a rounding
// multiply of 16-bit lanes) equal to modulate()'s a t / 255, rounded, for
// every byte t: the lowest x in the range every t allows (there is one for
// every a).
struct MaskScaleTable {
    Sint16 x[256];
    MaskScaleTable() : x{} {
        for (int a = 0; a < 256; ++a) {
            long lo = 0, hi = 32767;
            for (long t = 1; t < 256; ++t) {
                const long v = a * t + 128, m = (v + (v >> 8)) >> 8;
                // m 2^15 <= x t + 2^14 < (m + 1) 2^15
                lo = std::max(lo, (m * 32768 - 16384 + t - 1) / t);
                hi = std::min(hi, ((m + 1) * 32768 - 16384 - 1) / t);
            }
            x[a] = static_cast<Sint16>(std::min(lo, hi));
        }
    }
};

}  // namespace

void maskScales(const Uint8* a, std::size_t count, std::vector<Sint16>& out) {
    static const MaskScaleTable table;
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = table.x[a[i]];
}

MaskBlock maskBounds(const MaskBlock* blocks, int count) {
    if (count <= 0) return {};
    MaskBlock b = blocks[0];
    for (int k = 1; k < count; ++k) {
        b.r0 = std::min(b.r0, blocks[k].r0);
        b.r1 = std::max(b.r1, blocks[k].r1);
        b.g0 = std::min(b.g0, blocks[k].g0);
        b.g1 = std::max(b.g1, blocks[k].g1);
    }
    return b;
}

void addMask(const Pixels& dst, const SDL_Rect& clip, const Mask& mask, int x, int y, Tint colour) {
    if (!dst || !mask) return;
    addMaskAt(dst, clip, mask, x, y, colour);
}

void addMasks(const Pixels& dst, const SDL_Rect& clip, const Mask& mask, const MaskAt* at, int n) {
    if (!dst || !mask || n <= 0) return;
    const MaskOps& ops = maskOps();
    const MaskBlock& b = mask.bounds;
    // The bounds are drawn whole only where the mask reads as zeros across them.
    if (!ops.rects || !mask.scales || b.r0 >= b.r1 || b.g0 >= b.g1 || b.r1 > mask.h ||
        8 * b.g1 > mask.pitch) {
        for (int k = 0; k < n; ++k) addMaskAt(dst, clip, mask, at[k].x, at[k].y, at[k].colour);
        return;
    }
    count(Mode::Add,
          ops.rects(MaskRects{dst, clip, meet(clip, {0, 0, dst.w, dst.h}), mask, at, n}));
}

namespace {

void addMaskAt(const Pixels& dst, const SDL_Rect& clip, const Mask& mask, int x, int y,
               Tint colour) {
    // Nothing to add where every colour byte of the tint is clear.
    if ((colour & 0x00FFFFFFu) == 0) return;
    const SDL_Rect open = meet(clip, {0, 0, dst.w, dst.h});
    const SDL_Rect area = meet({x, y, mask.w, mask.h}, open);
    if (area.w <= 0 || area.h <= 0) return;
    const MaskOps& ops = maskOps();
    // Rows [r0, r1) of the mask clipped row by row.
    auto clipped = [&](int r0, int r1) {
        const MaskRows j{dst.px + static_cast<std::ptrdiff_t>(y + r0) * dst.pitch,
                         dst.pitch,
                         mask.a + static_cast<std::ptrdiff_t>(r0) * mask.pitch,
                         mask.pitch,
                         mask.spans + r0,
                         r1 - r0,
                         x,
                         open.x,
                         open.x + open.w,
                         colour};
        return ops.spans(j);
    };
    const int top = area.y - y, bottom = top + area.h;
    // Most dots lie wholly inside: every block drawn whole, no clipping to look at.
    // (A block ends at most 7 pixels past its run, and the mask's pitch 8 past the last.)
    if (mask.blocks && area.w == mask.w && area.h == mask.h && x + mask.pitch <= open.x + open.w) {
        count(Mode::Add, ops.whole(dst.px + static_cast<std::ptrdiff_t>(y) * dst.pitch + x,
                                   dst.pitch, mask, colour));
        return;
    }
    if (!mask.blocks) {
        count(Mode::Add, clipped(top, bottom));
        return;
    }
    int n = 0;
    for (int k = 0; k < mask.blockCount; ++k) {
        const MaskBlock& b = mask.blocks[k];
        const int r0 = std::max<int>(b.r0, top), r1 = std::min<int>(b.r1, bottom);
        if (r0 >= r1) continue;
        const int left = x + 8 * b.g0, right = x + 8 * b.g1;
        if (left < open.x || right > open.x + open.w || 8 * b.g1 > mask.pitch) {
            n += clipped(r0, r1);
            continue;
        }
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(r0) * mask.pitch + 8 * b.g0;
        ops.block(MaskBlockRows{dst.px + static_cast<std::ptrdiff_t>(y + r0) * dst.pitch + left,
                                dst.pitch, mask.a + at, mask.pitch, r1 - r0, b.g1 - b.g0, colour,
                                mask.scales ? mask.scales + at : nullptr});
        n += (r1 - r0) * 8 * (b.g1 - b.g0);
    }
    count(Mode::Add, n);
}

}  // namespace

void fillRect(const Pixels& dst, const SDL_Rect& clip, const SDL_Rect& rect,
              const SDL_PixelFormat* format, SDL_Color c, Mode mode) {
    const SDL_Rect area = meet(meet(rect, clip), {0, 0, dst.w, dst.h});
    if (area.w <= 0 || area.h <= 0 || (c.a == 0 && mode != Mode::Copy)) return;
    // The colour premultiplied, as sprite pixels are.
    const Tint pre = packTint(format, c);
    const Uint32 colour = pre == kNoTint ? 0xFFFFFFFFu : pre;
    const Uint32 keep = 255u - (colour >> 24);
    count(mode == Mode::Copy || keep == 0 ? Mode::Copy : mode, area.w * area.h);
    const bool copy = mode == Mode::Copy || (mode == Mode::Blend && keep == 0);
    if (copy) {
        const FillRow fill = fillRow();
        for (int r = 0; r < area.h; ++r)
            fill(dst.px + static_cast<std::ptrdiff_t>(area.y + r) * dst.pitch + area.x, area.w,
                 colour | kOpaque);
        return;
    }
    // Blended or added, a colour is a picture of that colour: the rows of
    // the widest instructions, a run of the colour at a time.
    constexpr int kRun = 256;
    Uint32 run[kRun];
    std::fill(run, run + kRun, colour);
    const Rows& k = rows();
    auto put = mode == Mode::Add ? k.add : k.over;
    for (int r = 0; r < area.h; ++r) {
        Uint32* d = dst.px + static_cast<std::ptrdiff_t>(area.y + r) * dst.pitch + area.x;
        for (int i = 0; i < area.w; i += kRun) put(d + i, run, std::min(kRun, area.w - i));
    }
}

void fillPixel(const Pixels& dst, const SDL_Rect& clip, const SDL_Rect& rect, Uint32 pixel,
               Tint tint) {
    const SDL_Rect area = meet(meet(rect, clip), {0, 0, dst.w, dst.h});
    if (area.w <= 0 || area.h <= 0) return;
    count(Mode::Copy, area.w * area.h);
    counted.filled += static_cast<std::uint64_t>(area.w) * static_cast<std::uint64_t>(area.h);
    const Uint32 colour = put(0, modulate(pixel, tint), Mode::Copy);
    const FillRow fill = fillRow();
    for (int r = 0; r < area.h; ++r)
        fill(dst.px + static_cast<std::ptrdiff_t>(area.y + r) * dst.pitch + area.x, area.w, colour);
}

void copyParts(const Pixels& dst, const SDL_Rect& clip, const Pixels& src, const Part* parts, int n,
               int x, int top, bool flipY) {
    if (n <= 0) return;
    const SDL_Rect& band = parts[0].rect;
    const SDL_Rect area = meet(meet({x, top, 1 << 30, band.h}, clip), {0, 0, dst.w, dst.h});
    if (area.w <= 0 || area.h <= 0) return;
    const FillRow fill = fillRow();
    std::uint64_t copied = 0, filled = 0;
    for (int dy = area.y; dy < area.y + area.h; ++dy) {
        const int r = flipY ? top + band.h - 1 - dy : dy - top;
        if (band.y + r < 0 || band.y + r >= src.h) continue;
        const Uint32* s = src.px + static_cast<std::ptrdiff_t>(band.y + r) * src.pitch;
        Uint32* d = dst.px + static_cast<std::ptrdiff_t>(dy) * dst.pitch;
        for (int i = 0; i < n; ++i) {
            const SDL_Rect& q = parts[i].rect;
            const int lo = std::max({x + q.x, area.x, x});
            const int hi = std::min({x + q.x + q.w, area.x + area.w, x + src.w});
            if (hi <= lo) continue;
            if (parts[i].solid) {
                fill(d + lo, hi - lo, parts[i].colour | kOpaque);
                filled += static_cast<std::uint64_t>(hi - lo);
            } else {
                std::memcpy(d + lo, s + (lo - x), static_cast<std::size_t>(hi - lo) * 4);
            }
            copied += static_cast<std::uint64_t>(hi - lo);
        }
    }
    counted.copied += copied;
    counted.filled += filled;
}

namespace {

bool separably = true;

// What a picture scaled without turning keeps while its rows are drawn: the row's pixels whose
// samples touch the picture, their texel columns and weights (the same on every row), and the
// last two texel rows mixed across, by the texel row they come from.
struct ScaledScratch {
    Sint64 su = 0, du = 0;
    int x0 = 0, x1 = -1;       // the row asked for
    int first = 0, last = -1;  // of it, the pixels whose samples touch the picture
    std::vector<int> ix;
    std::vector<Uint32> fx;
    std::vector<Uint32> across[2];
    int texelRow[2] = {0, 0};
    bool held[2] = {false, false};

    void reset() {
        x1 = x0 - 1;
        held[0] = held[1] = false;
    }
    // The columns of pixels x0..x1 from su stepping by du, unless they are those held.
    void columns(int from, int to, Sint64 u, Sint64 step, int w) {
        if (from == x0 && to == x1 && u == su && step == du) return;
        x0 = from;
        x1 = to;
        su = u;
        du = step;
        held[0] = held[1] = false;
        const int count = to - from + 1;
        const auto n = static_cast<std::size_t>(count);
        if (ix.size() < n) {
            ix.resize(n);
            fx.resize(n);
        }
        first = 0;
        last = -1;
        int kept = 0;
        for (int x = from; x <= to; ++x, u += step) {
            // As affinePixel rounds and tests it.
            const Sint64 u8 = (u + 128) >> 8;
            const Sint64 column = u8 >> 8;
            if (column < -1 || column >= w) {
                if (kept == 0) first = x - from + 1;
                continue;
            }
            // Columns run one way along the row, so those on the picture are one run.
            last = x - from;
            const auto f = static_cast<Uint32>(u8 & 0xFF);
            ix[static_cast<std::size_t>(kept)] = static_cast<int>(column);
            fx[static_cast<std::size_t>(kept)] = f | f << 16;
            ++kept;
        }
    }
    // Texel row r (clear above and below the picture) mixed across the held columns.
    const Uint32* acrossRow(const Rows& k, int r, int keep, const Pixels& src) {
        for (int slot = 0; slot < 2; ++slot)
            if (held[slot] && texelRow[slot] == r) return across[slot].data();
        const int slot = held[0] && texelRow[0] == keep ? 1 : 0;
        const int n = last - first + 1;
        std::vector<Uint32>& out = across[slot];
        if (out.size() < static_cast<std::size_t>(n)) out.resize(static_cast<std::size_t>(n));
        if (r < 0 || r >= src.h)
            std::fill(out.begin(), out.begin() + n, 0u);
        else
            k.scaledAcross(out.data(), src.px + static_cast<std::ptrdiff_t>(r) * src.pitch,
                           ix.data(), fx.data(), n, src.w);
        texelRow[slot] = r;
        held[slot] = true;
        return out.data();
    }
    // Pixels x0..x1 of row d sampled from su, sv stepping by du across.
    void row(const Rows& k, Uint32* d, int from, int to, Sint64 u, Sint64 step, Sint64 v,
             const Pixels& src, Tint tint, Mode mode) {
        const Sint64 v8 = (v + 128) >> 8;
        const Sint64 texel = v8 >> 8;
        if (texel < -1 || texel >= src.h) return;
        columns(from, to, u, step, src.w);
        if (last < first) return;
        const int iy = static_cast<int>(texel);
        const Uint32* top = acrossRow(k, iy, iy + 1, src);
        const Uint32* bottom = acrossRow(k, iy + 1, iy, src);
        k.scaledDown(d + from + first, top, bottom, last - first + 1,
                     static_cast<Uint32>(v8 & 0xFF), tint, mode);
    }
};

ScaledScratch& scaledScratch() {
    static thread_local ScaledScratch s;
    return s;
}

}  // namespace

bool useSeparableScaling(bool on) {
    const bool was = separably;
    separably = on;
    return was;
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
    // Each row is stepped from where it starts on screen, wherever the clip
    // cuts it: a clipped picture is the same pixels as the whole one.
    const SDL_Rect onScreen = meet(box, {0, 0, dst.w, dst.h});
    const SDL_Rect area = meet(onScreen, clip);
    if (area.w <= 0 || area.h <= 0) return;
    const int w = src.w, h = src.h;
    const Rows& k = rows();
    // Scaled but not turned (every row at the same texel columns, each at one texel row): the
    // columns' texels and weights found once, each texel row mixed across once for all the rows
    // that sample it, then every row mixed down from two such. The same arithmetic in the same
    // order as a sample at a time, so the same pixels.
    const bool separable = separably && e1y == 0 && e2x == 0;
    ScaledScratch& scratch = scaledScratch();
    if (separable) scratch.reset();
    for (int y = area.y; y < area.y + area.h; ++y) {
        // At the centre of pixel (0, y); a sample at s mixes texels floor(s) and floor(s) + 1.
        const double ox = 0.5 - p0.x, oy = y + 0.5 - p0.y;
        const double s0 = ox * dudx + oy * dudy - 0.5, t0 = ox * dvdx + oy * dvdy - 0.5;
        double lo = onScreen.x, hi = onScreen.x + onScreen.w - 1;
        within(s0, dudx, -1.0, w, lo, hi);
        within(t0, dvdx, -1.0, h, lo, hi);
        if (lo > hi) continue;
        const int start = std::max(onScreen.x, static_cast<int>(std::floor(lo)));
        const int x0 = std::max(area.x, start);
        const int x1 = std::min(area.x + area.w - 1, static_cast<int>(std::ceil(hi)));
        if (x0 > x1) continue;
        // 16.16 fixed point along the row.
        const Sint64 du = std::llround(dudx * 65536.0), dv = std::llround(dvdx * 65536.0);
        const Sint64 su = std::llround((s0 + dudx * start) * 65536.0) + du * (x0 - start),
                     sv = std::llround((t0 + dvdx * start) * 65536.0) + dv * (x0 - start);
        Uint32* d = dst.px + static_cast<std::ptrdiff_t>(y) * dst.pitch;
        count(mode, x1 - x0 + 1);
        if (separable)
            scratch.row(k, d, x0, x1, su, du, sv, src, tint, mode);
        else
            k.affine(AffineRow{d, x0, x1, su, sv, du, dv}, src, tint, mode);
    }
}

// ---- Text -------------------------------------------------------------------
//
// A line's coverage, white, blended as SDL's software renderer blends it. Untinted, SDL takes
// each byte (the alpha byte's source as 255) to (255 a >> 8) + (d (255 - a) >> 8), leaving
// a = 0 as it was and writing white at a = 255. Tinted (colour or alpha modulated), it goes
// a channel at a time with every step rounded down: alpha sa = a ma / 255, colour
// s = m sa / 255, and d' = s + (255 - sa) d / 255, the alpha byte as a colour of 255 (zero
// on a target without one, for every pixel of the line, covered or not).

namespace {

struct TextTint {
    bool plain = true;                   // white and opaque: no modulation
    Uint32 ma = 255;                     // alpha modulation
    Uint32 m[4] = {255, 255, 255, 255};  // colour modulation of each byte (the alpha byte 255)
    Uint32 keep = 0xFFFFFFFFu;  // the bytes a tinted blend keeps (no alpha byte: not the top)
};

inline Uint32 textPlain(Uint32 d, Uint32 a) {
    if (a == 0u) return d;
    if (a == 255u) return 0xFFFFFFFFu;
    const Uint32 inv = 255u - a;
    const Uint32 rb = (((d & 0x00FF00FFu) * inv) >> 8) & 0x00FF00FFu;
    const Uint32 ag = (((d >> 8) & 0x00FF00FFu) * inv) & 0xFF00FF00u;
    // No byte carries: (255 a >> 8) + (255 (255 - a) >> 8) < 255.
    return (rb | ag) + ((255u * a) >> 8) * 0x01010101u;
}

inline Uint32 textTinted(Uint32 d, Uint32 a, const TextTint& t) {
    const Uint32 sa = a * t.ma / 255u, inv = 255u - sa;
    Uint32 out = 0;
    for (int k = 0; k < 4; ++k) {
        const int sh = 8 * k;
        out |= (t.m[k] * sa / 255u + inv * ((d >> sh) & 255u) / 255u) << sh;
    }
    return out & t.keep;
}

// Whether covered-nothing pixels are left alone (a tinted blend on a target without alpha
// writes them too: their top byte goes to zero).
inline bool textSkipsClear(const TextTint& t) { return t.plain || t.keep == 0xFFFFFFFFu; }

void textRowScalar(Uint32* d, const Uint8* a, int n, const TextTint& t) {
    if (t.plain) {
        for (int i = 0; i < n; ++i) d[i] = textPlain(d[i], a[i]);
        return;
    }
    const bool skip = textSkipsClear(t);
    for (int i = 0; i < n; ++i)
        if (a[i] != 0 || !skip) d[i] = textTinted(d[i], a[i], t);
}

#if defined(__SSE2__)
// x / 255 rounded down, for x < 65536 in every 16-bit lane.
inline __m128i textQuot255(__m128i x) {
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

inline __m128i textPlain16(__m128i d16, __m128i a16) {
    const __m128i k = _mm_srli_epi16(_mm_mullo_epi16(a16, _mm_set1_epi16(255)), 8);
    const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), a16);
    return _mm_add_epi16(k, _mm_srli_epi16(_mm_mullo_epi16(d16, inv), 8));
}

inline __m128i textTinted16(__m128i d16, __m128i a16, __m128i ma16, __m128i m16) {
    const __m128i sa = textQuot255(_mm_mullo_epi16(a16, ma16));
    const __m128i s = textQuot255(_mm_mullo_epi16(sa, m16));
    const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), sa);
    return _mm_add_epi16(s, textQuot255(_mm_mullo_epi16(inv, d16)));
}

void textRowSse2(Uint32* d, const Uint8* a, int n, const TextTint& t) {
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi32(-1);
    const __m128i ma16 = _mm_set1_epi16(static_cast<short>(t.ma));
    const __m128i m16 = _mm_setr_epi16(static_cast<short>(t.m[0]), static_cast<short>(t.m[1]),
                                       static_cast<short>(t.m[2]), static_cast<short>(t.m[3]),
                                       static_cast<short>(t.m[0]), static_cast<short>(t.m[1]),
                                       static_cast<short>(t.m[2]), static_cast<short>(t.m[3]));
    const __m128i keep = _mm_set1_epi32(static_cast<int>(t.keep));
    const bool skip = textSkipsClear(t);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        Uint32 bytes;
        std::memcpy(&bytes, a + i, 4);
        if (bytes == 0u && skip) continue;
        __m128i av = _mm_cvtsi32_si128(static_cast<int>(bytes));
        av = _mm_unpacklo_epi8(av, av);
        av = _mm_unpacklo_epi16(av, av);
        __m128i* p = reinterpret_cast<__m128i*>(d + i);
        const __m128i dv = _mm_loadu_si128(p);
        const __m128i dlo = _mm_unpacklo_epi8(dv, zero), dhi = _mm_unpackhi_epi8(dv, zero);
        const __m128i alo = _mm_unpacklo_epi8(av, zero), ahi = _mm_unpackhi_epi8(av, zero);
        __m128i out;
        if (t.plain) {
            out = _mm_packus_epi16(textPlain16(dlo, alo), textPlain16(dhi, ahi));
            const __m128i clear = _mm_cmpeq_epi32(av, zero);
            out = _mm_or_si128(_mm_andnot_si128(clear, out), _mm_and_si128(clear, dv));
            out = _mm_or_si128(out, _mm_cmpeq_epi32(av, ones));
        } else {
            out = _mm_packus_epi16(textTinted16(dlo, alo, ma16, m16),
                                   textTinted16(dhi, ahi, ma16, m16));
            out = _mm_and_si128(out, keep);
        }
        _mm_storeu_si128(p, out);
    }
    if (i < n) textRowScalar(d + i, a + i, n - i, t);
}
#endif

#if defined(VL_SOFT_AVX2)
VL_AVX2 inline __m256i textQuot255x(__m256i x) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))),
                             7);
}

VL_AVX2 inline __m256i textPlain16x(__m256i d16, __m256i a16) {
    const __m256i k = _mm256_srli_epi16(_mm256_mullo_epi16(a16, _mm256_set1_epi16(255)), 8);
    const __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(255), a16);
    return _mm256_add_epi16(k, _mm256_srli_epi16(_mm256_mullo_epi16(d16, inv), 8));
}

VL_AVX2 inline __m256i textTinted16x(__m256i d16, __m256i a16, __m256i ma16, __m256i m16) {
    const __m256i sa = textQuot255x(_mm256_mullo_epi16(a16, ma16));
    const __m256i s = textQuot255x(_mm256_mullo_epi16(sa, m16));
    const __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(255), sa);
    return _mm256_add_epi16(s, textQuot255x(_mm256_mullo_epi16(inv, d16)));
}

VL_AVX2 void textRowAvx2(Uint32* d, const Uint8* a, int n, const TextTint& t) {
    const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi32(-1);
    const __m256i ma16 = _mm256_set1_epi16(static_cast<short>(t.ma));
    const __m256i m16 = _mm256_set1_epi64x(static_cast<long long>(
        (static_cast<Uint64>(t.m[3]) << 48) | (static_cast<Uint64>(t.m[2]) << 32) |
        (static_cast<Uint64>(t.m[1]) << 16) | static_cast<Uint64>(t.m[0])));
    const __m256i keep = _mm256_set1_epi32(static_cast<int>(t.keep));
    const bool skip = textSkipsClear(t);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        Uint64 bytes;
        std::memcpy(&bytes, a + i, 8);
        if (bytes == 0u && skip) continue;
        __m256i av = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + i)));
        av = _mm256_or_si256(av, _mm256_slli_epi32(av, 8));
        av = _mm256_or_si256(av, _mm256_slli_epi32(av, 16));
        __m256i* p = reinterpret_cast<__m256i*>(d + i);
        const __m256i dv = _mm256_loadu_si256(p);
        const __m256i dlo = _mm256_unpacklo_epi8(dv, zero), dhi = _mm256_unpackhi_epi8(dv, zero);
        const __m256i alo = _mm256_unpacklo_epi8(av, zero), ahi = _mm256_unpackhi_epi8(av, zero);
        __m256i out;
        if (t.plain) {
            out = _mm256_packus_epi16(textPlain16x(dlo, alo), textPlain16x(dhi, ahi));
            out = _mm256_blendv_epi8(out, dv, _mm256_cmpeq_epi32(av, zero));
            out = _mm256_or_si256(out, _mm256_cmpeq_epi32(av, ones));
        } else {
            out = _mm256_packus_epi16(textTinted16x(dlo, alo, ma16, m16),
                                      textTinted16x(dhi, ahi, ma16, m16));
            out = _mm256_and_si256(out, keep);
        }
        _mm256_storeu_si256(p, out);
    }
#if defined(__SSE2__)
    if (i < n) textRowSse2(d + i, a + i, n - i, t);
#else
    if (i < n) textRowScalar(d + i, a + i, n - i, t);
#endif
}
#endif

using TextRow = void (*)(Uint32* d, const Uint8* a, int n, const TextTint& t);

TextRow textRow() {
    switch (simd()) {
#if defined(VL_SOFT_AVX2)
        case Simd::Avx2:
            return textRowAvx2;
#endif
#if defined(__SSE2__)
        case Simd::Sse2:
            return textRowSse2;
#endif
        default:
            return textRowScalar;
    }
}

}  // namespace

bool blendsText(const SDL_PixelFormat* target) {
    return target &&
           (target->format == SDL_PIXELFORMAT_ARGB8888 || target->format == SDL_PIXELFORMAT_RGB888);
}

void blendText(const Pixels& dst, const SDL_Rect& clip, const SDL_PixelFormat* format,
               const Uint8* a, int pitch, int w, int h, int x, int y, SDL_Color c) {
    if (!dst || !a || w <= 0 || h <= 0 || !blendsText(format)) return;
    const SDL_Rect r = meet(meet(clip, {0, 0, dst.w, dst.h}), {x, y, w, h});
    if (r.w <= 0 || r.h <= 0) return;
    TextTint t;
    t.plain = c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255;
    t.ma = c.a;
    t.m[format->Rshift / 8] = c.r;
    t.m[format->Gshift / 8] = c.g;
    t.m[format->Bshift / 8] = c.b;
    if (format->Amask == 0) t.keep = 0x00FFFFFFu;
    const TextRow row = textRow();
    counted.blended += static_cast<std::uint64_t>(r.w) * static_cast<std::uint64_t>(r.h);
    for (int yy = r.y; yy < r.y + r.h; ++yy)
        row(dst.px + static_cast<std::ptrdiff_t>(yy) * dst.pitch + r.x,
            a + static_cast<std::ptrdiff_t>(yy - y) * pitch + (r.x - x), r.w, t);
}

}  // namespace vlapp::soft
