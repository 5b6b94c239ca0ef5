#pragma once
// The one seedable random source. Everything random in a run draws from it,
// so a seed makes a run repeatable.
#include <cstdint>
#include <random>

namespace vl {

class Random {
public:
    explicit Random(std::uint64_t seed = 1) : gen_(seed) {}
    void seed(std::uint64_t s) { gen_.seed(s); }
    // Uniform float in [lo, hi].
    float range(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen_); }
    // Uniform int in [lo, hi) (hi exclusive, like an index range).
    int rangeInt(int lo, int hi) {
        if (hi <= lo) return lo;
        return std::uniform_int_distribution<int>(lo, hi - 1)(gen_);
    }
    float value() { return range(0.0f, 1.0f); }
    std::mt19937_64& generator() { return gen_; }

private:
    std::mt19937_64 gen_;
};

}  // namespace vl
