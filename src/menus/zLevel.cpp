#include "menus/zLevel.hpp"

#include "menus/zLevelController.hpp"
#include "platform/engine.hpp"
#include "progress/star_rule.hpp"
#include "progress/zHighScoreController.hpp"
#include "progress/zMapController.hpp"

void zLevel::describe(vl::Fields<zLevel>& f) {
    f.field("circleID", &zLevel::circleID)
        .field("levelID", &zLevel::levelID)
        .field("spriteStar", &zLevel::spriteStar)
        .field("temp", &zLevel::temp)
        .op("SetStar", &zLevel::SetStar);
}
VL_REGISTER(zLevel)

bool zLevel::isBossLevel(int circle, int level) {
    return circle > 0 && (level == 4 || level == 9 || level == 14);
}

namespace {
// The images of an entity and its active descendants, depth first. Walks by
// the entities' own flags: while an entity is being enabled its children do
// not count as active in the hierarchy yet.
void collectImages(const vl::Entity& e, std::vector<vl::Ref<vl::Image>>& out) {
    for (vl::Image* img : e.getComponents<vl::Image>()) out.emplace_back(img);
    for (const auto& ch : e.children())
        if (ch->activeSelf()) collectImages(*ch, out);
}
}  // namespace

void zLevel::OnEnable() {
    spriteStar.clear();
    collectImages(entity(), spriteStar);

    const zMapController* store = zMapController::instance.get();
    // Without the progress store (the chooser started on its own) the
    // buttons show a first run: level 0 open, nothing completed.
    circleID = store ? store->IDCircleChoose : 0;
    const int u = store ? store->GetLevel_Unlock(circleID) : 0;
    if (levelID < u) SetStar(levelID);

    zLevelController* pics = zLevelController::instance.get();
    if (!pics) {
        engine().log.error("zLevel " + entity().path() +
                           ": no zLevelController in the scene; the button is not drawn");
        return;
    }
    vl::Image* image = getComponent<vl::Image>();
    vl::Button* button = getComponent<vl::Button>();
    const bool open = levelID < u + 1;
    if (image)
        image->sprite = !open                            ? pics->btn_OFF
                        : isBossLevel(circleID, levelID) ? pics->btn_ON_Boss
                                                         : pics->btn_ON;
    if (button) button->interactable = open;
}

void zLevel::SetStar(int level) {
    int stars = 1;
    if (const zHighScoreController* scores = zHighScoreController::instance.get())
        stars = starRule(level, scores->GetHighScore_Deaths(circleID, level),
                         scores->GetHighScore_BestTime(circleID, level));
    zLevelController* pics = zLevelController::instance.get();
    if (!pics) return;
    if (spriteStar.size() < 2 || !spriteStar[1]) {
        engine().log.error("zLevel " + entity().path() +
                           ": no star image (a second image under the button)");
        return;
    }
    spriteStar[1]->sprite = stars == 1 ? pics->Star1 : stars == 2 ? pics->Star2 : pics->Star3;
}
