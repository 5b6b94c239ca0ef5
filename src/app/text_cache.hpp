#pragma once
// Text through SDL2_ttf, in the font found by findGameFont (or the "font"
// and "fontIndex" settings). Text is wrapped here, not by SDL_ttf, so line spacing and
// per-line alignment work: words break at spaces, CJK text between any two
// characters (preferring the end of a clause past 40% of the line width,
// never starting a line with a closing mark such as "，" or "。" nor ending
// one with an opening bracket), and "\n" always breaks. Each line is rendered once in white
// and tinted when drawn; both the wrapped layout, keyed by (text, size,
// wrap width, bold), and the lines, keyed by (line, size, bold), are
// cached, so unchanged text is never re-rasterised. A line is kept as SDL's
// texture, or (keepPixels) as its coverage alone, a byte a pixel, for
// drawing on the CPU; the texture is then made only if SDL is asked to draw it.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/font_finder.hpp"

namespace vlapp {

// Splits UTF-8 text into lines no wider than maxWidth by `measure` (pixels
// of a piece of text); maxWidth <= 0 breaks only at "\n".
std::vector<std::string> wrapText(const std::string& text, float maxWidth,
                                  const std::function<int(const std::string&)>& measure);

class TextCache {
public:
    struct Line {
        SDL_Texture* texture = nullptr;
        // Kept as pixels: the line's coverage of white, w bytes a row (texture then null;
        // see texture()).
        const Uint8* alpha = nullptr;
        int w = 0, h = 0;
        bool drawn() const { return texture || alpha; }
    };
    struct Block {
        std::vector<Line> lines;
        int lineSkip = 0;  // pixels from one line's top to the next at spacing 1
    };

    // `index` is the face within a font collection.
    TextCache(SDL_Renderer* renderer, std::string fontPath, int index = 0);
    TextCache(SDL_Renderer* renderer, const FontFile& font)
        : TextCache(renderer, font.path, font.index) {}
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    // The laid-out block; lines of an empty text are empty.
    const Block& get(const std::string& text, int pixelSize, int wrapWidth, bool bold);
    // As get(), and the block is kept however long it goes undrawn, until
    // releasePrepared(): text a scene is known to show (a hidden panel's) is
    // rendered as the scene comes up, not in the frame it first shows.
    void prepare(const std::string& text, int pixelSize, int wrapWidth, bool bold);
    void releasePrepared();
    // Lines kept as their coverage (on) or as textures (off); a change starts afresh.
    void keepPixels(bool on);
    bool keepsPixels() const { return pixels_; }
    // SDL's texture of a line (made from its coverage the first time it is asked for).
    SDL_Texture* texture(const Line& line);
    void clear();
    void endFrame();
    // Lines held (as textures or as pixels).
    std::size_t textureCount() const { return lines_.size(); }
    // Lines rendered by SDL_ttf so far (a test hook: unchanged text adds none).
    std::uint64_t renders() const { return renders_; }

private:
    TTF_Font* font(int size, bool bold);
    SDL_Renderer* renderer_;
    std::string fontPath_;
    int fontIndex_ = 0;
    bool ok_ = false;
    std::string error_;
    std::map<std::pair<int, bool>, TTF_Font*> fonts_;
    struct LineEntry {
        Line line;
        std::vector<Uint8> alpha;     // line.alpha's bytes
        SDL_Texture* made = nullptr;  // texture() made from them
        std::uint64_t lastUsed = 0;
    };
    // Whether a rendered line is white throughout (its coverage all it holds), as `alpha`.
    static bool coverageOf(SDL_Surface* s, std::vector<Uint8>& alpha);
    std::map<std::tuple<std::string, int, bool>, LineEntry> lines_;
    struct BlockEntry {
        Block block;
        std::uint64_t lastUsed = 0;
        bool kept = false;  // prepared: never aged out
    };
    std::map<std::tuple<std::string, int, int, bool>, BlockEntry> blocks_;
    std::vector<const void*> usedScratch_;  // endFrame's sweep
    bool pixels_ = false;
    std::uint64_t frame_ = 0;
    std::uint64_t renders_ = 0;
};

}  // namespace vlapp
