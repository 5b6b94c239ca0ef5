#pragma once
// The advertising service: interstitials for a placement and a rewarded
// video whose completion is reported by a callback on the game thread.
//
// The mode comes from the engine setting "ads" ("house" by default in a
// window, "instant" headless):
//  - off: no adverts at all: interstitials never show and a rewarded video
//    cannot be shown (the request answers Unavailable; the game offers its
//    own way on).
//  - instant: a stand-in for replays and tests: interstitials never show; a
//    rewarded video counts as watched at the start of the next frame.
//  - house: the game's own full-screen cards, built from the template
//    kCardTemplate (an AdsCard on its root names the parts). An interstitial shows at most once
//    every kInterstitialGap seconds across all placements, and its close control appears after a
//    kCloseDelay-second countdown; a rewarded video runs a kRewardedLength-second countdown with a
//    progress bar, then closes and completes at the start of the next frame. Closing it early
//    grants nothing. Each card shows the next of its template's tips.
// A card takes over like a real advert: while it is up the scene is held
// (Engine::step: no frames, no time; held keys and pointers are let go) and
// only the card runs, on the service's own clock. A card belongs to the
// scene it was asked for in: a scene switch takes it away, and one taken
// away before it was ever on screen counts as not shown (nor against the
// gap). Every request is recorded (tests and the state dump).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/engine.hpp"

namespace vl {

enum class AdsMode { Off, Instant, House };

// The root of a house card (template data).
class AdsCard : public Component {
    VL_COMPONENT(AdsCard)
public:
    Ref<Entity> interstitialOnly;   // active on an interstitial only
    Ref<Entity> rewardedOnly;       // active on a rewarded video only
    Ref<Entity> closeButton;        // active once the card may close
    Ref<Entity> countdown;          // a Text: seconds until it may close, or of the video left
    Ref<Entity> progress;           // an Image filled as the video plays (rewarded)
    std::vector<Ref<Entity>> tips;  // one shown per card, in turn
    // The close control's operation.
    void close();
};

class Ads : public Subsystem {
public:
    static constexpr double kCloseDelay = 2.0;
    static constexpr double kInterstitialGap = 60.0;
    static constexpr double kRewardedLength = 5.0;
    static constexpr const char* kCardTemplate = "prefab_AdsCard";

    explicit Ads(Engine& engine);
    ~Ads() override;

    // The mode in force (read from the setting at each request).
    AdsMode mode() const;
    static const char* modeName(AdsMode m) {
        return m == AdsMode::Off ? "off" : m == AdsMode::Instant ? "instant" : "house";
    }

    // Shows an interstitial for a placement ("main", "show") when the mode
    // and the cap allow. Returns whether a card was shown.
    bool showInterstitial(const std::string& placement);
    // Shows a rewarded video; onCompleted runs on the game thread once it
    // has been watched to the end, never if it is closed early. A request
    // while a video is already running is ignored (Busy); one that no video
    // can answer (ads off, a card that cannot be built) is Unavailable, and
    // onCompleted never runs.
    enum class Rewarded { Started, Busy, Unavailable };
    Rewarded showRewardedVideo(std::function<void()> onCompleted);

    struct Request {
        std::string kind;       // "interstitial" or "rewarded"
        std::string placement;  // empty for a rewarded video
        std::int64_t frame = 0;
        double time = 0;         // unscaled seconds of the scene's clock
        bool shown = false;      // a card was put up (off mode: never)
        bool completed = false;  // rewarded: the completion was delivered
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
    bool holdsScene() const override { return card_ != Card::None; }
    void heldFrame(Engine&, double dt) override;
    void lateFrame(Engine&) override;
    void sceneUnloading(Engine&) override;
    void dumpState(json&) const override;

private:
    bool openCard(Card kind);
    void dropCard();
    void updateCard();
    void complete();
    // The service's clock: unscaled seconds of play and of cards on screen.
    double now() const { return clock_; }

    Engine& engine_;
    mutable bool warned_ = false;
    std::vector<Request> requests_;
    Card card_ = Card::None;
    double clock_ = 0;
    double cardOpened_ = 0;
    int cardFrames_ = 0;  // held frames the card has been up for
    std::size_t cardRequest_ = 0;
    double lastInterstitial_ = -1e300;
    double lastBefore_ = -1e300;  // the gap's start before this card
    std::size_t nextTip_ = 0;
    std::function<void()> pending_;   // rewarded completion waiting
    std::int64_t pendingFrame_ = -1;  // due at the start of a frame after this one
    std::size_t pendingRequest_ = 0;
    Ref<Entity> cardRoot_;
    Ref<AdsCard> cardParts_;
};

// The running engine's advertising service, if it has one, asked for an
// interstitial at a placement; false when no card showed or there is no service.
bool requestInterstitial(const std::string& placement);

}  // namespace vl
