#pragma once
// The ghost of a best run: where the soul was at each frame of a won run,
// kept per level in the data directory (ghosts/<scene>.json) and played
// back beside the player on the next try.
//
// Why recorded positions and not the run's inputs replayed by a second
// soul: a soul steered by the same inputs in a world of its own would part
// from the run at the first tornado, bounce, death or moving checkpoint,
// since only the whole level (hazards and all) reproduces it, and running
// the level twice costs a second simulation. A track costs 16 bytes a frame
// to keep, a lookup to play, and plays the run exactly: at the same frame
// times the ghost stands where the soul stood.
//
// File: {"format": "vorlanth-ghost", "version": 1, "scene": NAME,
// "seconds": run time, "deaths": N, "samples": [t, x, y, shown, ...]} with
// t the level time of a frame (non-decreasing), x and y the soul's
// position and shown 1 while the soul was alive, 0 while it was dead.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/math.hpp"

struct GhostSample {
    float t = 0, x = 0, y = 0;
    bool shown = true;
};

struct GhostTrack {
    std::string scene;
    float seconds = 0;  // the run's time (the HUD's timer at the win)
    int deaths = 0;
    std::vector<GhostSample> samples;

    // A run longer than this is not kept (about 30 minutes at 60 fps).
    static constexpr std::size_t kMaxSamples = 30 * 60 * 60;
    static constexpr std::size_t kMaxFileSize = 16u << 20;

    std::string toJson() const;
    // Null with the reason when the text is not a well-formed track.
    static std::optional<GhostTrack> fromJson(const std::string& text, std::string& why);

    // Where the ghost stands at level time t: the sample of that time, or
    // between the two around it (a frame time the run did not have). `cursor`
    // remembers the search between calls (times only grow during a try).
    // False once t is past the last sample.
    bool at(float t, std::size_t& cursor, vl::vec2& pos, bool& shown) const;
};
