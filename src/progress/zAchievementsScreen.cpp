/*
 * Shows the achievements as a column of rows made from a template, with a count of those reached.
 * A rebuild destroys the rows it made before, reads the states from the leaderboard subsystem and
 * lays out new rows from the top down. Closing renames the screen and marks it for destruction.
 */
#include "progress/zAchievementsScreen.hpp"

#include <algorithm>

#include "platform/engine.hpp"
#include "platform/leaderboard.hpp"
#include "platform/texts.hpp"

void zAchievementsScreen::describe(vl::Fields<zAchievementsScreen>& f) {
    f.field("body", &zAchievementsScreen::body)
        .field("count", &zAchievementsScreen::count)
        .field("empty", &zAchievementsScreen::empty)
        .field("rowTemplate", &zAchievementsScreen::rowTemplate)
        .field("top", &zAchievementsScreen::top)
        .field("step", &zAchievementsScreen::step)
        .field("doneTint", &zAchievementsScreen::doneTint)
        .field("openTint", &zAchievementsScreen::openTint)
        .field("doneTitle", &zAchievementsScreen::doneTitle)
        .field("openTitle", &zAchievementsScreen::openTitle)
        .field("doneState", &zAchievementsScreen::doneState)
        .field("openState", &zAchievementsScreen::openState)
        .op("f_Close", &zAchievementsScreen::f_Close);
}
VL_REGISTER(zAchievementsScreen)

namespace {

// Null when the child or its Text is absent, so a row template may leave out a label.
vl::Text* textAt(vl::Entity* e, const char* path) {
    vl::Entity* n = e->find(path);
    return n ? n->getComponent<vl::Text>() : nullptr;
}

}  // namespace

// The guard makes a second call harmless; without it the name would get the suffix twice.
void zAchievementsScreen::f_Close() {
    if (entity().pendingDestroy()) return;
    // A screen opened in the same frame is the one found by its name.
    entity().setName(entity().name() + " (closed)");
    entity().destroy();
}

// Without the subsystem or the body it returns before touching the old rows, so the screen stays
// as it was.
void zAchievementsScreen::rebuild() {
    auto* lb = engine().subsystem<vl::Leaderboards>();
    vl::Entity* parent = body.get();
    if (!lb || !parent) return;
    // A row may already have been destroyed elsewhere, in which case its reference yields null.
    for (const auto& r : rows_)
        if (vl::Entity* e = r.get()) e->destroy();
    rows_.clear();

    const auto states = lb->achievementStates();
    const auto& all = lb->achievements();
    const auto got = std::count(states.begin(), states.end(), true);
    if (vl::Text* t = count.get())
        t->text = vl::trFormat("lb.achieved", "已达成 {0} / {1}",
                               {std::to_string(got), std::to_string(all.size())});
    float y = top;
    // The step sits in the loop header, so a row that cannot be made leaves a gap and the others
    // keep their places. With the defaults the rows lie at -360, -520, -680 and so on.
    for (std::size_t i = 0; i < all.size(); ++i, y -= step) {
        // States are matched to achievements by index; one without a state counts as not reached.
        const bool done = i < states.size() && states[i];
        vl::Entity* r = engine().instantiate(rowTemplate, parent);
        if (!r) continue;
        rows_.emplace_back(r);
        r->setName("ach_" + all[i].id);
        if (auto* rect = r->getComponent<vl::UIRect>()) rect->anchoredPosition.y = y;
        if (auto* img = r->getComponent<vl::Image>()) img->color = done ? doneTint : openTint;
        if (vl::Text* t = textAt(r, "Title")) {
            t->text = all[i].title;
            t->color = done ? doneTitle : openTitle;
        }
        if (vl::Text* t = textAt(r, "Description")) t->text = all[i].description;
        if (vl::Text* t = textAt(r, "State")) {
            t->text = done ? "已达成" : "未达成";
            t->color = done ? doneState : openState;
        }
    }
    vl::setActive(empty, all.empty());
}
