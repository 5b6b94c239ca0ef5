#pragma once
// Sprites: assets/art/<name>.svg rasterised by SDL2_image at the pixel size
// they are drawn at. SDL_image cannot scale an SVG while loading it, so the
// root <svg> element's width and height are rewritten to the target size
// (a viewBox from the original size is added when the file has none) before
// it is loaded. Textures are cached per (sprite, size bucket); buckets step
// by about 12 %, so a sprite that grows slowly is not re-rasterised every
// frame, and the cache is emptied when the output size changes.
#include <SDL.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace vl {
class Log;
}

namespace vlapp {

struct SvgSize {
    float width = 0, height = 0;  // from width/height, else the viewBox; 0 when unknown
};

// The intrinsic size written in an SVG document.
SvgSize svgIntrinsicSize(const std::string& svg);
// The document with its root element sized to w x h pixels.
std::string svgResized(const std::string& svg, int w, int h);
// The bucket a pixel size falls in (the size actually rasterised).
int sizeBucket(float px);

class SvgCache {
public:
    SvgCache(SDL_Renderer* renderer, std::filesystem::path artDir, vl::Log* log);
    ~SvgCache();
    SvgCache(const SvgCache&) = delete;
    SvgCache& operator=(const SvgCache&) = delete;

    // A texture of the sprite for drawing at about w x h pixels; nullptr
    // (reported once per sprite) when the file is missing or does not load.
    SDL_Texture* get(const std::string& sprite, float w, float h);
    // The sprite's intrinsic aspect (width / height), 1 when unknown.
    float aspect(const std::string& sprite);
    bool exists(const std::string& sprite);
    void clear();
    // Drops textures not used for a while; call once per frame.
    void endFrame();
    std::size_t size() const { return textures_.size(); }

private:
    struct Source {
        bool ok = false;
        std::string text;
        SvgSize size;
    };
    const Source& source(const std::string& sprite);
    struct Entry {
        SDL_Texture* texture = nullptr;
        std::uint64_t lastUsed = 0;
    };
    SDL_Renderer* renderer_;
    std::filesystem::path artDir_;
    vl::Log* log_;
    std::map<std::string, Source> sources_;
    std::map<std::tuple<std::string, int, int>, Entry> textures_;
    std::uint64_t frame_ = 0;
};

}  // namespace vlapp
