// Every screen at every window shape from a tall phone to an ultra-wide
// monitor: the home screen (and its settings panel), the chooser's circles
// and levels with their two confirmations, and a level's HUD with each of
// its panels open (the settings panel too). Each control and text on show lies inside the play
// area, which keeps its portrait aspect, and no two of them cover one another.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "level/zUIGroupController.hpp"
#include "platform/ui.hpp"
#include "support/harness.hpp"

using vltest::Harness;

namespace {

struct Shape {
    const char* name;
    float w, h;
};
// Width x height in pixels.
const Shape kShapes[] = {{"9:21", 540, 1260}, {"9:16", 540, 960}, {"3:4", 720, 960},
                         {"1:1", 960, 960},   {"4:3", 1280, 960}, {"16:9", 1600, 900},
                         {"21:9", 2100, 900}};

// A control or a text on show: its rect as clipped by any scroll view.
struct Shown {
    vl::Entity* e;
    vl::Rect r;
};

vl::Rect clipTo(const vl::Rect& a, const vl::Rect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

bool within(const vl::Entity* inner, const vl::Entity* outer) {
    for (const vl::Entity* p = inner; p; p = p->parent())
        if (p == outer) return true;
    return false;
}

// The texts and controls a player can see and reach, in draw order: those
// drawn after the last image that fills the play area and takes pointers
// (a backdrop, or the dimmer of an open panel, which hides what is under it).
std::vector<Shown> onTop(vl::UI& ui) {
    const vl::Rect area = ui.playArea();
    std::vector<Shown> out;
    for (vl::Canvas* c : ui.canvases())
        ui.visit(*c, [&](vl::Entity& e, const vl::Rect& r, const vl::Rect& clip) {
            const auto* img = e.getComponent<vl::Image>();
            if (&e != &c->entity() && img && img->enabled() && img->raycastTarget &&
                std::abs(r.x - area.x) < 1 && std::abs(r.y - area.y) < 1 &&
                std::abs(r.w - area.w) < 1 && std::abs(r.h - area.h) < 1)
                out.clear();
            const auto* t = e.getComponent<vl::Text>();
            const bool text = t && t->enabled() && !t->text.empty() && t->color.a > 0.05f;
            const auto* b = e.getComponent<vl::Button>();
            if (!text && !(b && b->enabled())) return;
            const vl::Rect v = clipTo(r, clip);
            if (v.w > 0.5f && v.h > 0.5f) out.push_back({&e, v});
        });
    return out;
}

void checkScreen(Harness& h, const std::string& screen) {
    auto& ui = *h.engine.subsystem<vl::UI>();
    for (const Shape& s : kShapes) {
        ui.setScreenSize({s.w, s.h});
        ui.layout();
        const vl::Rect area = ui.playArea();
        const std::string at = screen + " at " + s.name;
        const float aspect = area.w / area.h;
        EXPECT_GE(aspect, vl::UI::kTallest - 0.01f) << at;
        EXPECT_LE(aspect, vl::UI::kWidest + 0.01f) << at;
        const std::vector<Shown> items = onTop(ui);
        EXPECT_FALSE(items.empty()) << at;
        for (const Shown& a : items) {
            EXPECT_TRUE(a.r.x >= area.x - 1 && a.r.y >= area.y - 1 &&
                        a.r.x + a.r.w <= area.x + area.w + 1 &&
                        a.r.y + a.r.h <= area.y + area.h + 1)
                << at << ": " << a.e->path() << " [" << a.r.x << ", " << a.r.y << ", " << a.r.w
                << ", " << a.r.h << "] leaves the play area [" << area.x << ", " << area.y << ", "
                << area.w << ", " << area.h << "]";
        }
        for (std::size_t i = 0; i < items.size(); ++i)
            for (std::size_t j = i + 1; j < items.size(); ++j) {
                const Shown &a = items[i], &b = items[j];
                if (within(a.e, b.e) || within(b.e, a.e)) continue;  // a label on its button
                const vl::Rect o = clipTo(a.r, b.r);
                // A sliver of shared edge is not covering.
                EXPECT_FALSE(o.w > 2 && o.h > 2)
                    << at << ": " << a.e->path() << " and " << b.e->path() << " overlap by " << o.w
                    << " x " << o.h;
            }
    }
}

void load(Harness& h, const std::string& scene, double seconds = 1.0) {
    ASSERT_TRUE(h.load(scene)) << h.engine.scenes.lastError();
    h.runFor(seconds);
}

void tap(Harness& h, const std::string& path, double settle = 1.5) {
    vl::Entity* e = h.find(path);
    ASSERT_NE(e, nullptr) << path;
    ASSERT_TRUE(h.engine.subsystem<vl::UI>()->tap(*e)) << path;
    h.runFor(settle);
}

TEST(ScreenLayout, HomeScreenAndItsSettings) {
    Harness h;
    load(h, "HomeScreen");
    checkScreen(h, "HomeScreen");
    tap(h, "Canvas/SettingsButton");
    ASSERT_TRUE(h.find("Canvas/Settings")->activeSelf());
    checkScreen(h, "HomeScreen settings");
}

TEST(ScreenLayout, ChooserCirclesLevelsAndConfirmations) {
    Harness h;
    load(h, "ChooseMaps");
    if (vl::Entity* intro = h.find("Canvas/Intro"); intro && intro->activeInHierarchy())
        tap(h, "Canvas/Intro/Skip");
    checkScreen(h, "ChooseMaps circles");
    tap(h, "Canvas/Circles/Reset");
    ASSERT_TRUE(h.find("Canvas/ResetPanel")->activeInHierarchy());
    checkScreen(h, "ChooseMaps reset");
    tap(h, "Canvas/ResetPanel/Panel/No");
    tap(h, "Canvas/Circles/Circle0", 3.0);
    checkScreen(h, "ChooseMaps levels");
    tap(h, "Canvas/Levels/Group0/List/Content/Level0");
    ASSERT_TRUE(h.find("Canvas/LevelPanel")->activeInHierarchy());
    checkScreen(h, "ChooseMaps level confirmation");
}

TEST(ScreenLayout, LevelHudWithEachPanel) {
    Harness h;
    load(h, "0_0");
    checkScreen(h, "0_0 HUD");
    auto* hud = zUIGroupController::instance.get();
    ASSERT_NE(hud, nullptr);
    const std::pair<const char*, vl::Ref<vl::Entity>*> panels[] = {
        {"tutorial", &hud->panel_Tutorial},
        {"pause", &hud->panel_Pause},
        {"revival", &hud->panel_Revival},
        {"ads", &hud->panel_Ads},
        {"win", &hud->panel_Win},
        {"next circle", &hud->panel_WinToNextCircle},
        {"boss warning", &hud->panel_BossWarning},
        {"restart", &hud->restartpanel},
        {"go to menu", &hud->gomainpanel}};
    for (const auto& [name, panel] : panels) {
        for (const auto& [other, p] : panels) vl::setActive(*p, false);
        ASSERT_TRUE(*panel) << name;
        vl::setActive(*panel, true);
        h.run(1);
        checkScreen(h, std::string("0_0 ") + name + " panel");
    }
    // The settings panel, opened from the pause panel, over it.
    for (const auto& [other, p] : panels) vl::setActive(*p, false);
    tap(h, "HUD/Canvas/TopBar/btn_Pause");
    tap(h, "HUD/Canvas/panel_Pause/Card/btn_Settings");
    ASSERT_TRUE(h.find("HUD/Canvas/panel_Settings")->activeInHierarchy());
    checkScreen(h, "0_0 settings panel");
    tap(h, "HUD/Canvas/panel_Settings/Card/Close");
    EXPECT_FALSE(h.find("HUD/Canvas/panel_Settings")->activeSelf());
    EXPECT_TRUE(h.find("HUD/Canvas/panel_Pause")->activeSelf());
}

}  // namespace
