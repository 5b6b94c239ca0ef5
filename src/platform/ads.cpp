/*
 * Records each advert request and, in house mode, answers it with a card built from a template.
 * openCard puts a card up and dropCard takes it down; in between, heldFrame advances the clock,
 * reads the close keys and updates the countdown. A rewarded callback waits in pending_ until
 * beginFrame finds pendingFrame_ has passed and calls complete(). Closing early, losing the card
 * or leaving the scene empties pending_, and the callback is then dropped.
 */
#include "platform/ads.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/ui.hpp"

namespace vl {

void AdsCard::describe(Fields<AdsCard>& f) {
    f.field("interstitialOnly", &AdsCard::interstitialOnly)
        .field("rewardedOnly", &AdsCard::rewardedOnly)
        .field("closeButton", &AdsCard::closeButton)
        .field("countdown", &AdsCard::countdown)
        .field("progress", &AdsCard::progress)
        .field("tips", &AdsCard::tips)
        .op("close", &AdsCard::close);
}
VL_REGISTER(AdsCard)

void AdsCard::close() {
    // Going through the service makes the button obey the same close delay and loss of reward as
    // the keys.
    if (Ads* ads = engine().subsystem<Ads>()) ads->closeCard();
}

Ads::Ads(Engine& engine) : engine_(engine) {}

Ads::~Ads() = default;

AdsMode Ads::mode() const {
    const std::string fallback = engine_.headless() ? "instant" : "house";
    const std::string m = engine_.setting("ads", fallback);
    if (m == "off") return AdsMode::Off;
    if (m == "instant") return AdsMode::Instant;
    if (m == "house") return AdsMode::House;
    // mode() is read again at each request, so warned_ keeps a bad setting from logging every
    // time.
    if (!warned_) {
        warned_ = true;
        engine_.log.warn("Ads: unknown ads mode \"" + m + "\" (off, instant, house); using " +
                         fallback);
    }
    return fallback == "instant" ? AdsMode::Instant : AdsMode::House;
}

bool Ads::showInterstitial(const std::string& placement) {
    Request r{"interstitial", placement, engine_.time.frameCount(), engine_.time.unscaledTime(),
              false,          false};
    // An index stays valid when later requests make the vector reallocate; a reference would not.
    const std::size_t index = requests_.size();
    requests_.push_back(std::move(r));
    // openCard comes last, so no card is built when the mode, a card already up or the gap forbids
    // it, and a failed build leaves the gap alone. After a card at clock 100 the next can show
    // from 160.
    if (mode() == AdsMode::House && card_ == Card::None &&
        now() - lastInterstitial_ >= kInterstitialGap && openCard(Card::Interstitial)) {
        lastBefore_ = lastInterstitial_;
        lastInterstitial_ = now();
        cardRequest_ = index;
        requests_[index].shown = true;
    }
    return requests_[index].shown;
}

Ads::Rewarded Ads::showRewardedVideo(std::function<void()> onCompleted) {
    Request r{"rewarded", {}, engine_.time.frameCount(), engine_.time.unscaledTime(), false, false};
    const std::size_t index = requests_.size();
    requests_.push_back(std::move(r));
    if (pending_)
        return Rewarded::Busy;  // one video at a time: the running one keeps its completion
    const AdsMode m = mode();
    if (m == AdsMode::Off) return Rewarded::Unavailable;
    if (m == AdsMode::House) {
        if (card_ != Card::None) dropCard();  // the video replaces an interstitial
        if (!openCard(Card::Rewarded)) return Rewarded::Unavailable;  // the service failed to load
        cardRequest_ = index;
        requests_[index].shown = true;
    }
    pending_ = std::move(onCompleted);
    // A non-empty pending_ also marks a video as running. An empty callback is replaced by one
    // that does nothing, so that the request still completes and a second one still gets Busy.
    if (!pending_) pending_ = [] {};
    pendingRequest_ = index;
    // Instant: completes at the start of the next frame.
    pendingFrame_ = m == AdsMode::Instant ? engine_.time.frameCount() : -1;
    return Rewarded::Started;
}

bool Ads::cardClosable() const {
    if (card_ == Card::Rewarded) return true;
    if (card_ == Card::Interstitial) return now() - cardOpened_ >= kCloseDelay;
    return false;
}

bool Ads::closeCard() {
    if (!cardClosable()) return false;
    if (card_ == Card::Rewarded) {
        // Closed before the end: nothing is granted.
        pending_ = nullptr;
        engine_.log.info("Ads: rewarded video closed early");
    }
    dropCard();
    return true;
}

double Ads::rewardedLeft() const {
    if (card_ != Card::Rewarded) return 0;
    return std::max(0.0, kRewardedLength - (now() - cardOpened_));
}

void Ads::complete() {
    // pending_ is emptied before the call, so the callback can itself request another video
    // without getting Busy.
    std::function<void()> fn = std::move(pending_);
    pending_ = nullptr;
    pendingFrame_ = -1;
    if (pendingRequest_ < requests_.size()) requests_[pendingRequest_].completed = true;
    if (!fn) return;
    try {
        fn();
    } catch (const std::exception& e) {
        engine_.log.error(std::string("Ads: rewarded completion failed: ") + e.what());
    }
}

void Ads::beginFrame(Engine& e) {
    clock_ += e.time.unscaledDeltaTime();
    // The comparison is strict: an instant request made in frame 10 completes at the start of
    // frame 11, not within the frame that asked.
    if (pending_ && pendingFrame_ >= 0 && e.time.frameCount() > pendingFrame_) complete();
}

void Ads::heldFrame(Engine& e, double dt) {
    clock_ += dt;
    // A count above 0 tells sceneUnloading that the card has been up for a held frame.
    ++cardFrames_;
    // The keys are read before the end of the video is checked, so a press in the very frame the
    // time runs out still counts as closing early.
    if (card_ != Card::None && (e.input.getKeyDown("ESCAPE") || e.input.getKeyDown("AC_BACK") ||
                                e.input.getButtonDown("B")))
        closeCard();
    if (card_ == Card::Rewarded && rewardedLeft() <= 0) {
        // Watched to the end: the scene runs again and hears of it first thing.
        dropCard();
        // pending_ outlives the card here; until beginFrame delivers it, another rewarded request
        // gets Busy.
        pendingFrame_ = e.time.frameCount();
        return;
    }
    updateCard();
}

void Ads::lateFrame(Engine&) { updateCard(); }

void Ads::updateCard() {
    if (card_ == Card::None) return;
    // card_ would go on holding the scene after its entity was gone, so the card is dropped here
    // and an unfinished video's callback with it.
    if (!cardRoot_ || cardRoot_->pendingDestroy()) {  // removed from outside
        if (card_ == Card::Rewarded) pending_ = nullptr;
        dropCard();
        return;
    }
    AdsCard* parts = cardParts_.get();
    if (!parts) return;
    // Rounds up, so 1.2 seconds left shows 2, and shows nothing at 0. Taking off 1e-9 keeps
    // rounding error just above 2 from showing 3.
    auto setCount = [&](double seconds) {
        if (Entity* t = parts->countdown.get())
            if (Text* txt = t->getComponent<Text>())
                txt->text =
                    seconds > 0 ? std::to_string(static_cast<int>(std::ceil(seconds - 1e-9))) : "";
    };
    if (card_ == Card::Rewarded) {
        // The bar fills as the time runs down: 2 of 5 seconds left gives 0.6.
        const double left = rewardedLeft();
        setCount(left);
        if (Entity* f = parts->progress.get())
            if (Image* img = f->getComponent<Image>())
                img->fillAmount = static_cast<float>(1.0 - left / kRewardedLength);
        if (Entity* c = parts->closeButton.get(); c && !c->activeSelf()) c->setActive(true);
        return;
    }
    const bool closable = cardClosable();
    // For a card opened at clock 10, 11.5 leaves 0.5 and shows 1; from 12 the text is empty and
    // the close button appears.
    setCount(closable ? 0.0 : kCloseDelay - (now() - cardOpened_));
    if (Entity* c = parts->closeButton.get(); c && c->activeSelf() != closable)
        c->setActive(closable);
}

void Ads::sceneUnloading(Engine&) {
    // A card belongs to the scene it was asked for in.
    if (card_ != Card::None) {
        if (cardFrames_ == 0 && cardRequest_ < requests_.size()) {
            // Taken away in the frame it was asked for: nobody saw it.
            requests_[cardRequest_].shown = false;
            // Putting the earlier start back means the unseen card does not make the next
            // interstitial wait out the gap.
            if (card_ == Card::Interstitial) lastInterstitial_ = lastBefore_;
        }
        if (card_ == Card::Rewarded) pending_ = nullptr;
        dropCard();
    }
    // A completion already due but not yet delivered is dropped too, so it does not run in the
    // next scene.
    if (pending_ && pendingFrame_ >= 0) pending_ = nullptr;
}

void Ads::dumpState(json& j) const {
    json reqs = json::array();
    for (const auto& r : requests_)
        reqs.push_back({{"kind", r.kind},
                        {"placement", r.placement},
                        {"frame", r.frame},
                        {"time", r.time},
                        {"shown", r.shown},
                        {"completed", r.completed}});
    const char* card = card_ == Card::None           ? "none"
                       : card_ == Card::Interstitial ? "interstitial"
                                                     : "rewarded";
    j["ads"] = {{"mode", modeName(mode())}, {"card", card}, {"requests", std::move(reqs)}};
}

bool Ads::openCard(Card kind) {
    const char* name = kCardTemplate;
    Entity* root = engine_.instantiate(TemplateRef{name});
    AdsCard* parts = root ? root->getComponent<AdsCard>() : nullptr;
    if (!parts || !root->getComponent<Canvas>()) {
        engine_.log.error(std::string("Ads: the card template \"") + name + "\" " +
                          (root ? "needs an AdsCard and a Canvas on its root" : "cannot be built") +
                          "; no card shown");
        // The half-usable entity is removed, and card_ has not been set yet, so the scene is not
        // held.
        if (root) engine_.destroy(root);
        return false;
    }
    setActive(parts->interstitialOnly, kind == Card::Interstitial);
    setActive(parts->rewardedOnly, kind == Card::Rewarded);
    // Each card shows the next tip.
    std::vector<Entity*> tips;
    for (const auto& t : parts->tips)
        if (Entity* e = t.get()) tips.push_back(e);
    if (!tips.empty()) {
        // The counter runs on across cards and wraps: with 3 tips, a count of 4 picks index 1.
        // Empty references were left out above, so they take no turn.
        const std::size_t pick = nextTip_++ % tips.size();
        for (std::size_t i = 0; i < tips.size(); ++i) tips[i]->setActive(i == pick);
    }
    cardRoot_ = root;
    cardParts_ = parts;
    card_ = kind;
    cardOpened_ = now();
    cardFrames_ = 0;
    // Must follow the assignments above, which it reads. It sets the first countdown, 2 or 5, and
    // the close button's state without waiting for the next update.
    updateCard();
    return true;
}

// Leaves pending_ alone: callers that cancel a video clear it themselves, while heldFrame relies
// on it surviving to pay out a watched one.
void Ads::dropCard() {
    if (Entity* r = cardRoot_.get()) r->destroy();
    cardRoot_.reset();
    cardParts_.reset();
    card_ = Card::None;
}

VL_SUBSYSTEM(Ads)

bool requestInterstitial(const std::string& placement) {
    // With no service the answer is false, the same as when no card showed, so callers need no
    // separate check.
    Ads* ads = engine().subsystem<Ads>();
    return ads && ads->showInterstitial(placement);
}

}  // namespace vl
