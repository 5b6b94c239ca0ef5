#include "app/svg_cache.hpp"

#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>

#include "app/soft_blit.hpp"
#include "app/svg_guard.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/scenes.hpp"

namespace vlapp {

namespace {
constexpr std::uint64_t kKeepFrames = 600;
constexpr int kMaxPixels = 4096;
constexpr std::size_t kMaxArtFile = 4u << 20;

// The root <svg ...> start tag: [begin, end) of its attributes.
bool rootTag(const std::string& svg, std::size_t& begin, std::size_t& end) {
    std::size_t at = 0;
    while ((at = svg.find("<svg", at)) != std::string::npos) {
        const char next = at + 4 < svg.size() ? svg[at + 4] : '\0';
        if (next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '>' ||
            next == '/')
            break;
        at += 4;
    }
    if (at == std::string::npos) return false;
    begin = at + 4;
    end = svg.find('>', begin);
    return end != std::string::npos;
}

// Art files come from outside: these read them with plain scans (a regular
// expression over a long tag recurses once per character in libstdc++ and
// overflows the stack).
bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::size_t skipSpace(const std::string& s, std::size_t i) {
    while (i < s.size() && space(s[i])) ++i;
    return i;
}

// At `i` (the start of the tag or after white space): name = "value" or
// name = 'value'. On a match: the end of the quoted value, and the value.
bool attributeAt(const std::string& tag, std::size_t i, const std::string& name, std::size_t& end,
                 std::string* value) {
    if (tag.compare(i, name.size(), name) != 0) return false;
    std::size_t j = skipSpace(tag, i + name.size());
    if (j >= tag.size() || tag[j] != '=') return false;
    j = skipSpace(tag, j + 1);
    if (j >= tag.size() || (tag[j] != '"' && tag[j] != '\'')) return false;
    const std::size_t close = tag.find(tag[j], j + 1);
    if (close == std::string::npos) return false;
    if (value) *value = tag.substr(j + 1, close - j - 1);
    end = close + 1;
    return true;
}

bool attribute(const std::string& tag, const std::string& name, std::string& value) {
    std::size_t end;
    for (std::size_t i = 0; i < tag.size(); ++i)
        if ((i == 0 || space(tag[i - 1])) && attributeAt(tag, i, name, end, &value)) return true;
    return false;
}

std::string removeAttribute(const std::string& tag, const std::string& name) {
    std::string out;
    std::size_t from = 0, end;
    for (std::size_t i = 0; i < tag.size(); ++i)
        if ((i == 0 || (i > from && space(tag[i - 1]))) &&
            attributeAt(tag, i, name, end, nullptr)) {
            out.append(tag, from, i - from);
            from = end;
            i = end - 1;
        }
    out.append(tag, from, std::string::npos);
    return out;
}

// A length in pixels ("64", "64px", "64.5"); 0 for percentages and others.
float length(const std::string& v) {
    char* endp = nullptr;
    const float f = std::strtof(v.c_str(), &endp);
    const std::string unit = endp ? std::string(endp) : "";
    if (!(f > 0) || !std::isfinite(f)) return 0;
    if (unit.empty() || unit == "px") return f;
    return 0;
}
}  // namespace

SvgSize svgIntrinsicSize(const std::string& svg) {
    SvgSize s;
    std::size_t b, e;
    if (!rootTag(svg, b, e)) return s;
    const std::string tag = svg.substr(b, e - b);
    std::string w, h, vb;
    if (attribute(tag, "width", w)) s.width = length(w);
    if (attribute(tag, "height", h)) s.height = length(h);
    if ((s.width <= 0 || s.height <= 0) && attribute(tag, "viewBox", vb)) {
        std::replace(vb.begin(), vb.end(), ',', ' ');
        std::istringstream in(vb);
        float x, y, vw, vh;
        if (in >> x >> y >> vw >> vh && vw > 0 && vh > 0) {
            s.width = vw;
            s.height = vh;
        }
    }
    return s;
}

std::string svgResized(const std::string& svg, int w, int h) {
    std::size_t b, e;
    if (!rootTag(svg, b, e)) return svg;
    std::string tag = svg.substr(b, e - b);
    const bool selfClosing = !tag.empty() && tag.back() == '/';
    if (selfClosing) tag.pop_back();
    std::string vb;
    const bool hasViewBox = attribute(tag, "viewBox", vb);
    const SvgSize orig = svgIntrinsicSize(svg);
    tag = removeAttribute(removeAttribute(tag, "width"), "height");
    std::string add = " width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\"";
    if (!hasViewBox && orig.width > 0 && orig.height > 0) {
        std::ostringstream o;
        o << " viewBox=\"0 0 " << orig.width << " " << orig.height << "\"";
        add += o.str();
    }
    // Stretch to the box the sprite is drawn in, as sprites are.
    if (tag.find("preserveAspectRatio") == std::string::npos)
        add += " preserveAspectRatio=\"none\"";
    return svg.substr(0, b) + add + tag + (selfClosing ? "/" : "") + svg.substr(e);
}

namespace {
bool digit(char c) { return c >= '0' && c <= '9'; }
bool wordChar(char c) {
    return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool quote(char c) { return c == '"' || c == '\''; }

// A number as SVG writes one ([-+]digits[.digits][e[-+]digits] or
// [-+].digits[...]) at `i`: its end, or `i` when there is none.
std::size_t numberEnd(const std::string& s, std::size_t i) {
    std::size_t j = i;
    if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
    const std::size_t lead = j;
    while (j < s.size() && digit(s[j])) ++j;
    if (j > lead) {
        if (j < s.size() && s[j] == '.') {
            ++j;
            while (j < s.size() && digit(s[j])) ++j;
        }
    } else {
        if (j + 1 >= s.size() || s[j] != '.' || !digit(s[j + 1])) return i;
        j += 1;
        while (j < s.size() && digit(s[j])) ++j;
    }
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < s.size() && (s[k] == '-' || s[k] == '+')) ++k;
        const std::size_t exp = k;
        while (k < s.size() && digit(s[k])) ++k;
        if (k > exp) j = k;
    }
    return j;
}

// Gradient coordinates written as plain fractions become percentages:
// " x1 = '0.5'" -> " x1 = '50%'".
std::string fractionsAsPercent(const std::string& tag) {
    static const char* const kNames[] = {"x1", "y1", "x2", "y2", "cx", "cy", "r", "fx", "fy"};
    std::string out;
    std::size_t from = 0;
    for (std::size_t i = 0; i < tag.size(); ++i) {
        if (!space(tag[i])) continue;
        for (const char* name : kNames) {
            const std::size_t n = std::char_traits<char>::length(name);
            if (tag.compare(i + 1, n, name) != 0) continue;
            std::size_t j = skipSpace(tag, i + 1 + n);
            if (j >= tag.size() || tag[j] != '=') continue;
            j = skipSpace(tag, j + 1);
            if (j >= tag.size() || !quote(tag[j])) continue;
            const std::size_t num = j + 1, end = numberEnd(tag, num);
            if (end == num || end >= tag.size() || !quote(tag[end])) continue;
            std::ostringstream v;
            v << std::strtod(tag.substr(num, end - num).c_str(), nullptr) * 100 << '%';
            out.append(tag, from, num - from);
            out += v.str();
            out += tag[end];
            from = end + 1;
            i = end;
            break;
        }
    }
    out.append(tag, from, std::string::npos);
    return out;
}
}  // namespace

std::string svgGradientFractionsAsPercent(const std::string& svg) {
    std::string out;
    out.reserve(svg.size() + 64);
    std::size_t from = 0, at = 0;
    while (true) {
        const std::size_t lin = svg.find("<linearGradient", at),
                          rad = svg.find("<radialGradient", at);
        const std::size_t start = std::min(lin, rad);
        if (start == std::string::npos) break;
        const std::size_t after = start + 15;  // both names are as long
        if (after < svg.size() && wordChar(svg[after])) {
            at = start + 1;
            continue;
        }
        const std::size_t close = svg.find('>', after);
        if (close == std::string::npos) break;
        const std::string tag = svg.substr(start, close + 1 - start);
        out.append(svg, from, start - from);
        out += tag.find("userSpaceOnUse") == std::string::npos ? fractionsAsPercent(tag) : tag;
        from = at = close + 1;
    }
    out.append(svg, from, std::string::npos);
    return out;
}

std::string svgFirstStopsDoubled(const std::string& svg) {
    // Tags as the reader splits them: from '<' to the next '>', names up to
    // white space, "</..." end tags and "<!..." / "<?..." skipped; its text
    // ends at the first NUL.
    const std::size_t size = std::min(svg.size(), svg.find('\0'));
    std::vector<std::pair<std::size_t, std::size_t>>
        firsts;  // [begin, end) of each gradient's first stop
    bool gradient = false, hasStop = false;
    for (std::size_t at = 0; at < size;) {
        const std::size_t open = svg.find('<', at);
        if (open >= size) break;
        const std::size_t close = svg.find('>', open + 1);
        if (close >= size) break;
        std::size_t n = open + 1;
        while (n < close && space(svg[n])) ++n;
        if (n < close && svg[n] != '/' && svg[n] != '!' && svg[n] != '?') {
            std::size_t e = n;
            while (e < close && !space(svg[e])) ++e;
            const std::string_view name(svg.data() + n, e - n);
            if (name == "linearGradient" || name == "radialGradient") {
                gradient = true;
                hasStop = false;
            } else if (name == "stop" && gradient && !hasStop) {
                hasStop = true;
                firsts.emplace_back(open, close + 1);
            }
        }
        at = close + 1;
    }
    if (firsts.empty()) return svg;
    std::string out;
    out.reserve(svg.size() + 64 * firsts.size());
    std::size_t from = 0;
    for (const auto& [b, e] : firsts) {
        out.append(svg, from, e - from);
        out.append(svg, b, e - b);
        from = e;
    }
    out.append(svg, from, std::string::npos);
    return out;
}

int sizeBucket(float px) {
    if (!(px > 0) || !std::isfinite(px)) return 1;
    if (px <= 16) return std::max(1, static_cast<int>(std::ceil(px)));
    // Steps of 2^(1/6) above 16 px.
    const double step = std::ceil(std::log2(px / 16.0) * 6.0);
    const int b = static_cast<int>(std::ceil(16.0 * std::pow(2.0, step / 6.0)));
    return std::min(b, kMaxPixels);
}

int exactSize(float px) {
    if (!(px > 0) || !std::isfinite(px)) return 1;
    return std::clamp(static_cast<int>(std::lround(px)), 1, kMaxPixels);
}

namespace {
// Rows join a band while that costs each of them at most kSlack pixels of
// opaque middle or of extent; opaque runs under kMinRun are not worth a
// piece of their own.
constexpr int kSlack = 16;
constexpr int kMinRun = 16;

// Columns of a band: [l, r) holds every pixel that is not transparent,
// [a, b) only opaque ones (a == b: no opaque middle).
struct Span {
    int l, r, a, b;
};

Span merged(const Span& x, const Span& y) {
    Span m{std::min(x.l, y.l), std::max(x.r, y.r), std::max(x.a, y.a), std::min(x.b, y.b)};
    if (m.b - m.a < kMinRun) m.a = m.b = m.l;
    return m;
}

bool joins(const Span& band, const Span& row) {
    const Span m = merged(band, row);
    return m.b - m.a >= std::max(band.b - band.a, row.b - row.a) - kSlack &&
           m.r - m.l <= std::min(band.r - band.l, row.r - row.l) + kSlack;
}
}  // namespace

std::vector<SpritePiece> splitOpaque(const void* pixels, int pitch, int w, int h, Uint32 amask) {
    std::vector<SpritePiece> out;
    if (!pixels || w <= 0 || h <= 0) return out;
    if (amask == 0) {
        out.push_back({{0, 0, w, h}, true});
        return out;
    }
    auto emit = [&out](const Span& k, int y, int rows) {
        if (k.b > k.a) {
            if (k.a > k.l) out.push_back({{k.l, y, k.a - k.l, rows}, false});
            out.push_back({{k.a, y, k.b - k.a, rows}, true});
            if (k.r > k.b) out.push_back({{k.b, y, k.r - k.b, rows}, false});
        } else {
            out.push_back({{k.l, y, k.r - k.l, rows}, false});
        }
    };
    Span band{0, 0, 0, 0};
    int top = 0, rows = 0;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(pixels) +
                                                          static_cast<std::ptrdiff_t>(y) * pitch);
        // The row's extent and its longest opaque run.
        Span k{w, 0, 0, 0};
        int start = -1;
        for (int x = 0; x < w; ++x) {
            const Uint32 a = row[x] & amask;
            if (a != 0) {
                if (k.l == w) k.l = x;
                k.r = x + 1;
            }
            if (a == amask) {
                if (start < 0) start = x;
                if (x + 1 - start > k.b - k.a) {
                    k.a = start;
                    k.b = x + 1;
                }
            } else {
                start = -1;
            }
        }
        if (k.r <= k.l) {  // wholly transparent: ends the band
            if (rows) emit(band, top, rows);
            rows = 0;
            continue;
        }
        if (k.b - k.a < kMinRun) k.a = k.b = k.l;
        if (rows == 0) {
            band = k;
            top = y;
            rows = 1;
            continue;
        }
        if (joins(band, k)) {
            band = merged(band, k);
            ++rows;
        } else {
            emit(band, top, rows);
            band = k;
            top = y;
            rows = 1;
        }
    }
    if (rows) emit(band, top, rows);
    return out;
}

namespace {
// Runs of one colour shorter than this are copied with what is around them:
// writing the row costs the most either way, and a shorter run saves less
// reading than stepping from part to part costs (measured on backdrops at
// 1080 wide: runs from 32 px slowed them, from 512 px never did). A piece
// keeps parts only when at least 1 / kSolidShare of it is filled.
constexpr int kMinSolid = 512;
constexpr long long kSolidShare = 4;

bool sameParts(const std::vector<PiecePart>& a, const std::vector<PiecePart>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].rect.x != b[i].rect.x || a[i].rect.w != b[i].rect.w || a[i].solid != b[i].solid ||
            (a[i].solid && a[i].colour != b[i].colour))
            return false;
    return true;
}
}  // namespace

void markSolidParts(std::vector<SpritePiece>& pieces, const void* pixels, int pitch) {
    if (!pixels) return;
    std::vector<PiecePart> band, row;
    for (SpritePiece& piece : pieces) {
        piece.parts.clear();
        const SDL_Rect& p = piece.rect;
        if (!piece.opaque || p.w < kMinSolid || p.h <= 0) continue;
        long long solid = 0;
        band.clear();
        auto emit = [&piece, &band] {
            piece.parts.insert(piece.parts.end(), band.begin(), band.end());
        };
        for (int y = p.y; y < p.y + p.h; ++y) {
            const auto* px = reinterpret_cast<const Uint32*>(
                static_cast<const Uint8*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch);
            row.clear();
            int copyFrom = p.x;  // start of the run of pixels copied, not yet ended
            for (int x = p.x; x < p.x + p.w;) {
                int e = x + 1;
                while (e < p.x + p.w && px[e] == px[x]) ++e;
                if (e - x >= kMinSolid) {
                    if (x > copyFrom) row.push_back({{copyFrom, y, x - copyFrom, 1}, 0, false});
                    row.push_back({{x, y, e - x, 1}, px[x], true});
                    solid += e - x;
                    copyFrom = e;
                }
                x = e;
            }
            if (p.x + p.w > copyFrom)
                row.push_back({{copyFrom, y, p.x + p.w - copyFrom, 1}, 0, false});
            if (!band.empty() && sameParts(band, row)) {
                for (PiecePart& part : band) ++part.rect.h;
                continue;
            }
            emit();
            band.swap(row);
        }
        emit();
        if (solid * kSolidShare < static_cast<long long>(p.w) * p.h) {
            piece.parts.clear();
            piece.parts.shrink_to_fit();
        } else {
            piece.parts.shrink_to_fit();
        }
    }
}

namespace {
void freeRaster(SDL_Surface*& surface, SDL_Surface*& pixels) {
    if (surface) SDL_FreeSurface(surface);
    if (pixels) SDL_FreeSurface(pixels);
    surface = pixels = nullptr;
}

// Premultiplied 32-bit pixels (alpha on top) back to straight alpha, in place.
void unpremultiplyPixels(SDL_Surface* s) {
    const soft::Pixels p = soft::pixelsOf(s);
    if (!p) return;
    for (int y = 0; y < p.h; ++y) {
        Uint32* row = p.px + static_cast<std::ptrdiff_t>(y) * p.pitch;
        for (int x = 0; x < p.w; ++x) {
            const Uint32 a = row[x] >> 24;
            if (a == 255u || a == 0u) continue;
            Uint32 out = a << 24;
            for (int shift = 0; shift < 24; shift += 8) {
                const Uint32 c = (row[x] >> shift & 0xFFu) * 255u + a / 2;
                out |= std::min(c / a, 255u) << shift;
            }
            row[x] = out;
        }
    }
}
}  // namespace

std::size_t SvgCache::bytesOf(const SpriteTexture& t) const {
    const std::size_t one = static_cast<std::size_t>(t.w) * static_cast<std::size_t>(t.h) * 4;
    return (t.texture ? one : 0) + (t.pixels ? one : 0) + (made_.count(t.pixels) ? one : 0);
}

void SvgCache::release(const SpriteTexture& t) {
    if (t.texture) SDL_DestroyTexture(t.texture);
    if (t.pixels) {
        if (auto it = made_.find(t.pixels); it != made_.end()) {
            SDL_DestroyTexture(it->second);
            made_.erase(it);
        }
        SDL_FreeSurface(t.pixels);
    }
}

SDL_Texture* SvgCache::texture(const SpriteTexture& t) {
    if (t.texture || !t.pixels) return t.texture;
    if (auto it = made_.find(t.pixels); it != made_.end()) return it->second;
    SDL_Texture* made = nullptr;
    // A small picture is rasterised again, to the very pixels a texture kept
    // from the start would hold (about a millisecond at most).
    if (std::int64_t{t.w} * t.h <= kInlinePixels)
        for (const auto& [name, s] : sprites_)
            for (const auto& [size, e] : s.textures)
                if (e.tex.pixels == t.pixels && !made) {
                    Raster r = rasterPixels(s.text, size);
                    if (r.surface) made = SDL_CreateTextureFromSurface(renderer_, r.surface);
                    freeRaster(r.surface, r.pixels);
                }
    // A large one goes back from premultiplied to straight alpha, as SDL
    // blends: the same picture but for the rounding of translucent colours.
    if (!made)
        if (SDL_Surface* copy = SDL_ConvertSurface(t.pixels, t.pixels->format, 0)) {
            unpremultiplyPixels(copy);
            made = SDL_CreateTextureFromSurface(renderer_, copy);
            SDL_FreeSurface(copy);
        }
    if (!made) {
        if (log_) log_->warn(std::string("sprite texture not made: ") + SDL_GetError());
        return nullptr;
    }
    const std::size_t b = static_cast<std::size_t>(t.w) * static_cast<std::size_t>(t.h) * 4;
    evictOver(kMaxBytes > b ? kMaxBytes - b : 0);
    made_.emplace(t.pixels, made);
    bytes_ += b;
    return made;
}

SvgCache::SvgCache(SDL_Renderer* renderer, std::filesystem::path artDir, vl::Log* log)
    : renderer_(renderer), artDir_(std::move(artDir)), log_(log) {
    // Textures in the renderer's own first format (with alpha) copy without
    // a conversion per pixel on the software renderer.
    SDL_RendererInfo info;
    if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0)
        for (Uint32 i = 0; i < info.num_texture_formats; ++i)
            if (SDL_ISPIXELFORMAT_ALPHA(info.texture_formats[i]) &&
                SDL_BYTESPERPIXEL(info.texture_formats[i]) == 4) {
                format_ = info.texture_formats[i];
                break;
            }
}

SvgCache::~SvgCache() {
    stopWorker();
    clear();
}

void SvgCache::stopWorker() {
    if (!worker_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    worker_.join();
}

void SvgCache::workerLoop() {
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            job = queue_.front();
            queue_.pop_front();
            job->state = Job::State::Taken;
        }
        Raster r = rasterPixels(job->sprite->text, job->size);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            job->raster = std::move(r);
            job->state = Job::State::Done;
        }
        finished_.notify_all();
    }
}

void SvgCache::clear() {
    // What the worker has in hand is finished and dropped with the rest.
    {
        std::unique_lock<std::mutex> lock(mutex_);
        queue_.clear();
        finished_.wait(lock, [this] {
            return std::none_of(jobs_.begin(), jobs_.end(), [](const std::unique_ptr<Job>& j) {
                return j->state == Job::State::Taken;
            });
        });
    }
    for (auto& j : jobs_) freeRaster(j->raster.surface, j->raster.pixels);
    jobs_.clear();
    for (auto& [name, s] : sprites_) {
        for (auto& [k, e] : s.textures) release(e.tex);
        s.textures.clear();
        s.pending.clear();
    }
    made_.clear();
    bytes_ = 0;
    preparedBytes_ = 0;
}

std::size_t SvgCache::size() const {
    std::size_t n = 0;
    for (const auto& [name, s] : sprites_) n += s.textures.size();
    return n;
}

SvgCache::Sprite& SvgCache::sprite(const std::string& name) {
    auto it = sprites_.find(name);
    if (it != sprites_.end()) return it->second;
    Sprite s;
    // The name is checked before any path is made of it: an absolute name
    // or one with "../" would reach outside the art directory.
    if (!vl::Scenes::validName(name)) {
        if (log_) log_->warn("sprite \"" + name + "\": not a sprite name (letters, digits and _)");
        return sprites_.emplace(name, std::move(s)).first->second;
    }
    const std::filesystem::path file = artDir_ / (name + ".svg");
    std::string text;
    const vl::ReadResult read = vl::readRegularFile(file, kMaxArtFile, text);
    if (read.ok()) {
        s.text = svgFirstStopsDoubled(svgGradientFractionsAsPercent(text));
        // What the SVG reader cannot draw safely is not drawn at all.
        // (Checked as it is handed over: sized, at any size.)
        if (const std::string hazard = svgReaderHazard(svgResized(s.text, 64, 64));
            !hazard.empty()) {
            if (log_)
                log_->warn("sprite \"" + name + "\": " + file.string() + ": " + hazard +
                           "; not drawn");
            s.text.clear();
        } else {
            s.size = svgIntrinsicSize(s.text);
            s.ok = true;
        }
    } else if (log_) {
        log_->warn("sprite \"" + name + "\": " +
                   (read.status == vl::ReadStatus::Missing
                        ? "no file " + file.string()
                        : "cannot read " + file.string() + " (" + read.why + ")"));
    }
    return sprites_.emplace(name, std::move(s)).first->second;
}

bool SvgCache::exists(const std::string& name) { return sprite(name).ok; }

void SvgCache::keepPixels(Uint32 format) {
    if (format == pixelFormat_) return;
    clear();
    pixelFormat_ = format;
}

float SvgCache::aspect(const std::string& name) {
    const Sprite& s = sprite(name);
    return s.size.width > 0 && s.size.height > 0 ? s.size.width / s.size.height : 1.0f;
}

SvgCache::Raster SvgCache::rasterPixels(const std::string& svg, Size size) const {
    Raster r;
    const std::string text = svgResized(svg, size.first, size.second);
    SDL_RWops* rw = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
    // Sized as well: a document whose root tag is not found above (or not
    // the one the reader takes) would otherwise come out as big as its
    // drawing, gigabytes for a stray transform. The size written into the
    // root makes the reader's own scale exactly 1.
    SDL_Surface* surf = rw ? IMG_LoadSizedSVG_RW(rw, size.first, size.second) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (!surf) r.error = SDL_GetError();
    if (surf && format_ != SDL_PIXELFORMAT_UNKNOWN && surf->format->format != format_) {
        if (SDL_Surface* converted = SDL_ConvertSurfaceFormat(surf, format_, 0)) {
            SDL_FreeSurface(surf);
            surf = converted;
        }
    }
    r.surface = surf;
    if (!surf) return r;
    if (surf->format->BytesPerPixel == 4 && (!SDL_MUSTLOCK(surf) || SDL_LockSurface(surf) == 0)) {
        r.pieces = splitOpaque(surf->pixels, surf->pitch, surf->w, surf->h, surf->format->Amask);
        r.split = true;
        if (SDL_MUSTLOCK(surf)) SDL_UnlockSurface(surf);
    }
    if (pixelFormat_ != SDL_PIXELFORMAT_UNKNOWN) {
        r.pixels = SDL_ConvertSurfaceFormat(surf, pixelFormat_, 0);
        if (r.pixels) soft::premultiply(r.pixels);
        // Drawn from these pixels, its runs of one colour are filled.
        if (r.pixels && r.split && !SDL_MUSTLOCK(r.pixels))
            markSolidParts(r.pieces, r.pixels->pixels, r.pixels->pitch);
    }
    return r;
}

SvgCache::Entry& SvgCache::rasterise(const std::string& name, Sprite& s, Size size) {
    return install(name, s, size, rasterPixels(s.text, size));
}

SvgCache::Entry& SvgCache::install(const std::string& name, Sprite& s, Size size, Raster r) {
    SpriteTexture t;
    if (SDL_Surface* surf = r.surface) {
        t.opaque = r.pieces.size() == 1 && r.pieces[0].opaque && r.pieces[0].rect.w == surf->w &&
                   r.pieces[0].rect.h == surf->h;
        t.w = surf->w;
        t.h = surf->h;
        // Kept as premultiplied pixels, the sprite is drawn on the CPU: SDL's
        // texture waits until something asks for it.
        if (r.pixels) {
            t.pixels = r.pixels;
        } else {
            t.texture = SDL_CreateTextureFromSurface(renderer_, surf);
            if (!t.texture) r.error = SDL_GetError();
        }
        SDL_FreeSurface(surf);
    }
    ++rasterised_;
    if (!t.valid()) {
        release(t);
        t = SpriteTexture{};
        if (log_) log_->warn("sprite \"" + name + "\" does not rasterise: " + r.error);
    }
    const std::size_t b = bytesOf(t);
    evictOver(kMaxBytes > b ? kMaxBytes - b : 0);
    bytes_ += b;
    Entry& e = s.textures[size];
    e = Entry{t, std::move(r.pieces), frame_};
    if (e.tex.valid() && r.split) e.tex.pieces = &e.pieces;
    return e;
}

// Drops least recently used textures (none used this frame) until at most
// `cap` bytes are held.
void SvgCache::evictOver(std::size_t cap) {
    while (bytes_ > cap) {
        Sprite* owner = nullptr;
        std::map<Size, Entry>::iterator oldest;
        for (auto& [name, s] : sprites_)
            for (auto it = s.textures.begin(); it != s.textures.end(); ++it)
                if (it->second.lastUsed < frame_ && !it->second.kept &&
                    (!owner || it->second.lastUsed < oldest->second.lastUsed)) {
                    owner = &s;
                    oldest = it;
                }
        if (!owner) return;
        const SpriteTexture& t = oldest->second.tex;
        bytes_ -= bytesOf(t);
        release(t);
        owner->textures.erase(oldest);
    }
}

namespace {
bool large(std::pair<int, int> size) {
    return std::int64_t{size.first} * size.second > SvgCache::kInlinePixels;
}
}  // namespace

SvgCache::Entry* SvgCache::nearest(Sprite& s, Size size) {
    Entry* best = nullptr;
    double bestOff = 0;
    for (auto& [held, e] : s.textures) {
        if (!e.tex.valid()) continue;
        const double off = std::abs(std::log(static_cast<double>(held.first) / size.first)) +
                           std::abs(std::log(static_cast<double>(held.second) / size.second));
        if (!best || off < bestOff) {
            best = &e;
            bestOff = off;
        }
    }
    return best;
}

void SvgCache::rasteriseAside(const std::string& name, Sprite& s, Size size) {
    if (std::any_of(jobs_.begin(), jobs_.end(), [&](const std::unique_ptr<Job>& j) {
            return j->sprite == &s && j->size == size;
        }))
        return;
    auto job = std::make_unique<Job>();
    job->name = name;
    job->sprite = &s;
    job->size = size;
    job->due = frame_ + kAsyncFrames;
#if !defined(__EMSCRIPTEN__)
    if (!worker_.joinable() && !stop_) {
        try {
            worker_ = std::thread([this] { workerLoop(); });
        } catch (const std::system_error&) {
            stop_ = true;  // no thread: rasterised in the frame it is due
        }
    }
#endif
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (worker_.joinable()) queue_.push_back(job.get());
    }
    jobs_.push_back(std::move(job));
    wake_.notify_one();
}

void SvgCache::installDue(bool all) {
    for (std::size_t k = 0; k < jobs_.size();) {
        Job& job = *jobs_[k];
        if (!all && job.due > frame_) {
            ++k;
            continue;
        }
        bool mine = false;  // not taken by the worker: rasterised here
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (job.state == Job::State::Queued) {
                queue_.erase(std::remove(queue_.begin(), queue_.end(), &job), queue_.end());
                mine = true;
            } else {
                finished_.wait(lock, [&job] { return job.state == Job::State::Done; });
            }
        }
        if (mine) job.raster = rasterPixels(job.sprite->text, job.size);
        if (job.sprite->textures.count(job.size)) {
            freeRaster(job.raster.surface, job.raster.pixels);  // held meanwhile
        } else {
            install(job.name, *job.sprite, job.size, std::move(job.raster));
            ++rasterisedAside_;
        }
        jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(k));
    }
}

SpriteTexture SvgCache::held(const std::string& name, float w, float h) {
    const auto s = sprites_.find(name);
    if (s == sprites_.end() || !s->second.ok) return {};
    const auto it = s->second.textures.find(Size{exactSize(std::abs(w)), exactSize(std::abs(h))});
    if (it == s->second.textures.end()) return {};
    it->second.lastUsed = frame_;  // not evicted before the frame draws it
    return it->second.tex;
}

SpriteTexture SvgCache::lookup(const std::string& name, float w, float h) {
    Sprite& s = sprite(name);
    if (!s.ok) return {};
    const Size exact{exactSize(std::abs(w)), exactSize(std::abs(h))};
    if (auto it = s.textures.find(exact); it != s.textures.end()) {
        it->second.lastUsed = frame_;
        return it->second.tex;
    }
    // Its exact size on the way: the nearest held meanwhile.
    if (std::any_of(jobs_.begin(), jobs_.end(), [&](const std::unique_ptr<Job>& j) {
            return j->sprite == &s && j->size == exact;
        }))
        if (Entry* near = nearest(s, exact)) {
            near->lastUsed = frame_;
            return near->tex;
        }
    // Not there yet: settled on once asked for several frames running.
    auto p = std::find_if(s.pending.begin(), s.pending.end(),
                          [&](const Pending& q) { return q.size == exact; });
    if (p == s.pending.end()) {
        s.pending.push_back(Pending{exact, frame_, 1});
        p = s.pending.end() - 1;
    } else if (p->seen + 1 == frame_) {
        p->seen = frame_;
        ++p->streak;
    } else if (p->seen != frame_) {
        p->seen = frame_;
        p->streak = 1;
    }
    const bool settled = p->streak >= kSettleFrames;
    if (settled) s.pending.erase(p);
    const Size want = settled ? exact : Size{sizeBucket(std::abs(w)), sizeBucket(std::abs(h))};
    if (auto it = s.textures.find(want); it != s.textures.end()) {
        it->second.lastUsed = frame_;
        return it->second.tex;
    }
    // A large picture of art held at another size: not rasterised in the frame.
    if (large(want))
        if (Entry* near = nearest(s, want)) {
            rasteriseAside(name, s, want);
            near->lastUsed = frame_;
            return near->tex;
        }
    return rasterise(name, s, want).tex;
}

std::size_t SvgCache::prepare(const std::vector<Wanted>& art) {
    // The sizes not held yet, each once, within the bytes prepared art may keep.
    struct Job {
        const std::string* name;
        Sprite* sprite;
        Size size;
        Raster raster;
    };
    std::vector<Job> jobs;
    std::size_t planned = preparedBytes_, refused = 0;
    // A texture, or pixels for the CPU: one copy of each picture.
    constexpr std::size_t perPixel = 4;
    for (const Wanted& want : art) {
        Sprite& s = sprite(want.name);
        if (!s.ok) continue;
        const Size exact{exactSize(std::abs(want.w)), exactSize(std::abs(want.h))};
        if (auto it = s.textures.find(exact); it != s.textures.end()) {
            if (it->second.tex.valid() && !it->second.kept) {
                it->second.kept = true;
                preparedBytes_ += bytesOf(it->second.tex);
                planned += bytesOf(it->second.tex);
            }
            it->second.lastUsed = frame_;
            continue;
        }
        if (std::any_of(jobs.begin(), jobs.end(),
                        [&](const Job& j) { return j.sprite == &s && j.size == exact; }))
            continue;
        const std::size_t b = static_cast<std::size_t>(exact.first) *
                              static_cast<std::size_t>(exact.second) * perPixel;
        if (planned + b > kMaxPreparedBytes) {
            ++refused;
            continue;
        }
        planned += b;
        jobs.push_back(Job{&want.name, &s, exact, {}});
    }
    // The largest first: the last to finish is then a small one.
    std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) {
        return std::int64_t{a.size.first} * a.size.second >
               std::int64_t{b.size.first} * b.size.second;
    });
    // The rasteriser is the slow part and shares nothing between pictures:
    // several run at once where the platform has threads. Textures are made
    // on this thread (the renderer's).
    std::atomic<std::size_t> next{0};
    auto work = [this, &jobs, &next] {
        for (std::size_t k; (k = next.fetch_add(1)) < jobs.size();)
            jobs[k].raster = rasterPixels(jobs[k].sprite->text, jobs[k].size);
    };
    std::vector<std::thread> helpers;
#if !defined(__EMSCRIPTEN__)
    const std::size_t want =
        std::min<std::size_t>({jobs.size(), std::max(1u, std::thread::hardware_concurrency()), 8});
    try {
        for (std::size_t i = 1; i < want; ++i) helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads: this one does the rest.
    }
#endif
    work();
    for (std::thread& t : helpers) t.join();
    for (Job& j : jobs) {
        Entry& e = install(*j.name, *j.sprite, j.size, std::move(j.raster));
        if (e.tex.valid()) {
            e.kept = true;
            preparedBytes_ += bytesOf(e.tex);
        }
    }
    return refused;
}

void SvgCache::releasePrepared() {
    for (auto& [name, s] : sprites_)
        for (auto& [size, e] : s.textures) e.kept = false;
    preparedBytes_ = 0;
}

void SvgCache::endFrame() {
    ++frame_;
    installDue(false);
    for (auto& [name, s] : sprites_)
        std::erase_if(s.pending, [this](const Pending& q) { return q.seen + 1 < frame_; });
    if (frame_ % 120 != 0) return;
    for (auto& [name, s] : sprites_)
        for (auto it = s.textures.begin(); it != s.textures.end();) {
            if (frame_ - it->second.lastUsed > kKeepFrames && !it->second.kept) {
                const SpriteTexture& t = it->second.tex;
                bytes_ -= bytesOf(t);
                release(t);
                it = s.textures.erase(it);
            } else {
                ++it;
            }
        }
}

}  // namespace vlapp
