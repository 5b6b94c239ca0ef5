#include "platform/ads.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/ui.hpp"

namespace vl {

void AdsCardControl::describe(Fields<AdsCardControl>& f) { f.op("close", &AdsCardControl::close); }
VL_REGISTER(AdsCardControl)

void AdsCardControl::close() {
    if (Ads* ads = engine().subsystem<Ads>()) ads->closeCard();
}

Ads::Ads(Engine& engine) : engine_(engine) {}

Ads::~Ads() = default;

AdsMode Ads::mode() const {
    const std::string fallback = engine_.headless() ? "off" : "house";
    const std::string m = engine_.setting("ads", fallback);
    if (m == "off") return AdsMode::Off;
    if (m == "house") return AdsMode::House;
    if (!warned_) {
        warned_ = true;
        engine_.log.warn("Ads: unknown ads mode \"" + m + "\" (off, house); using " + fallback);
    }
    return fallback == "off" ? AdsMode::Off : AdsMode::House;
}

double Ads::now() const { return engine_.time.unscaledTime(); }

bool Ads::showInterstitial(const std::string& placement) {
    Request r{"interstitial", placement, engine_.time.frameCount(), now(), false, false};
    if (mode() == AdsMode::House && card_ == Card::None && now() - lastInterstitial_ >= kInterstitialGap) {
        lastInterstitial_ = now();
        openCard(Card::Interstitial);
        r.shown = true;
    }
    requests_.push_back(std::move(r));
    return requests_.back().shown;
}

bool Ads::showRewardedVideo(std::function<void()> onCompleted) {
    Request r{"rewarded", {}, engine_.time.frameCount(), now(), false, false};
    if (pending_) {
        // One video at a time: the running one keeps its completion.
        requests_.push_back(std::move(r));
        return false;
    }
    pending_ = std::move(onCompleted);
    if (!pending_) pending_ = [] {};
    pendingRequest_ = requests_.size();
    if (mode() == AdsMode::Off) {
        pendingFrame_ = engine_.time.frameCount();
    } else {
        pendingFrame_ = -1;
        if (card_ != Card::None) dropCard();  // the video replaces an interstitial
        openCard(Card::Rewarded);
        r.shown = true;
    }
    requests_.push_back(std::move(r));
    return true;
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
    if (pending_ && pendingFrame_ >= 0 && e.time.frameCount() > pendingFrame_) complete();
    if (card_ != Card::None && (e.input.getKeyDown("ESCAPE") || e.input.getKeyDown("AC_BACK"))) closeCard();
}

void Ads::lateFrame(Engine&) {
    if (card_ == Card::None) return;
    if (!cardRoot_) {  // removed from outside
        if (card_ == Card::Rewarded) pending_ = nullptr;
        card_ = Card::None;
        return;
    }
    if (card_ == Card::Rewarded) {
        const double left = rewardedLeft();
        if (Entity* t = countdownText_.get())
            if (Text* txt = t->getComponent<Text>()) txt->text = std::to_string(static_cast<int>(std::ceil(left)));
        if (Entity* f = progressFill_.get())
            if (Image* img = f->getComponent<Image>())
                img->fillAmount = static_cast<float>(1.0 - left / kRewardedLength);
        if (left <= 0) {
            dropCard();
            complete();
        }
        return;
    }
    const bool closable = cardClosable();
    if (Entity* c = closeButton_.get()) {
        if (Button* b = c->getComponent<Button>()) b->interactable = closable;
        if (Image* img = c->getComponent<Image>()) img->color.a = closable ? 1.0f : 0.35f;
    }
    if (Entity* t = countdownText_.get())
        if (Text* txt = t->getComponent<Text>())
            txt->text = closable ? "" : std::to_string(static_cast<int>(std::ceil(kCloseDelay - (now() - cardOpened_))));
}

void Ads::sceneUnloading(Engine&) {
    // An interstitial stays up across the switch (its entity survives loads);
    // a rewarded video belongs to the level it was asked for in.
    if (card_ == Card::Rewarded) {
        pending_ = nullptr;
        dropCard();
    }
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
    const char* card = card_ == Card::None ? "none" : card_ == Card::Interstitial ? "interstitial" : "rewarded";
    j["ads"] = {{"mode", modeName(mode())}, {"card", card}, {"requests", std::move(reqs)}};
}

namespace {

Entity* uiNode(Engine& e, const std::string& name, Entity* parent, vec2 anchorMin, vec2 anchorMax, vec2 pos,
               vec2 size) {
    Entity* n = e.createEntity(name, parent);
    auto* r = n->addComponent<UIRect>();
    r->anchorMin = anchorMin;
    r->anchorMax = anchorMax;
    r->anchoredPosition = pos;
    r->sizeDelta = size;
    return n;
}

Text* addText(Entity* n, const std::string& s, float size, Color c, bool bold = false) {
    auto* t = n->addComponent<Text>();
    t->text = s;
    t->fontSize = size;
    t->color = c;
    t->bold = bold;
    return t;
}

}  // namespace

void Ads::openCard(Card kind) {
    Engine& e = engine_;
    const vec2 mid{0.5f, 0.5f};
    const Color gold{1.0f, 0.86f, 0.55f, 1};
    const Color pale{0.84f, 0.80f, 0.95f, 1};

    Entity* root = e.createEntity("AdsCard");
    root->dontDestroyOnLoad();
    auto* canvas = root->addComponent<Canvas>();
    canvas->sortOrder = 10000;  // over everything
    auto* rr = root->addComponent<UIRect>();
    rr->anchorMin = {0, 0};
    rr->anchorMax = {1, 1};
    rr->sizeDelta = {0, 0};
    auto* shade = root->addComponent<Image>();
    shade->color = Color{0.02f, 0.01f, 0.05f, 0.9f};  // takes every pointer

    Entity* panel = uiNode(e, "Panel", root, mid, mid, {0, 40}, {920, 1320});
    panel->addComponent<Image>()->sprite = kind == Card::Rewarded ? "ads_card_video" : "ads_card_rate";

    if (kind == Card::Interstitial) {
        addText(uiNode(e, "Title", panel, mid, mid, {0, 360}, {820, 120}), "喜欢 Vorlanth 吗？", 72, gold, true);
        addText(uiNode(e, "Body", panel, mid, mid, {0, -330}, {780, 220}),
                "给灵魂一颗星——去商店为我们评分吧！", 46, pale);
    } else {
        addText(uiNode(e, "Title", panel, mid, mid, {0, 360}, {820, 120}), "观看视频，复活灵魂", 68, gold, true);
        Entity* bar = uiNode(e, "Bar", panel, mid, mid, {0, -360}, {700, 44});
        bar->addComponent<Image>()->color = Color{0.16f, 0.12f, 0.26f, 1};
        Entity* fill = uiNode(e, "Fill", bar, {0, 0}, {1, 1}, {0, 0}, {0, 0});
        auto* fi = fill->addComponent<Image>();
        fi->color = Color{0.55f, 0.95f, 1.0f, 1};
        fi->fillAmount = 0;
        fi->raycastTarget = false;
        progressFill_ = fill;
    }
    Entity* count = uiNode(e, "Countdown", panel, mid, mid, {0, kind == Card::Rewarded ? -250.0f : -520.0f},
                           {300, 100});
    addText(count, "", 64, pale, true);
    countdownText_ = count;

    Entity* close = uiNode(e, "Close", panel, {1, 1}, {1, 1}, {-70, -70}, {110, 110});
    auto* ci = close->addComponent<Image>();
    ci->sprite = "ads_close";
    auto* btn = close->addComponent<Button>();
    close->addComponent<AdsCardControl>();
    OpBinding b;
    b.target = close;
    b.component = "AdsCardControl";
    b.op = "close";
    btn->onClick.push_back(b);
    closeButton_ = close;

    cardRoot_ = root;
    card_ = kind;
    cardOpened_ = now();
}

void Ads::dropCard() {
    if (Entity* r = cardRoot_.get()) r->destroy();
    cardRoot_.reset();
    closeButton_.reset();
    countdownText_.reset();
    progressFill_.reset();
    card_ = Card::None;
}

VL_SUBSYSTEM(Ads, 600)

}  // namespace vl
