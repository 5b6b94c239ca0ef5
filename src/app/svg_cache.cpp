#include "app/svg_cache.hpp"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/log.hpp"

namespace vlapp {

namespace {
constexpr std::uint64_t kKeepFrames = 600;
constexpr int kMaxPixels = 4096;

// The root <svg ...> start tag: [begin, end) of its attributes.
bool rootTag(const std::string& svg, std::size_t& begin, std::size_t& end) {
    std::size_t at = 0;
    while ((at = svg.find("<svg", at)) != std::string::npos) {
        const char next = at + 4 < svg.size() ? svg[at + 4] : '\0';
        if (next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '>' || next == '/') break;
        at += 4;
    }
    if (at == std::string::npos) return false;
    begin = at + 4;
    end = svg.find('>', begin);
    return end != std::string::npos;
}

bool attribute(const std::string& tag, const std::string& name, std::string& value) {
    const std::regex re("(^|\\s)" + name + "\\s*=\\s*(\"([^\"]*)\"|'([^']*)')");
    std::smatch m;
    if (!std::regex_search(tag, m, re)) return false;
    value = m[3].matched ? m[3].str() : m[4].str();
    return true;
}

std::string removeAttribute(const std::string& tag, const std::string& name) {
    const std::regex re("(^|\\s)" + name + "\\s*=\\s*(\"[^\"]*\"|'[^']*')");
    return std::regex_replace(tag, re, "$1");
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
        std::istringstream in(std::regex_replace(vb, std::regex(","), " "));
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
    if (tag.find("preserveAspectRatio") == std::string::npos) add += " preserveAspectRatio=\"none\"";
    return svg.substr(0, b) + add + tag + (selfClosing ? "/" : "") + svg.substr(e);
}

int sizeBucket(float px) {
    if (!(px > 0) || !std::isfinite(px)) return 1;
    if (px <= 16) return std::max(1, static_cast<int>(std::ceil(px)));
    // Steps of 2^(1/6) above 16 px.
    const double step = std::ceil(std::log2(px / 16.0) * 6.0);
    const int b = static_cast<int>(std::ceil(16.0 * std::pow(2.0, step / 6.0)));
    return std::min(b, kMaxPixels);
}

SvgCache::SvgCache(SDL_Renderer* renderer, std::filesystem::path artDir, vl::Log* log)
    : renderer_(renderer), artDir_(std::move(artDir)), log_(log) {}

SvgCache::~SvgCache() { clear(); }

void SvgCache::clear() {
    for (auto& [k, e] : textures_)
        if (e.texture) SDL_DestroyTexture(e.texture);
    textures_.clear();
}

const SvgCache::Source& SvgCache::source(const std::string& sprite) {
    auto it = sources_.find(sprite);
    if (it != sources_.end()) return it->second;
    Source s;
    const bool validName = !sprite.empty() && sprite.find("..") == std::string::npos && sprite[0] != '/';
    std::ifstream in(artDir_ / (sprite + ".svg"), std::ios::binary);
    if (validName && in) {
        std::ostringstream ss;
        ss << in.rdbuf();
        s.text = ss.str();
        s.size = svgIntrinsicSize(s.text);
        s.ok = true;
    } else if (log_) {
        log_->warn("sprite \"" + sprite + "\": no file " + (artDir_ / (sprite + ".svg")).string());
    }
    return sources_.emplace(sprite, std::move(s)).first->second;
}

bool SvgCache::exists(const std::string& sprite) { return source(sprite).ok; }

float SvgCache::aspect(const std::string& sprite) {
    const Source& s = source(sprite);
    return s.size.width > 0 && s.size.height > 0 ? s.size.width / s.size.height : 1.0f;
}

SDL_Texture* SvgCache::get(const std::string& sprite, float w, float h) {
    const Source& src = source(sprite);
    if (!src.ok) return nullptr;
    const int bw = sizeBucket(std::abs(w)), bh = sizeBucket(std::abs(h));
    auto key = std::make_tuple(sprite, bw, bh);
    auto it = textures_.find(key);
    if (it != textures_.end()) {
        it->second.lastUsed = frame_;
        return it->second.texture;
    }
    const std::string text = svgResized(src.text, bw, bh);
    SDL_RWops* rw = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
    SDL_Surface* surf = rw ? IMG_LoadSVG_RW(rw) : nullptr;
    if (rw) SDL_RWclose(rw);
    SDL_Texture* tex = nullptr;
    if (surf) {
        tex = SDL_CreateTextureFromSurface(renderer_, surf);
        SDL_FreeSurface(surf);
    }
    if (!tex && log_) log_->warn("sprite \"" + sprite + "\" does not rasterise: " + SDL_GetError());
    textures_[key] = Entry{tex, frame_};
    return tex;
}

void SvgCache::endFrame() {
    ++frame_;
    if (frame_ % 120 != 0) return;
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (frame_ - it->second.lastUsed > kKeepFrames) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace vlapp
