/*
 * Makes the set of picture names available to the level buttons: the fields are filled from scene
 * data, and Awake claims instance, through which zLevel reads them. A level button enabled while
 * instance is empty is not drawn.
 */
#include "menus/zLevelController.hpp"

vl::SceneInstance<zLevelController> zLevelController::instance;

void zLevelController::describe(vl::Fields<zLevelController>& f) {
    f.field("amountOfLevel", &zLevelController::amountOfLevel)
        .field("Star1", &zLevelController::Star1)
        .field("Star2", &zLevelController::Star2)
        .field("Star3", &zLevelController::Star3)
        .field("btn_ON", &zLevelController::btn_ON)
        .field("btn_ON_Boss", &zLevelController::btn_ON_Boss)
        .field("btn_OFF", &zLevelController::btn_OFF)
        .field("circle_ON", &zLevelController::circle_ON)
        .field("circle_OFF", &zLevelController::circle_OFF);
}
VL_REGISTER(zLevelController)

void zLevelController::Awake() { instance.claim(this); }
