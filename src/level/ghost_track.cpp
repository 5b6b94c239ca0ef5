/*
 * Turns a recorded run into JSON text and back, and finds the ghost's position for a given time.
 * toJson writes the samples as one flat list, four numbers to a sample. fromJson checks the
 * format, the version, each sample's numbers and the time order before it returns a track, so a
 * track read from a file gives at finite, non-decreasing times. at walks forward from a cursor
 * that the caller keeps, which spares it a full search on each frame.
 */
#include "level/ghost_track.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/fields.hpp"

namespace {

// The shortest text that reads back as the same float, so a track written
// and read again plays the very positions it recorded.
void appendFloat(std::string& out, float v) {
    // Room for any float in either form: a long %.9g text such as -1.17549435e-38 takes 15
    // characters.
    char buf[32];
#ifdef __EMSCRIPTEN__
    // The browser's library has no floating-point to_chars; nine
    // significant digits read back as the same float too.
    const int n = std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    // snprintf returns a negative count on failure, and nothing is appended then.
    out.append(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
#else
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ec == std::errc() ? end : buf);
#endif
}

}  // namespace

std::string GhostTrack::toJson() const {
    std::string out = "{\"format\": \"vorlanth-ghost\", \"version\": 1, \"scene\": ";
    out += vl::json(scene).dump();
    out += ", \"seconds\": ";
    appendFloat(out, seconds);
    out += ", \"deaths\": " + std::to_string(deaths) + ", \"samples\": [";
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const GhostSample& s = samples[i];
        out += i ? ",\n" : "\n";
        appendFloat(out, s.t);
        out += ',';
        appendFloat(out, s.x);
        out += ',';
        appendFloat(out, s.y);
        out += s.shown ? ",1" : ",0";
    }
    out += "]}\n";
    return out;
}

std::optional<GhostTrack> GhostTrack::fromJson(const std::string& text, std::string& why) {
    vl::json j;
    try {
        j = vl::parseJson(text);
    } catch (const std::exception& e) {
        why = std::string("not JSON (") + e.what() + ")";
        return std::nullopt;
    }
    if (!j.is_object() || j.value("format", "") != "vorlanth-ghost") {
        why = "not a ghost file (no \"format\": \"vorlanth-ghost\")";
        return std::nullopt;
    }
    if (!j.contains("version") || j["version"] != 1) {
        why = "unknown version " + (j.contains("version") ? j["version"].dump() : "(none)");
        return std::nullopt;
    }
    GhostTrack g;
    // A missing key becomes a null value, which the type tests below turn down just like a value
    // of the wrong type. The const references keep these temporaries alive to the end of the
    // function.
    const auto& scene = j.contains("scene") ? j["scene"] : vl::json();
    const auto& seconds = j.contains("seconds") ? j["seconds"] : vl::json();
    const auto& deaths = j.contains("deaths") ? j["deaths"] : vl::json();
    const auto& samples = j.contains("samples") ? j["samples"] : vl::json();
    if (!scene.is_string() || !seconds.is_number() || !deaths.is_number_integer() ||
        !samples.is_array()) {
        why =
            "\"scene\", \"seconds\", \"deaths\" and \"samples\" must be a name, a number, a "
            "whole number and a list";
        return std::nullopt;
    }
    // Eight numbers make two samples; ten are refused, since 10 % 4 leaves 2.
    if (samples.size() % 4 != 0 || samples.size() / 4 > kMaxSamples) {
        why = "\"samples\" must hold t, x, y, shown four at a time, at most " +
              std::to_string(kMaxSamples) + " samples";
        return std::nullopt;
    }
    g.scene = scene.get<std::string>();
    g.seconds = seconds.get<float>();
    g.deaths = deaths.get<int>();
    g.samples.reserve(samples.size() / 4);
    for (std::size_t i = 0; i < samples.size(); i += 4) {
        GhostSample s;
        float* f[3] = {&s.t, &s.x, &s.y};
        for (int k = 0; k < 3; ++k) {
            const auto& v = samples[i + static_cast<std::size_t>(k)];
            // A value that is not a number becomes NAN, so the one finite test below catches it
            // too. The range is tested on the double, before it is narrowed to float.
            const double d = v.is_number() ? v.get<double>() : NAN;
            if (!std::isfinite(d) || std::abs(d) > 1e7) {
                why = "sample " + std::to_string(i / 4) + " is not three finite numbers and a flag";
                return std::nullopt;
            }
            *f[k] = static_cast<float>(d);
        }
        const auto& shown = samples[i + 3];
        if (shown != 0 && shown != 1) {
            why = "sample " + std::to_string(i / 4) + ": shown must be 0 or 1";
            return std::nullopt;
        }
        s.shown = shown == 1;
        // Equal times pass: at steps on to the last of them, so it never divides by a zero gap
        // between two samples.
        if (!g.samples.empty() && s.t < g.samples.back().t) {
            why = "sample " + std::to_string(i / 4) + " goes back in time";
            return std::nullopt;
        }
        g.samples.push_back(s);
    }
    if (!std::isfinite(g.seconds) || g.seconds < 0 || g.deaths < 0) {
        why = "\"seconds\" and \"deaths\" must not be negative";
        return std::nullopt;
    }
    return g;
}

// On true both pos and shown are set; on false neither is written. A time before the first sample
// gives the first sample's position.
bool GhostTrack::at(float t, std::size_t& cursor, vl::vec2& pos, bool& shown) const {
    if (samples.empty() || t > samples.back().t + 1e-6f) return false;
    if (cursor >= samples.size()) cursor = 0;
    if (samples[cursor].t > t) cursor = 0;  // a time before the last one asked: search again
    while (cursor + 1 < samples.size() && samples[cursor + 1].t <= t) ++cursor;
    const GhostSample& a = samples[cursor];
    // Exactly on a sample, before the first or at the last there is nothing to blend with, so the
    // sample is given as it is.
    if (t <= a.t || cursor + 1 >= samples.size()) {
        pos = {a.x, a.y};
        shown = a.shown;
        return true;
    }
    const GhostSample& b = samples[cursor + 1];
    // A teleport (a revival) or a hidden end is not slid across.
    if (!a.shown || !b.shown) {
        pos = {a.x, a.y};
        shown = a.shown;
        return true;
    }
    // With a at 1.0 s and b at 1.5 s, t = 1.25 gives k = 0.5, the point halfway between them.
    const float k = b.t > a.t ? (t - a.t) / (b.t - a.t) : 0.0f;
    pos = {a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k};
    shown = true;
    return true;
}
