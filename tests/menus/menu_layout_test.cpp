// What a player sees of the shipped menus and HUD: the confirmations put
// cancel and confirm on the same sides, the chooser's level list shows whole
// tiles at rest, a locked circle's label is dimmed, and the HUD's buttons
// are big enough to hit on a phone.
#include <gtest/gtest.h>

#include <string>

#include "menus/zChooseMapsController.hpp"
#include "platform/engine.hpp"
#include "platform/ui.hpp"
#include "progress/zMapController.hpp"
#include "support/harness.hpp"
#include "support/hud.hpp"
#include "support/stores.hpp"

namespace {

using vltest::kStores;
const std::string kLevelWithHud = vltest::levelWithHud();

vl::UI& ui(vltest::Harness& h) { return *h.engine.subsystem<vl::UI>(); }

// The chooser over the stores, on a 1080 x 1920 screen.
void openChooser(vltest::Harness& h, int circleUnlock) {
    // The stores have to exist before the chooser loads, and they come with the home screen.
    ASSERT_TRUE(h.loadText(kStores, "HomeScreen"));
    // Set between the two loads: late enough not to be replaced by what the stores write on
    // loading, early enough for the chooser to draw its circles from it.
    h.engine.prefs.setInt("Circle_Unlock", circleUnlock);
    ASSERT_TRUE(h.load("ChooseMaps"));
    ui(h).setScreenSize({1080, 1920});
    h.run(1);
}

TEST(MenuLayout, EveryConfirmationHasCancelLeftOfConfirm) {
    struct Case {
        bool hud;
        const char* open;  // the dialog to open
        const char* confirm;
        const char* cancel;
    };
    const Case cases[] = {
        {false, "Canvas/LevelPanel", "Canvas/LevelPanel/Panel/Yes", "Canvas/LevelPanel/Panel/No"},
        {false, "Canvas/ResetPanel", "Canvas/ResetPanel/Panel/Yes", "Canvas/ResetPanel/Panel/No"},
        {true, "HUD/Canvas/restartpanel", "HUD/Canvas/restartpanel/Card/btn_Yes",
         "HUD/Canvas/restartpanel/Card/btn_No"},
        {true, "HUD/Canvas/gomainpanel", "HUD/Canvas/gomainpanel/Card/btn_Yes",
         "HUD/Canvas/gomainpanel/Card/btn_No"},
    };
    // Every case gets its own harness, so a dialog opened for one cannot lie over the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.open);
        vltest::Harness h;
        if (c.hud) {
            ASSERT_TRUE(h.loadText(kLevelWithHud, "hud")) << h.engine.scenes.lastError();
            h.run(1);
        } else {
            openChooser(h, 0);
        }
        // The dialog is switched on directly, without its button. As no frame follows, the layout
        // has to be run by hand before any rectangle is read.
        h.find(c.open)->setActive(true);
        ui(h).layout();
        const vl::Rect yes = ui(h).rectOf(*h.find(c.confirm));
        const vl::Rect no = ui(h).rectOf(*h.find(c.cancel));
        // Compares the right edge of cancel with the left edge of confirm, so buttons that overlap
        // or touch fail too, not just swapped ones.
        EXPECT_LT(no.x + no.w, yes.x) << "cancel on the left, confirm on the right";
        EXPECT_FLOAT_EQ(no.y, yes.y);
    }
}

TEST(MenuLayout, TheLevelListAtEitherEndShowsOnlyWholeTilesWithTheirStars) {
    for (int circle : {0, 1}) {
        for (float end : {0.0f, 1.0f}) {
            SCOPED_TRACE("circle " + std::to_string(circle) +
                         (end > 0 ? ", scrolled to the end" : ", at the start"));
            vltest::Harness h;
            // An unlock of 1 opens both circles that the loop goes through.
            openChooser(h, 1);
            h.find("Controller")->getComponent<zChooseMapsController>()->f_LoadCircle(circle);
            h.runFor(2.0);
            const std::string group = "Canvas/Levels/Group" + std::to_string(circle);
            vl::Entity* list = h.find(group + "/List");
            ASSERT_NE(list, nullptr);
            // Moves the list straight to one end, 0 or 1. The layout call after it makes the
            // tiles' rectangles follow.
            list->getComponent<vl::ScrollView>()->horizontalNormalizedPosition = end;
            ui(h).layout();
            const vl::Rect view = ui(h).rectOf(*list);
            int whole = 0;
            for (const auto& tile : h.find(group + "/List/Content")->children()) {
                // The stars are checked apart from their tile, because a row reaching beyond the
                // tile could be cut even where the tile itself fits.
                for (const vl::Entity* part : {tile.get(), tile->find("Stars")}) {
                    const vl::Rect r = ui(h).rectOf(*part);
                    const bool outside = r.x >= view.x + view.w || r.x + r.w <= view.x;
                    // Half a pixel of slack on each side absorbs rounding in the layout. A part
                    // that is neither fully inside nor fully outside is cut by the edge.
                    const bool inside = r.x >= view.x - 0.5f && r.x + r.w <= view.x + view.w + 0.5f;
                    EXPECT_TRUE(outside || inside) << part->path() << " is cut by the list's edge";
                    // Only the tile is counted. Counting its stars as well would make the total 6
                    // instead of 3.
                    if (part == tile.get() && inside) ++whole;
                }
            }
            EXPECT_EQ(whole, 3);
        }
    }
}

TEST(MenuLayout, ALockedCircleLabelIsDimmedLikeTheCirclesThatNeverOpen) {
    for (int unlock : {0, 1}) {
        SCOPED_TRACE("circles open up to " + std::to_string(unlock));
        vltest::Harness h;
        openChooser(h, unlock);
        const vl::Color second =
            h.find("Canvas/Circles/Circle1/Label")->getComponent<vl::Text>()->color;
        const vl::Color first =
            h.find("Canvas/Circles/Circle0/Label")->getComponent<vl::Text>()->color;
        const vl::Color never =
            h.find("Canvas/Circles/Circle2/Label")->getComponent<vl::Text>()->color;
        // Circle 0 is the model for an open label and circle 2 for a locked one. Comparing with
        // them, not with fixed colours, lets the palette change freely. With unlock 0 the label
        // must match circle 2, with unlock 1 circle 0.
        EXPECT_EQ(second == first, unlock >= 1);
        EXPECT_EQ(second == never, unlock < 1);
    }
}

TEST(MenuLayout, TheHudsButtonsAreAtLeast48DpOnA1080WidePhone) {
    // 1080 x 2400 at 420 dpi: 2.625 pixels a dp.
    constexpr float kPixelsPerDp = 2.625f;
    vltest::Harness h;
    ASSERT_TRUE(h.loadText(kLevelWithHud, "hud")) << h.engine.scenes.lastError();
    ui(h).setScreenSize({1080, 2400});
    h.run(1);
    ui(h).layout();
    for (const char* b : {"btn_Pause", "btn_Sound", "btn_Tutorial", "btn_TestMode"}) {
        SCOPED_TRACE(b);
        const vl::Rect r = ui(h).rectOf(*h.find(std::string("HUD/Canvas/TopBar/") + b));
        // 48 dp come to 48 x 2.625 = 126 pixels, the least width and height that pass.
        EXPECT_GE(r.w / kPixelsPerDp, 48.0f);
        EXPECT_GE(r.h / kPixelsPerDp, 48.0f);
    }
    // And none covers another.
    const char* all[] = {"btn_Pause", "btn_Sound", "btn_Tutorial", "btn_TestMode"};
    // Starting j after i visits each pair once, six pairs for four buttons, and avoids comparing a
    // button with itself.
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = i + 1; j < 4; ++j) {
            const vl::Rect p = ui(h).rectOf(*h.find(std::string("HUD/Canvas/TopBar/") + all[i]));
            const vl::Rect q = ui(h).rectOf(*h.find(std::string("HUD/Canvas/TopBar/") + all[j]));
            // Two rectangles are apart when one ends before the other begins on at least one axis.
            // Edges that just touch count as apart.
            const bool apart =
                p.x + p.w <= q.x || q.x + q.w <= p.x || p.y + p.h <= q.y || q.y + q.h <= p.y;
            EXPECT_TRUE(apart) << all[i] << " and " << all[j];
        }
}

}  // namespace
