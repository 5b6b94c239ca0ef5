/*
 * Builds the stress scene in two forms from one seeded layout: a vector of start positions and
 * velocities, and a scene document as text. The text builder calls the layout builder with its own
 * seed, so entity T5 in the document is element 5 of the vector. The document rounds its numbers
 * to four decimals, so the two forms agree only to that precision.
 */
#include "stress_scene.hpp"

#include <cmath>
#include <cstdio>
#include <random>

namespace vlbench {

std::vector<Drifter> stressLayout(int triggers, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<float> ux(kBoxMinX, kBoxMaxX), uy(kBoxMinY, kBoxMaxY),
        ua(0.0f, 6.2831853f);
    std::vector<Drifter> out;
    out.reserve(static_cast<std::size_t>(triggers));
    for (int i = 0; i < triggers; ++i) {
        Drifter d;
        // A braced list is evaluated left to right, so each trigger draws x, then y, then the
        // angle. Another order or an extra draw gives a different layout for the same seed.
        d.position = {ux(rng), uy(rng)};
        const float a = ua(rng);
        d.velocity = {kDriftSpeed * std::cos(a), kDriftSpeed * std::sin(a)};
        out.push_back(d);
    }
    return out;
}

namespace {
std::string num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(v));
    return buf;
}
std::string pair(const vl::vec2& v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "[%.4f, %.4f]", static_cast<double>(v.x),
                  static_cast<double>(v.y));
    return buf;
}
}  // namespace

std::string stressSceneText(int triggers, int emitters, std::uint64_t seed) {
    const std::string box =
        "\"boxMin\": " + pair({kBoxMinX, kBoxMinY}) + ", \"boxMax\": " + pair({kBoxMaxX, kBoxMaxY});
    std::string s;
    s += "// Stress scene: " + std::to_string(triggers) +
         " drifting circle triggers in a 9 x 30 box and one soul body";
    if (emitters > 0) s += ", " + std::to_string(emitters) + " particle emitters";
    s += ".\n// Written by vorlanth_bench --write-stress-scene (seed " + std::to_string(seed) +
         ").\n";
    s += "{\n  \"entities\": [\n";
    // The soul comes first, without a leading comma; each later entity brings its own, so the list
    // stays valid with no triggers or emitters.
    s += "    { \"name\": \"Soul\", \"tag\": \"Player\", \"position\": " + pair(kSoulStart) +
         ", \"components\": [ { \"type\": \"Rigidbody2D\", \"gravityScale\": 0, \"fixedRotation\": "
         "true }, "
         "{ \"type\": \"CircleCollider2D\", \"radius\": " +
         num(kSoulRadius) + " }, { \"type\": \"BoxDrifter\", \"velocity\": " + pair(kSoulVelocity) +
         ", " + box + " } ] }";
    const auto layout = stressLayout(triggers, seed);
    for (std::size_t i = 0; i < layout.size(); ++i) {
        s += ",\n    { \"name\": \"T" + std::to_string(i) +
             "\", \"position\": " + pair(layout[i].position) +
             ", \"components\": [ { \"type\": \"CircleCollider2D\", \"isTrigger\": true, "
             "\"radius\": " +
             num(kTriggerRadius) +
             " }, { \"type\": \"BoxDrifter\", \"velocity\": " + pair(layout[i].velocity) + ", " +
             box + " } ] }";
    }
    for (int i = 0; i < emitters; ++i) {
        // Cell centres of a grid of 4 columns and 5 rows, filled row by row: i = 5 is column 1,
        // row 1, so x = -4.5 + 9 * 1.5 / 4 = -1.125 and y = 30 * 1.5 / 5 = 9. From i = 20 on, rows
        // lie above the box.
        const float x = kBoxMinX + (kBoxMaxX - kBoxMinX) * static_cast<float>(i % 4 + 0.5) / 4.0f;
        const float y = kBoxMinY + (kBoxMaxY - kBoxMinY) * static_cast<float>(i / 4 + 0.5) / 5.0f;
        s += ",\n    { \"name\": \"Emitter" + std::to_string(i) +
             "\", \"position\": " + pair({x, y}) +
             ", \"components\": [ { \"type\": \"ParticleSystem\", \"rate\": 40, \"lifetime\": 1.5, "
             "\"speed\": 1.5, "
             "\"gravity\": 0.5 } ] }";
    }
    s += "\n  ]\n}\n";
    return s;
}

}  // namespace vlbench
