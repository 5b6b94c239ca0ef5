#include "menus/NextScreen.hpp"

#include "platform/engine.hpp"

void NextScreen::describe(vl::Fields<NextScreen>& f) {
    f.field("nextScreen", &NextScreen::nextScreen).field("countTime", &NextScreen::countTime);
}
VL_REGISTER(NextScreen)

void NextScreen::Update() {
    countTime -= engine().time.deltaTime();
    if (countTime <= 0 && !engine().scenes.switchPending()) loadOrChooser(nextScreen, "NextScreen");
}

std::string NextScreen::existingOrChooser(const std::string& name, const std::string& who) {
    auto& scenes = vl::engine().scenes;
    if (vl::Scenes::validName(name) && scenes.exists(name)) return name;
    vl::engine().log.error(who + ": no scene named \"" + name + "\"; loading " + kChooser + " instead");
    return kChooser;
}

bool NextScreen::loadOrChooser(const std::string& name, const std::string& who) {
    return vl::engine().scenes.load(existingOrChooser(name, who));
}
