#pragma once
// Game time. The engine advances it once per frame.
//
// - A frame's unscaled delta is clamped to kMaxDelta, so a stall (a debugger,
//   a window drag, a phone coming back from the background) never produces a
//   huge step.
// - delta = unscaled delta * timeScale; `time` is the sum of scaled deltas.
// - Physics ticks at the fixed step kFixedStep (1/60 s) from an accumulator of
//   scaled time, so a frame runs zero or more ticks.
#include <cstdint>

namespace vl {

class Time {
public:
    static constexpr double kFixedStep = 1.0 / 60.0;
    static constexpr double kMaxDelta = 0.1;

    // Inside a physics tick this reads the fixed step, as callers expect.
    float deltaTime() const { return static_cast<float>(inFixed_ ? kFixedStep : delta_); }
    float unscaledDeltaTime() const { return static_cast<float>(unscaledDelta_); }
    float fixedDeltaTime() const { return static_cast<float>(kFixedStep); }
    double time() const { return time_; }
    double unscaledTime() const { return unscaledTime_; }
    float timeScale() const { return timeScale_; }
    void setTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
    std::int64_t frameCount() const { return frame_; }
    int targetFrameRate() const { return targetFrameRate_; }
    void setTargetFrameRate(int fps) { targetFrameRate_ = fps; }
    // True while FixedUpdate runs (deltaTime then reads the fixed step).
    bool inFixedStep() const { return inFixed_; }

    // Engine side.
    void beginFrame(double unscaledDt) {
        if (unscaledDt < 0) unscaledDt = 0;
        if (unscaledDt > kMaxDelta) unscaledDt = kMaxDelta;
        unscaledDelta_ = unscaledDt;
        delta_ = unscaledDt * timeScale_;
        time_ += delta_;
        unscaledTime_ += unscaledDt;
        ++frame_;
    }
    void setInFixed(bool v) { inFixed_ = v; }
    double frameDelta() const { return delta_; }

private:
    double delta_ = 0, unscaledDelta_ = 0, time_ = 0, unscaledTime_ = 0;
    float timeScale_ = 1.0f;
    std::int64_t frame_ = 0;
    int targetFrameRate_ = -1;
    bool inFixed_ = false;
};

}  // namespace vl
