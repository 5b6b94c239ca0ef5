/*
 * Breaks UTF-8 text into lines by measured width, renders each line through SDL_ttf and holds both
 * layouts and lines for reuse. get() looks for a finished block and, on a miss, passes the text
 * through wrapText(), then takes each line from lines_ or renders it into there. The Line copies
 * inside a block borrow their texture or coverage from lines_, so an entry there must outlive the
 * blocks that show it. endFrame() is the clock: it ages the blocks first, then drops the lines
 * left without one.
 */
#include "app/text_cache.hpp"

#include <algorithm>
#include <functional>
#include <string_view>

namespace vlapp {

namespace {
// Counted in endFrame() calls and tested only at each 120th: a block last used in frame 0 survives
// the sweep at 600, as 600 is not above the limit, and goes at 720.
constexpr std::uint64_t kKeepTextFrames = 600;

// Length of the UTF-8 sequence starting with byte c.
std::size_t seqLen(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c >> 5) == 0x6) return 2;
    if ((c >> 4) == 0xE) return 3;
    if ((c >> 3) == 0x1E) return 4;
    // A stray continuation byte or an invalid lead counts as one byte, so the scanning loops still
    // move forward.
    return 1;
}

// Joins the payload bits of the n bytes at i: EF BC 8C gives 0xF000 + 0xF00 + 0xC = U+FF0C.
// Continuation bytes are not checked, and a lone byte is returned as its own value.
std::uint32_t codepoint(const std::string& s, std::size_t i, std::size_t n) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    if (n == 1) return b(0);
    if (i + n > s.size()) return 0xFFFD;
    if (n == 2) return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
    if (n == 3) return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    return ((b(0) & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu);
}

// CJK ideographs, kana, hangul, fullwidth forms and CJK punctuation break anywhere.
bool breaksAnywhere(std::uint32_t cp) { return cp >= 0x2E80 && !(cp >= 0xFE70 && cp < 0xFF00); }

std::string rtrimSpaces(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Byte offset where the last UTF-8 character of s starts.
std::size_t lastCharStart(const std::string& s) {
    // Steps back over continuation bytes (10xxxxxx) until k is just past the lead byte. For "a，"
    // (4 bytes) k goes 4, 3, 2 and the result is 1; an empty string gives 0.
    std::size_t k = s.size();
    while (k > 0 && (static_cast<unsigned char>(s[k - 1]) & 0xC0) == 0x80) --k;
    return k > 0 ? k - 1 : 0;
}

std::uint32_t firstCodepoint(const std::string& s) {
    // 0 is in none of the punctuation sets and does not break anywhere, so an empty string
    // triggers no rule in breakTail().
    if (s.empty()) return 0;
    return codepoint(s, 0, std::min(seqLen(static_cast<unsigned char>(s[0])), s.size()));
}

bool isOneOf(std::uint32_t cp, std::u32string_view set) {
    return set.find(cp) != std::u32string_view::npos;
}

// CJK punctuation that never starts a line, and that never ends one.
constexpr std::u32string_view kNoLineStart =
    U"\uFF0C\u3002\u3001\uFF1B\uFF1A\uFF01\uFF1F\uFF09\u300B\u300D\u300F\u3011\u3009\u2019\u201D"
    U"\u2026\u00B7";
constexpr std::u32string_view kNoLineEnd = U"\uFF08\u300A\u300C\u300E\u3010\u3008\u2018\u201C";
// Where a clause ends (a dash too): the natural place to break a line of Chinese.
constexpr std::u32string_view kClauseEnd = U"\uFF0C\u3001\uFF1B\uFF1A\u3002\uFF01\uFF1F\u2014";

// `line` is full and `next` (a unit) goes on a new line. Moves the tail of
// `line` that should travel with it and returns that tail: the words after
// a clause end past the first 40% of the line; else the last character when
// `next` may not start a line; and an opening bracket left at the end.
std::string breakTail(std::string& line, const std::string& next, float maxWidth,
                      const std::function<int(const std::string&)>& measure) {
    std::string tail;
    const std::uint32_t first = firstCodepoint(next);
    // The clause rule applies only when the next unit is itself a break-anywhere character; before
    // a word of another script the line keeps its clause whole.
    if (breaksAnywhere(first)) {
        std::size_t after = std::string::npos;
        for (std::size_t k = 0; k < line.size();) {
            const std::size_t n =
                std::min(seqLen(static_cast<unsigned char>(line[k])), line.size() - k);
            // Overwritten at each mark, so `after` ends up just past the last clause end in the
            // line.
            if (isOneOf(codepoint(line, k, n), kClauseEnd)) after = k + n;
            k += n;
        }
        // With the mark already at the end there is nothing to move, and the tail may not itself
        // begin with a closing mark. At maxWidth 200 the part left behind must measure at least
        // 80, or the line would look too short.
        if (after != std::string::npos && after < line.size() &&
            !isOneOf(firstCodepoint(line.substr(after)), kNoLineStart) &&
            static_cast<float>(measure(line.substr(0, after))) >= maxWidth * 0.4f) {
            tail = line.substr(after);
            line.erase(after);
        }
    }
    // Needed only without a tail: once a tail moves, `next` follows it and no longer starts the
    // line.
    if (tail.empty() && isOneOf(first, kNoLineStart)) {
        const std::size_t k = lastCharStart(line);
        const std::uint32_t last = firstCodepoint(line.substr(k));
        // k > 0 leaves at least one character behind, and the break-anywhere test keeps the last
        // letter of a word from being torn off.
        if (k > 0 && breaksAnywhere(last) && !isOneOf(last, kNoLineStart)) {
            tail = line.substr(k);
            line.erase(k);
        }
    }
    // Repeats for brackets in a row, putting each in front of the tail to keep their order: "去（《"
    // leaves "去" and returns "（《". A line that is one bracket alone stays, so it is never emptied.
    while (!line.empty()) {
        const std::size_t k = lastCharStart(line);
        if (k == 0 || !isOneOf(firstCodepoint(line.substr(k)), kNoLineEnd)) break;
        tail = line.substr(k) + tail;
        line.erase(k);
    }
    return tail;
}
}  // namespace

// Fills lines greedily, one unit at a time. Even an empty text gives one empty line, and "a\n"
// gives "a" and "".
std::vector<std::string> wrapText(const std::string& text, float maxWidth,
                                  const std::function<int(const std::string&)>& measure) {
    std::vector<std::string> out;
    std::string line;
    auto fits = [&](const std::string& s) {
        // Trailing spaces are left out of the width, so a space after the last word never forces a
        // break.
        return maxWidth <= 0 || measure(rtrimSpaces(s)) <= maxWidth;
    };
    // Units: a word (with its trailing spaces), or one break-anywhere character.
    std::size_t i = 0;
    // The pass at i == text.size() flushes the last line.
    while (i <= text.size()) {
        if (i == text.size()) {
            out.push_back(rtrimSpaces(line));
            break;
        }
        if (text[i] == '\n') {
            out.push_back(rtrimSpaces(line));
            line.clear();
            ++i;
            continue;
        }
        std::size_t j = i;
        const std::size_t n0 =
            std::min(seqLen(static_cast<unsigned char>(text[i])), text.size() - i);
        if (breaksAnywhere(codepoint(text, i, n0))) {
            j = i + n0;
        } else {
            // The word stops where a break-anywhere character begins, so "ab中" gives "ab" and then
            // "中". If i is at a space the word is empty, but the space loop below still advances
            // j.
            while (j < text.size() && text[j] != ' ' && text[j] != '\n') {
                const std::size_t n =
                    std::min(seqLen(static_cast<unsigned char>(text[j])), text.size() - j);
                if (j > i && breaksAnywhere(codepoint(text, j, n))) break;
                j += n;
            }
        }
        while (j < text.size() && text[j] == ' ') ++j;
        std::string unit = text.substr(i, j - i);
        i = j;
        if (fits(line + unit)) {
            line += unit;
            continue;
        }
        // A line of spaces alone is not put out as a line of its own.
        if (!rtrimSpaces(line).empty()) {
            std::string tail =
                maxWidth > 0 ? breakTail(line, unit, maxWidth, measure) : std::string();
            out.push_back(rtrimSpaces(line));
            line = std::move(tail);
            if (!line.empty()) {
                // The tail has a width of its own, so it is measured again together with the unit;
                // if both do not fit, the tail becomes a line by itself.
                if (fits(line + unit)) {
                    line += unit;
                    continue;
                }
                out.push_back(rtrimSpaces(line));
                line.clear();
            }
        }
        if (fits(unit)) {
            line = unit;
            continue;
        }
        // A word wider than the line: break it between characters.
        for (std::size_t k = 0; k < unit.size();) {
            const std::size_t n =
                std::min(seqLen(static_cast<unsigned char>(unit[k])), unit.size() - k);
            const std::string ch = unit.substr(k, n);
            // An empty line takes a character even if it is too wide, so the loop ends at any
            // width. With 10-pixel characters and maxWidth 25, "abcdef" puts out "ab" and "cd",
            // and "ef" stays in `line` for the next unit to join.
            if (!line.empty() && !fits(line + ch)) {
                out.push_back(rtrimSpaces(line));
                line.clear();
            }
            line += ch;
            k += n;
        }
    }
    return out;
}

TextCache::TextCache(SDL_Renderer* renderer, std::string fontPath, int index)
    : renderer_(renderer), fontPath_(std::move(fontPath)), fontIndex_(index) {
    if (!TTF_WasInit() && TTF_Init() != 0) {
        error_ = std::string("SDL_ttf: ") + TTF_GetError();
        return;
    }
    if (fontPath_.empty()) {
        error_ = "no font";
        return;
    }
    // Opened only to test the font, then closed; font() opens the sizes really used. On failure
    // ok_ stays false and get() returns blocks without lines.
    if (TTF_Font* f = TTF_OpenFontIndex(fontPath_.c_str(), 16, fontIndex_)) {
        TTF_CloseFont(f);
        ok_ = true;
    } else {
        error_ = "font " + fontPath_ + ": " + TTF_GetError();
    }
}

// Must run before the renderer is destroyed, since SDL frees a renderer's textures along with it.
TextCache::~TextCache() {
    clear();
    for (auto& [k, f] : fonts_) TTF_CloseFont(f);
}

// Ends the life of every Block reference and Line handed out so far, prepared blocks included.
// Open fonts are kept.
void TextCache::clear() {
    for (auto& [k, e] : lines_) {
        if (e.line.texture) SDL_DestroyTexture(e.line.texture);
        if (e.made) SDL_DestroyTexture(e.made);
    }
    lines_.clear();
    blocks_.clear();
}

void TextCache::keepPixels(bool on) {
    // Setting the same mode again costs nothing. A real change must empty the cache, because the
    // keys do not say in which form a line is held.
    if (on == pixels_) return;
    clear();
    pixels_ = on;
}

// On false, `alpha` may be partly filled, and the caller has to clear it.
bool TextCache::coverageOf(SDL_Surface* s, std::vector<Uint8>& alpha) {
    if (!s || s->format->format != SDL_PIXELFORMAT_ARGB8888 || SDL_MUSTLOCK(s)) return false;
    alpha.resize(static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h));
    for (int y = 0; y < s->h; ++y) {
        // Surface rows are pitch bytes apart, coverage rows w bytes: with w 5 and pitch 32, row 2
        // starts at byte 64 here and at byte 10 in `alpha`.
        const auto* row = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch);
        Uint8* out = alpha.data() + static_cast<std::ptrdiff_t>(y) * s->w;
        for (int x = 0; x < s->w; ++x) {
            if ((row[x] & 0x00FFFFFFu) != 0x00FFFFFFu) return false;
            out[x] = static_cast<Uint8>(row[x] >> 24);
        }
    }
    return true;
}

// The coverage pointer identifies the entry, as each entry owns its bytes. The texture stays with
// the cache, so callers must not destroy it; a failed creation is tried again at the next call.
SDL_Texture* TextCache::texture(const Line& line) {
    if (line.texture || !line.alpha) return line.texture;
    for (auto& [k, e] : lines_) {
        if (e.line.alpha != line.alpha) continue;
        if (!e.made) {
            // The very pixels SDL_ttf rendered: white, the coverage as alpha.
            SDL_Surface* s =
                SDL_CreateRGBSurfaceWithFormat(0, line.w, line.h, 32, SDL_PIXELFORMAT_ARGB8888);
            if (!s) return nullptr;
            for (int y = 0; y < line.h; ++y) {
                auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) +
                                                      static_cast<std::ptrdiff_t>(y) * s->pitch);
                const Uint8* a = line.alpha + static_cast<std::ptrdiff_t>(y) * line.w;
                // Widened to 32 bits before the shift: coverage 0x80 becomes 0x80FFFFFF.
                for (int x = 0; x < line.w; ++x) row[x] = Uint32{a[x]} << 24 | 0x00FFFFFFu;
            }
            e.made = SDL_CreateTextureFromSurface(renderer_, s);
            SDL_FreeSurface(s);
            if (e.made) SDL_SetTextureBlendMode(e.made, SDL_BLENDMODE_BLEND);
        }
        return e.made;
    }
    return nullptr;
}

TTF_Font* TextCache::font(int size, bool bold) {
    auto key = std::make_pair(size, bold);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    TTF_Font* f = ok_ ? TTF_OpenFontIndex(fontPath_.c_str(), size, fontIndex_) : nullptr;
    if (f && bold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
    // A null is stored too, so a size that failed to open is not tried again for each text.
    fonts_[key] = f;
    return f;
}

// The reference stays valid while the block is cached, since a std::map does not move its
// elements; endFrame() or clear() may end it.
const TextCache::Block& TextCache::get(const std::string& text, int pixelSize, int wrapWidth,
                                       bool bold) {
    // Clamped before the key is built, so sizes 0 and 1 share one block.
    pixelSize = std::clamp(pixelSize, 1, 1024);
    auto key = std::make_tuple(text, pixelSize, wrapWidth, bold);
    auto it = blocks_.find(key);
    if (it != blocks_.end()) {
        it->second.lastUsed = frame_;
        return it->second.block;
    }
    BlockEntry entry;
    entry.lastUsed = frame_;
    TTF_Font* f = font(pixelSize, bold);
    if (f) {
        entry.block.lineSkip = TTF_FontLineSkip(f);
        auto measure = [f](const std::string& s) {
            int w = 0, h = 0;
            if (!s.empty()) TTF_SizeUTF8(f, s.c_str(), &w, &h);
            return w;
        };
        for (const std::string& s : wrapText(text, static_cast<float>(wrapWidth), measure)) {
            Line line;
            auto lk = std::make_tuple(s, pixelSize, bold);
            auto li = lines_.find(lk);
            if (li != lines_.end()) {
                line = li->second.line;
            } else if (!s.empty()) {
                ++renders_;
                LineEntry made;
                if (SDL_Surface* surf =
                        TTF_RenderUTF8_Blended(f, s.c_str(), SDL_Color{255, 255, 255, 255})) {
                    // Kept as its coverage where it holds nothing else (else as a texture).
                    if (!pixels_ || !coverageOf(surf, made.alpha)) {
                        // Bytes left by a refused coverageOf() would make the line below count as
                        // coverage as well as a texture.
                        made.alpha.clear();
                        line.texture = SDL_CreateTextureFromSurface(renderer_, surf);
                        if (line.texture)
                            SDL_SetTextureBlendMode(line.texture, SDL_BLENDMODE_BLEND);
                    }
                    line.w = surf->w;
                    line.h = surf->h;
                    SDL_FreeSurface(surf);
                }
                made.lastUsed = frame_;
                // Stored even when rendering failed, so the line is not retried while cached. The
                // coverage pointer is taken from the stored entry, whose vector owns the bytes
                // from here on.
                LineEntry& kept = lines_[lk] = std::move(made);
                if (!kept.alpha.empty()) line.alpha = kept.alpha.data();
                kept.line = line;
            }
            // Gives blank and undrawable lines their height in the block. Only this copy changes,
            // not the cached line.
            if (!line.drawn()) line.h = entry.block.lineSkip;
            entry.block.lines.push_back(line);
        }
    }
    return blocks_.emplace(key, std::move(entry)).first->second.block;
}

void TextCache::prepare(const std::string& text, int pixelSize, int wrapWidth, bool bold) {
    get(text, pixelSize, wrapWidth, bold);
    // The size needs the same clamp as in get(), or a size of 0, stored as 1, would not be found.
    const auto it =
        blocks_.find(std::make_tuple(text, std::clamp(pixelSize, 1, 1024), wrapWidth, bold));
    if (it != blocks_.end()) it->second.kept = true;
}

void TextCache::releasePrepared() {
    // Last use is not renewed, so a block long undrawn can go at the next sweep.
    for (auto& [k, b] : blocks_) b.kept = false;
}

void TextCache::endFrame() {
    ++frame_;
    if (frame_ % 120 != 0) return;
    // Blocks unused for a while go, then the line textures no block uses.
    for (auto it = blocks_.begin(); it != blocks_.end();) {
        if (frame_ - it->second.lastUsed > kKeepTextFrames && !it->second.kept)
            it = blocks_.erase(it);
        else
            ++it;
    }
    // (A sorted list kept between sweeps: a sweep costs the heap nothing.)
    // A line is known by its texture or its pixels (an undrawable one by neither: kept as such).
    const auto id = [](const Line& l) -> const void* {
        return l.texture ? static_cast<const void*>(l.texture) : l.alpha;
    };
    std::vector<const void*>& used = usedScratch_;
    used.clear();
    for (const auto& [k, b] : blocks_)
        for (const auto& l : b.block.lines) used.push_back(id(l));
    // binary_search below needs this order. The list is built after old blocks are erased, so
    // their lines no longer count as used.
    std::sort(used.begin(), used.end());
    for (auto it = lines_.begin(); it != lines_.end();) {
        if (!std::binary_search(used.begin(), used.end(), id(it->second.line))) {
            if (it->second.line.texture) SDL_DestroyTexture(it->second.line.texture);
            if (it->second.made) SDL_DestroyTexture(it->second.made);
            it = lines_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace vlapp
