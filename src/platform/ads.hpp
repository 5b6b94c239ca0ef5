#pragma once
// The advertising service: interstitials for a placement and a rewarded
// video whose completion is reported by a callback on the game thread.
//
// The mode comes from the engine setting "ads" ("house" by default in a
// window, "off" headless):
//  - off: interstitials never show; a rewarded video completes at the start
//    of the next frame.
//  - house: an interstitial shows a full-screen card of the game's own
//    (rate the game) over everything, closable after kCloseDelay seconds,
//    and at most once every kInterstitialGap seconds of play across all
//    placements; a rewarded video shows a kRewardedLength-second countdown
//    card with a progress bar, then closes and completes. Closing it early
//    grants nothing.
// Cards are UI entities on a top canvas, made when shown; the scene keeps
// running underneath and the card takes the pointers. Every request is
// recorded (tests and the state dump).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/engine.hpp"

namespace vl {

enum class AdsMode { Off, House };

class Ads : public Subsystem {
public:
    static constexpr double kCloseDelay = 2.0;
    static constexpr double kInterstitialGap = 60.0;
    static constexpr double kRewardedLength = 5.0;

    explicit Ads(Engine& engine);
    ~Ads() override;

    // The mode in force (read from the setting at each request).
    AdsMode mode() const;
    static const char* modeName(AdsMode m) { return m == AdsMode::Off ? "off" : "house"; }

    // Shows an interstitial for a placement ("main", "show") when the mode
    // and the cap allow. Returns whether a card was shown.
    bool showInterstitial(const std::string& placement);
    // Shows a rewarded video; onCompleted runs on the game thread once it
    // has been watched to the end, never if it is closed early. A request
    // while a video is already running is ignored (returns false).
    bool showRewardedVideo(std::function<void()> onCompleted);

    struct Request {
        std::string kind;       // "interstitial" or "rewarded"
        std::string placement;  // empty for a rewarded video
        std::int64_t frame = 0;
        double time = 0;        // unscaled seconds
        bool shown = false;     // a card was put up (off mode: never)
        bool completed = false; // rewarded: the completion was delivered
    };
    const std::vector<Request>& requests() const { return requests_; }

    // The card on screen, if any.
    enum class Card { None, Interstitial, Rewarded };
    Card card() const { return card_; }
    bool cardClosable() const;
    // The close control: closes the card when allowed (an interstitial only
    // after kCloseDelay; a rewarded video at any time, granting nothing).
    // Returns whether it closed.
    bool closeCard();
    // Seconds of the rewarded video left (0 without one).
    double rewardedLeft() const;
    // The card's root entity (tests).
    Entity* cardEntity() const { return cardRoot_.get(); }

    // Subsystem
    void beginFrame(Engine&) override;
    void lateFrame(Engine&) override;
    void sceneUnloading(Engine&) override;
    void dumpState(json&) const override;

private:
    void openCard(Card kind);
    void dropCard();
    void complete();
    double now() const;

    Engine& engine_;
    mutable bool warned_ = false;
    std::vector<Request> requests_;
    Card card_ = Card::None;
    double cardOpened_ = 0;
    double lastInterstitial_ = -1e300;
    std::function<void()> pending_;  // rewarded completion waiting
    std::int64_t pendingFrame_ = -1; // off mode: due in a frame after this
    std::size_t pendingRequest_ = 0;
    Ref<Entity> cardRoot_;
    Ref<Entity> closeButton_;
    Ref<Entity> countdownText_;
    Ref<Entity> progressFill_;
};

// The close control of a card (engine side).
class AdsCardControl : public Component {
    VL_COMPONENT(AdsCardControl)
public:
    void close();
};

}  // namespace vl
