/*
 * Lays out canvases on the screen, finds the widget under a point and turns pointer events into
 * presses, drags and clicks. Widgets register themselves on Awake; layout then brings sliders and
 * scroll views up to date and writes each UIRect's screen rect, which hit testing reads, so
 * pointer downs and ups lay out again before they test. A down records the widgets it landed on as
 * weak references in a Pointer, and moves and the up go to those same widgets. The script calls
 * tap, hold and release send made-up pointers along the same path.
 */
#include "platform/ui.hpp"

#include <algorithm>
#include <cmath>

namespace vl {

// ---- Field lists ----

void Canvas::describe(Fields<Canvas>& f) {
    f.field("referenceResolution", &Canvas::referenceResolution)
        .field("match", &Canvas::match)
        .field("sortOrder", &Canvas::sortOrder);
}
VL_REGISTER(Canvas)

void UIRect::describe(Fields<UIRect>& f) {
    f.field("anchorMin", &UIRect::anchorMin)
        .field("anchorMax", &UIRect::anchorMax)
        .field("pivot", &UIRect::pivot)
        .field("anchoredPosition", &UIRect::anchoredPosition)
        .field("sizeDelta", &UIRect::sizeDelta)
        .field("rect", &UIRect::rect_, Private);
}
VL_REGISTER(UIRect)

void Image::describe(Fields<Image>& f) {
    f.field("sprite", &Image::sprite)
        .field("color", &Image::color)
        .field("raycastTarget", &Image::raycastTarget)
        .field("fillAmount", &Image::fillAmount)
        .field("preserveAspect", &Image::preserveAspect);
}
VL_REGISTER(Image)

void Text::describe(Fields<Text>& f) {
    f.field("text", &Text::text)
        .field("textId", &Text::textId)
        .field("fontSize", &Text::fontSize)
        .field("color", &Text::color)
        .field("alignment", &Text::alignment)
        .field("lineSpacing", &Text::lineSpacing)
        .field("wrap", &Text::wrap)
        .field("bold", &Text::bold);
}
VL_REGISTER(Text)

void Button::describe(Fields<Button>& f) {
    f.field("interactable", &Button::interactable)
        .field("onClick", &Button::onClick)
        .field("pressedTint", &Button::pressedTint)
        .field("disabledTint", &Button::disabledTint)
        .field("navigable", &Button::navigable)
        .field("cancel", &Button::cancel)
        .field("focusFirst", &Button::focusFirst)
        .field("pressed", &Button::pressed_, Private)
        .op("press", &Button::press);
}
VL_REGISTER(Button)

void Slider::describe(Fields<Slider>& f) {
    f.field("value", &Slider::value)
        .field("fill", &Slider::fill)
        .field("interactable", &Slider::interactable);
}
VL_REGISTER(Slider)

void ScrollView::describe(Fields<ScrollView>& f) {
    f.field("content", &ScrollView::content)
        .field("horizontalNormalizedPosition", &ScrollView::horizontalNormalizedPosition)
        .field("horizontal", &ScrollView::horizontal)
        .field("range", &ScrollView::range_, Private);
}
VL_REGISTER(ScrollView)

void TouchPanel::describe(Fields<TouchPanel>& f) {
    f.field("onPointerDown", &TouchPanel::onPointerDown)
        .field("onPointerUp", &TouchPanel::onPointerUp)
        .field("pointers", &TouchPanel::pointers_, Private);
}
VL_REGISTER(TouchPanel)

VL_SUBSYSTEM(UI)

namespace {

// Bindings are copied first: a call may change or destroy the widget.
void fire(Engine& e, std::vector<OpBinding> calls) {  // NOLINT(performance-unnecessary-value-param)
    for (const auto& b : calls) b.invoke(e);
}

// Looks at the component's own enabled flag; whether the entity is active is for the caller to
// check.
template <class T>
T* enabledComponent(const Entity& e) {
    T* c = e.getComponent<T>();
    return c && c->enabled() ? c : nullptr;
}

// An Image is not a handler: it can stop a pointer, but the press then goes to a handler further
// up. A button that is not interactable still counts, so it swallows the press instead of passing
// it to its parents.
bool isHandler(const Entity& e) {
    return enabledComponent<Button>(e) || enabledComponent<TouchPanel>(e) ||
           enabledComponent<Slider>(e) || enabledComponent<ScrollView>(e);
}

// An entity is within itself, and a null inner gives false, so the result of a missed hit can be
// passed straight in.
bool within(const Entity* inner, const Entity* outer) {
    for (const Entity* p = inner; p; p = p->parent())
        if (p == outer) return true;
    return false;
}

Rect intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    // Rects that do not meet give a zero size instead of a negative one: spans 0..10 and 20..30
    // give x0 = 20, x1 = 10 and width 0.
    return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// A node's coordinate frame in canvas units (y up): canvas point =
// origin + scale * local point; `local` is its own rect in that frame.
struct Frame {
    vec2 origin{0, 0};
    vec2 scale{1, 1};
    vec2 min{0, 0}, max{0, 0};
};

struct CanvasSpace {
    float s;       // screen pixels per canvas unit
    float left;    // screen x of the canvas's left edge
    float bottom;  // screen y of the canvas's bottom edge
    // Canvas y runs up and screen y runs down, so the higher edge becomes the top: with bottom
    // 1080 and s 2, canvas y 10..30 becomes 1020..1060. The min and max keep sizes positive when a
    // negative scale mirrors the frame.
    Rect toScreen(const Frame& f) const {
        const vec2 a = f.origin + f.scale * f.min;
        const vec2 b = f.origin + f.scale * f.max;
        const float x0 = left + std::min(a.x, b.x) * s, x1 = left + std::max(a.x, b.x) * s;
        const float yTop = bottom - std::max(a.y, b.y) * s,
                    yBottom = bottom - std::min(a.y, b.y) * s;
        return Rect{x0, yTop, x1 - x0, yBottom - yTop};
    }
};

// Where a UIRect sits in its parent's frame: its pivot point, its own
// scale and its rect around the pivot (before that scale).
struct Placement {
    vec2 at, scale, min, max;
    Frame frame(const Frame& p) const {
        return Frame{p.origin + p.scale * at, p.scale * scale, min, max};
    }
};

// Anchors are fractions of the parent's rect and sizeDelta is added to the span between them. In a
// parent 0..100 with anchors 0 and 1, pivot 0.5 and sizeDelta -20, the size is 80, the pivot sits
// at 50 and the rect covers 10..90. Rotation is not taken into account.
Placement place(const UIRect& r, const Entity& e, const Frame& p) {
    const vec2 span = p.max - p.min;
    const vec2 a0 = p.min + r.anchorMin * span;
    const vec2 a1 = p.min + r.anchorMax * span;
    const vec2 size = (a1 - a0) + r.sizeDelta;
    const vec3 lp = e.localPosition();
    const vec3 ls = e.localScale();
    Placement pl;
    // The local position comes on top of the anchored one, so a tween or shake of it moves the
    // widget without touching its layout fields.
    pl.at = a0 + r.pivot * (a1 - a0) + r.anchoredPosition + vec2(lp.x, lp.y);
    pl.scale = vec2(ls.x, ls.y);
    pl.min = -r.pivot * size;
    pl.max = (vec2(1, 1) - r.pivot) * size;
    return pl;
}

}  // namespace

// One canvas laid out, its UIRects' screen rects and its scroll views' ranges set.
struct UI::LayoutPass {
    CanvasSpace space;
    const std::vector<std::pair<const Entity*, ScrollView*>>& contents;

    // Parents come before children, since a child is placed in its parent's frame. An entity
    // without a UIRect passes the parent's frame on unchanged, and inactive entities are laid out
    // as well.
    void node(Entity& e, const Frame& parent) {
        Frame f = parent;
        if (UIRect* r = e.getComponent<UIRect>()) {
            for (const auto& [content, view] : contents)
                if (content == &e) {
                    // Must come before place, which reads the anchored position set here.
                    scroll(*view, *r, e, parent);
                    break;
                }
            f = place(*r, e, parent).frame(parent);
            r->rect_ = space.toScreen(f);
        }
        for (const auto& ch : e.children()) node(*ch, f);
    }

    // Scroll content: its left edge on the view's left at 0, its right edge
    // on the view's right at 1 (the view being the content's parent rect).
    void scroll(ScrollView& view, UIRect& r, const Entity& e, const Frame& parent) {
        // Cleared first, so the left edge is measured without the scroll offset of the previous
        // layout.
        r.anchoredPosition.x = 0;
        const Placement pl = place(r, e, parent);
        const float x0 = pl.min.x * pl.scale.x, x1 = pl.max.x * pl.scale.x;
        const float width = std::abs(x1 - x0);
        const float left = pl.at.x + std::min(x0, x1);
        const float range = std::max(0.0f, width - (parent.max.x - parent.min.x));
        // With a view 0..200 and content 500 wide starting at 0, range is 300 and a position of
        // 0.5 shifts it by -150. Content narrower than the view has range 0 and stays at the left.
        r.anchoredPosition.x = parent.min.x - view.horizontalNormalizedPosition * range - left;
        // Kept in screen pixels, because drags are measured in pixels.
        view.range_ = range * std::abs(parent.scale.x) * space.s;
    }
};

// ---- Components ----

float Canvas::scaleFactor(vec2 screen) const {
    // Guards the divisions and logarithms below against empty sizes.
    if (screen.x <= 0 || screen.y <= 0 || referenceResolution.x <= 0 || referenceResolution.y <= 0)
        return 1.0f;
    // Blends the ratios as logarithms so that opposite changes cancel: twice the width and half
    // the height at match 0.5 give 1 and -1, which average to 0, a scale of 1. Match 0 follows the
    // width alone, 1 the height alone.
    const float lw = std::log2(screen.x / referenceResolution.x);
    const float lh = std::log2(screen.y / referenceResolution.y);
    const float m = std::isfinite(match) ? std::clamp(match, 0.0f, 1.0f) : 0.5f;
    return std::exp2(lw + (lh - lw) * m);
}

Rect UIRect::screenRect() const { return rect_; }

void Button::press() {
    if (!interactable || !isActiveAndEnabled()) return;
    fire(engine(), onClick);
}

Color Button::tint() const {
    if (!interactable) return disabledTint;
    return pressed_ ? pressedTint : Color{};
}

void Slider::sync() {
    // NaN is replaced before the clamp, which would let it through.
    value = std::clamp(std::isfinite(value) ? value : 0.0f, 0.0f, 1.0f);
    // The fill is drawn by its anchor: a value of 0.25 puts its right edge a quarter of the way
    // across its parent, give or take its own offsets, at the next layout.
    if (Entity* f = fill.get())
        if (UIRect* r = f->getComponent<UIRect>()) r->anchorMax.x = value;
}

void Slider::LateUpdate() { sync(); }

void Canvas::Awake() {
    if (UI* ui = engine().subsystem<UI>()) ui->add(*this);
}

void Slider::Awake() {
    if (UI* ui = engine().subsystem<UI>()) ui->add(*this);
}

void ScrollView::Awake() {
    if (UI* ui = engine().subsystem<UI>()) ui->add(*this);
}

void ScrollView::LateUpdate() {
    float& p = horizontalNormalizedPosition;
    p = std::clamp(std::isfinite(p) ? p : 0.0f, 0.0f, 1.0f);
}

// ---- The subsystem ----

UI::UI(Engine& engine) : engine_(engine) {}

namespace {

template <class T>
void addOnce(std::vector<Ref<T>>& list, T& c) {
    for (const auto& r : list)
        if (r.get() == &c) return;
    list.emplace_back(&c);
}

template <class T>
void pruneDead(std::vector<Ref<T>>& list) {
    std::erase_if(list, [](const Ref<T>& r) { return !r || r->destroyed(); });
}

std::size_t depth(const Entity* e) {
    std::size_t d = 0;
    for (; e->parent(); e = e->parent()) ++d;
    return d;
}

// An entity that is not in the list gets the list's size and so sorts last.
template <class List>
std::size_t indexIn(const List& list, const Entity* e) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == e) return i;
    return list.size();
}

// Whether a comes before b depth first, parents before children, earlier
// siblings first (the order a search of the scene finds them in).
bool hierarchyBefore(const Engine& engine, const Entity* a, const Entity* b) {
    if (a == b) return false;
    std::size_t da = depth(a), db = depth(b);
    // Noted before the walk up, which makes both depths equal.
    const bool aDeeper = da > db;
    for (; da > db; --da) a = a->parent();
    for (; db > da; --db) b = b->parent();
    if (a == b) return !aDeeper;  // one holds the other: the parent first
    // Climbs until the two are siblings. Two roots share a null parent, so the loop ends there as
    // well and the scene's root order decides.
    while (a->parent() != b->parent()) {
        a = a->parent();
        b = b->parent();
    }
    const Entity* p = a->parent();
    if (p) return indexIn(p->children(), a) < indexIn(p->children(), b);
    return indexIn(engine.roots(), a) < indexIn(engine.roots(), b);
}

}  // namespace

void UI::add(Canvas& c) { addOnce(allCanvases_, c); }
void UI::add(Slider& s) { addOnce(sliders_, s); }
void UI::add(ScrollView& s) { addOnce(scrollViews_, s); }

std::vector<Canvas*> UI::canvases() const {
    std::vector<Canvas*> out;
    canvases(out);
    return out;
}

void UI::canvases(std::vector<Canvas*>& out) const {
    out.clear();
    for (const auto& ref : allCanvases_) {
        Canvas* c = ref.get();
        if (!c || c->destroyed() || !c->enabled() || !c->entity().activeInHierarchy()) continue;
        // A canvas inside another one is laid out as a plain child.
        bool nested = false;
        // The outer canvas counts even while it is disabled; only a destroyed one is passed over.
        for (const auto& other : allCanvases_) {
            const Canvas* o = other.get();
            if (o && o != c && !o->destroyed() && &o->entity() != &c->entity() &&
                within(&c->entity(), &o->entity())) {
                nested = true;
                break;
            }
        }
        if (!nested) out.push_back(c);
    }
    // Back to front: a higher sortOrder is drawn later, and hierarchy order settles ties so that
    // the result does not depend on the order of registration.
    std::sort(out.begin(), out.end(), [this](const Canvas* a, const Canvas* b) {
        if (a->sortOrder != b->sortOrder) return a->sortOrder < b->sortOrder;
        return hierarchyBefore(engine_, &a->entity(), &b->entity());
    });
}

// Limits the shape of the area: a screen wider than kWidest gets margins left and right, one
// narrower than kTallest gets them above and below. The offset is floored to a whole pixel, and a
// side that is cut down keeps at least one pixel.
Rect UI::playArea(vec2 screen) {
    const float w = std::max(0.0f, std::isfinite(screen.x) ? screen.x : 0.0f);
    const float h = std::max(0.0f, std::isfinite(screen.y) ? screen.y : 0.0f);
    if (w <= 0 || h <= 0) return Rect{0, 0, w, h};
    if (w > h * kWidest) {
        const float aw = std::max(1.0f, std::round(h * kWidest));
        return Rect{std::floor((w - aw) * 0.5f), 0, aw, h};
    }
    if (w < h * kTallest) {
        const float ah = std::max(1.0f, std::round(w / kTallest));
        return Rect{0, std::floor((h - ah) * 0.5f), w, ah};
    }
    return Rect{0, 0, w, h};
}

void UI::layoutCanvas(Canvas& c) {
    Entity& root = c.entity();
    const Rect area = playArea();
    const float s = c.scaleFactor(vec2(area.w, area.h));
    LayoutPass pass{CanvasSpace{s, area.x, area.y + area.h}, contents_};
    Frame f;
    // The root frame is the play area in canvas units: 1920 pixels at a scale of 2 are 960 units.
    f.max = vec2(area.w / s, area.h / s);
    if (UIRect* r = root.getComponent<UIRect>()) r->rect_ = area;
    for (const auto& ch : root.children()) pass.node(*ch, f);
}

// The order matters: dead references go first because the loops below use the rest unchecked, and
// sliders and scroll positions must be settled before the canvases are placed from them.
void UI::layout() {
    pruneDead(allCanvases_);
    pruneDead(sliders_);
    pruneDead(scrollViews_);
    for (const auto& sl : sliders_) sl->sync();
    contents_.clear();
    for (const auto& ref : scrollViews_) {
        ScrollView* sv = ref.get();
        sv->LateUpdate();
        // Stays 0 unless the content is placed in this pass, and pointerMove does not scroll a
        // view with range 0.
        sv->range_ = 0;
        Entity* content = sv->content.get();
        if (!content || !sv->horizontal) continue;
        // One view per content: the last one found, as before.
        auto it = std::find_if(contents_.begin(), contents_.end(),
                               [&](const auto& p) { return p.first == content; });
        if (it != contents_.end())
            it->second = sv;
        else
            contents_.emplace_back(content, sv);
    }
    // Into a list of its own, so a caller walking another stays undisturbed.
    canvases(layoutOrder_);
    for (Canvas* c : layoutOrder_) layoutCanvas(*c);
}

void UI::lateFrame(Engine&) { layout(); }

void UI::sceneUnloading(Engine&) {
    // The old scene's widgets go away with it; their fingers count no more.
    pointers_.clear();
    held_.clear();
}

void UI::dumpState(json& j) const {
    json ptrs = json::array();
    for (const auto& p : pointers_) {
        Entity* d = p.down.get();
        ptrs.push_back({{"id", p.id}, {"down", d ? json(d->path()) : json(nullptr)}});
    }
    const Rect area = playArea();
    j["ui"] = {{"screen", {screen_.x, screen_.y}},
               {"playArea", {area.x, area.y, area.w, area.h}},
               {"pointers", ptrs}};
}

void UI::walk(Entity& e, const Rect& parentRect, const Rect& clip, const Visitor& fn) const {
    const UIRect* r = e.getComponent<UIRect>();
    const Rect rect = r ? r->rect_ : parentRect;
    // Visits a parent before its children and siblings in order, so whatever is visited later lies
    // on top; hit relies on this.
    fn(e, rect, clip);
    // The clip narrows for the children alone; the scroll view itself is tested against the outer
    // clip.
    const Rect inner = enabledComponent<ScrollView>(e) ? intersect(clip, rect) : clip;
    for (const auto& ch : e.children())
        if (ch->activeSelf()) walk(*ch, rect, inner, fn);
}

void UI::visit(const Canvas& canvas, const Visitor& fn) const {
    Entity& root = canvas.entity();
    if (!root.activeInHierarchy()) return;
    // The canvas itself covers the screen, whatever its UIRect says.
    const Rect screen{0, 0, screen_.x, screen_.y};
    fn(root, screen, screen);
    for (const auto& ch : root.children())
        if (ch->activeSelf()) walk(*ch, screen, screen, fn);
}

// Without a UIRect of its own, an entity takes the rect of the nearest ancestor that has one.
Rect UI::rectOf(const Entity& e) const {
    for (const Entity* p = &e; p; p = p->parent()) {
        if (p->getComponent<Canvas>()) {
            // The canvas itself covers the screen, whatever its UIRect says.
            if (p == &e || !p->getComponent<UIRect>()) return Rect{0, 0, screen_.x, screen_.y};
        }
        if (const UIRect* r = p->getComponent<UIRect>()) return r->rect_;
    }
    return Rect{0, 0, screen_.x, screen_.y};
}

// Multiplies the scales from the entity up to the outermost canvas, then applies that canvas's
// factor: scales 0.5 and 2 under a factor of 1.5 give 1.5. The outermost canvas's own local scale
// is left out, while a nested canvas counts like a plain entity.
vec2 UI::pixelScale(const Entity& e) const {
    vec2 s{1, 1};
    for (const Entity* p = &e; p; p = p->parent()) {
        if (const Canvas* c = p->getComponent<Canvas>()) {
            bool nested = false;
            for (const Entity* q = p->parent(); q && !nested; q = q->parent())
                nested = q->getComponent<Canvas>() != nullptr;
            if (!nested) {
                const Rect area = playArea();
                return s * c->scaleFactor(vec2(area.w, area.h));
            }
        }
        const vec3 ls = p->localScale();
        s *= vec2(std::abs(ls.x), std::abs(ls.y));
    }
    return s;  // not under a canvas
}

bool UI::takesPointers(const Entity& e) {
    // An entity on its way out (destroyed, gone at the frame's end) is no
    // longer under the finger: a second tap in the same batch of events
    // reaches what lies beneath it.
    if (!e.activeInHierarchy() || e.pendingDestroy()) return false;
    if (const Image* img = enabledComponent<Image>(e); img && img->raycastTarget) return true;
    return isHandler(e);
}

// Climbing from the hit lets a label or icon inside a button press that button.
Entity* UI::handlerOf(Entity* hit) {
    for (Entity* p = hit; p; p = p->parent())
        if (isHandler(*p)) return p;
    return nullptr;
}

Entity* UI::hit(vec2 pos) const {
    const auto list = canvases();
    // Canvases are sorted back to front, so the search runs from the last one and stops at the
    // first that has a taker.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        Entity* top = nullptr;
        // The last one drawn under the point is on top.
        visit(**it, [&](Entity& e, const Rect& rect, const Rect& clip) {
            // The clip test keeps list entries that have scrolled out of their view from taking
            // the pointer.
            if (rect.contains(pos) && clip.contains(pos) && takesPointers(e)) top = &e;
        });
        if (top) return top;
    }
    return nullptr;
}

// The result points into pointers_, so it is good only until that list next changes.
UI::Pointer* UI::findPointer(int id) {
    for (auto& p : pointers_)
        if (p.id == id) return &p;
    return nullptr;
}

bool UI::isDown(int id) const {
    return std::any_of(pointers_.begin(), pointers_.end(),
                       [id](const Pointer& p) { return p.id == id; });
}

void UI::dragSlider(Slider& s, vec2 pos) const {
    if (!s.interactable) return;
    const Rect r = rectOf(s.entity());
    if (r.w <= 0) return;
    // With a rect starting at 100 and 200 wide, a pointer at 150 gives 0.25; beyond either end the
    // value stays at 0 or 1.
    s.value = std::clamp((pos.x - r.x) / r.w, 0.0f, 1.0f);
    s.sync();
}

void UI::pointerDown(int id, vec2 pos) {
    ++pointerDowns_;
    if (findPointer(id)) pointerUp(id, pos);  // a lost up: finish the old press first
    layout();
    Entity* top = hit(pos);
    Entity* handler = handlerOf(top);
    // Recorded even when nothing was hit, so later moves and the up find their pointer.
    Pointer p{id, Ref<Entity>(handler), pos};
    if (handler) {
        if (Button* b = enabledComponent<Button>(*handler); b && b->interactable) {
            p.button = b;
            b->pressed_ = true;
        }
        if (TouchPanel* t = enabledComponent<TouchPanel>(*handler)) {
            p.panel = t;
            ++t->pointers_;
        }
        if (Slider* s = enabledComponent<Slider>(*handler)) {
            p.slider = s;
            dragSlider(*s, pos);
        }
    }
    // Searched from the hit itself, apart from the handler, so a finger on a button inside a list
    // can press the button or turn into a scroll.
    for (Entity* e = top; e; e = e->parent())
        if (ScrollView* sv = enabledComponent<ScrollView>(*e); sv && sv->horizontal) {
            p.scroll = sv;
            break;
        }
    // Stored before the callbacks run, so they already see this finger as down and may cancel it.
    // The local copy serves the line below, as the list may change.
    pointers_.push_back(p);
    if (TouchPanel* t = p.panel.get()) fire(engine_, t->onPointerDown);
}

void UI::pointerMove(int id, vec2 pos) {
    Pointer* p = findPointer(id);
    if (!p) return;
    if (Slider* s = p->slider.get()) dragSlider(*s, pos);
    if (ScrollView* sv = p->scroll.get()) {
        const Canvas* c = sv->entity().getComponentInParent<Canvas>();
        const Rect area = playArea();
        // The threshold is 20 canvas units, so it grows with the scale: at 1.5 the finger must
        // travel more than 30 pixels.
        const float threshold = 20.0f * (c ? c->scaleFactor(vec2(area.w, area.h)) : 1.0f);
        if (!p->dragging && std::abs(pos.x - p->start.x) > threshold) {
            // A drag: the list scrolls and the button it began on is let go.
            p->dragging = true;
            // Together with the finger's start this is the base for the whole drag, so rounding
            // does not add up from move to move.
            p->scrollStart = sv->horizontalNormalizedPosition;
            if (Button* b = p->button.get()) b->pressed_ = false;
            p->button.reset();
        }
        if (p->dragging && sv->range_ > 0) {
            // Moving left scrolls forward: from 0.2 with a range of 600 pixels, 150 pixels to the
            // left gives 0.2 + 0.25 = 0.45.
            sv->horizontalNormalizedPosition =
                std::clamp(p->scrollStart - (pos.x - p->start.x) / sv->range_, 0.0f, 1.0f);
        }
    }
    // Sliding off the button shows it released and sliding back shows it pressed again.
    if (Button* b = p->button.get()) b->pressed_ = handlerOf(hit(pos)) == &b->entity();
}

void UI::pointerUp(int id, vec2 pos) {
    auto it = std::find_if(pointers_.begin(), pointers_.end(),
                           [id](const Pointer& q) { return q.id == id; });
    if (it == pointers_.end()) return;
    // Copied and erased first, so callbacks below find this finger already up and may change the
    // list freely.
    const Pointer p = *it;
    pointers_.erase(it);
    layout();
    if (Slider* s = p.slider.get()) dragSlider(*s, pos);
    Button* b = p.button.get();
    if (b) {
        // Another finger may still be holding the same button.
        b->pressed_ = std::any_of(pointers_.begin(), pointers_.end(),
                                  [b](const Pointer& q) { return q.button.get() == b; });
    }
    // A click needs the up over the button the press began on. It is decided before the panel's
    // callback, which may move or hide things.
    const bool click = b && handlerOf(hit(pos)) == &b->entity();
    if (TouchPanel* t = p.panel.get()) {
        t->pointers_ = std::max(0, t->pointers_ - 1);
        fire(engine_, t->onPointerUp);
    }
    if (click)
        if (Button* still = p.button.get()) {
            if (clickObserver_ && still->interactable && still->isActiveAndEnabled())
                clickObserver_(id, still->entity());
            if (p.button) still->press();
        }
}

// Lets all fingers go without a click. Panels still get their up, so each down they saw is paired.
void UI::cancelPointers() {
    // The list is emptied before the callbacks, so they see no finger down. A moved-from vector
    // has no promised content, hence the clear.
    const auto all = std::move(pointers_);
    pointers_.clear();
    held_.clear();
    for (const auto& p : all) {
        if (Button* b = p.button.get()) b->pressed_ = false;
        if (TouchPanel* t = p.panel.get()) {
            t->pointers_ = std::max(0, t->pointers_ - 1);
            fire(engine_, t->onPointerUp);
        }
    }
}

// ---- Input scripts ----

bool UI::scriptTarget(Entity& e, vec2& at) {
    // Fills in the centre of the entity's rect and reports whether a finger there would reach the
    // entity or something inside it.
    if (!takesPointers(e)) return false;
    layout();
    at = rectOf(e).center();
    // Something else on top would take the finger.
    return within(hit(at), &e);
}

// True means the finger was delivered, not that a click followed: a button that is not
// interactable still takes the tap.
bool UI::tap(Entity& e) {
    vec2 at;
    if (!scriptTarget(e, at)) return false;
    const int id = nextScriptId_++;
    pointerDown(id, at);
    pointerUp(id, at);
    return true;
}

bool UI::hold(Entity& e) {
    // Drops holds whose entity is gone or whose finger was lifted some other way, so the check
    // below does not mistake them for live ones.
    held_.erase(std::remove_if(held_.begin(), held_.end(),
                               [this](const Held& h) { return !h.entity || !isDown(h.id); }),
                held_.end());
    // Holding an entity that is already held succeeds without a second finger.
    for (const auto& h : held_)
        if (h.entity.get() == &e) return true;
    vec2 at;
    if (!scriptTarget(e, at)) return false;
    const int id = nextScriptId_++;
    // Noted before the down, so a callback of that down can already release it.
    held_.push_back(Held{Ref<Entity>(&e), id});
    pointerDown(id, at);
    return true;
}

bool UI::release(Entity& e) {
    auto it = std::find_if(held_.begin(), held_.end(),
                           [&e](const Held& h) { return h.entity.get() == &e; });
    if (it == held_.end()) return false;
    const int id = it->id;
    // Removed before the up, so a callback of that up can hold the entity again.
    held_.erase(it);
    if (!isDown(id)) return false;
    layout();
    // Lifted even if the entity was hidden meanwhile, so its up still pairs.
    pointerUp(id, rectOf(e).center());
    return true;
}

}  // namespace vl
