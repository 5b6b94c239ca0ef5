#pragma once
// The achievements screen (assets/templates/prefab_AchievementsScreen.json),
// an overlay over the current scene opened by LeaderBoardController: how
// many of the achievements the boards earn are reached, and a row per
// achievement (title, description, state) from a small template. The close
// button (also the back key) takes it away.
#include <memory>
#include <string>
#include <vector>

#include "platform/color.hpp"
#include "platform/component.hpp"
#include "platform/fields.hpp"
#include "platform/ui.hpp"

class zAchievementsScreen : public vl::Component {
    VL_COMPONENT(zAchievementsScreen)
public:
    vl::Ref<vl::Entity> body;  // where rows go (positions from its top edge)
    vl::Ref<vl::Text> count;
    vl::Ref<vl::Entity> empty;                       // no achievements declared
    vl::TemplateRef rowTemplate{"_AchievementRow"};  // Title, Description, State
    float top = -360;                                // the first row's centre
    float step = 160;
    vl::Color doneTint{0.56f, 0.95f, 1.0f, 0.12f};
    vl::Color openTint{1, 1, 1, 0.04f};
    vl::Color doneTitle{1.0f, 0.86f, 0.55f, 1};
    vl::Color openTitle{0.90f, 0.87f, 0.99f, 1};
    vl::Color doneState{0.62f, 0.96f, 1.0f, 1};
    vl::Color openState{0.62f, 0.57f, 0.76f, 1};

    void f_Close();
    // Fills the screen now from the boards.
    void rebuild();

private:
    std::vector<vl::Ref<vl::Entity>> rows_;
};
