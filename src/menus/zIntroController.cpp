/*
 * Plays the intro as one timed sequence of pictures and captions that starts whenever the panel is
 * enabled and closes the panel at its end. Skip and replay both stop that sequence by name before
 * doing anything else to the panel.
 */
#include "menus/zIntroController.hpp"

#include "platform/ads.hpp"
#include "platform/engine.hpp"

void zIntroController::describe(vl::Fields<zIntroController>& f) {
    f.field("Pic01", &zIntroController::Pic01)
        .field("Pic02", &zIntroController::Pic02)
        .field("Pic03", &zIntroController::Pic03)
        .field("Pic04", &zIntroController::Pic04)
        .field("Pic05", &zIntroController::Pic05)
        .field("btn_Replay", &zIntroController::btn_Replay)
        .field("btn_Skip", &zIntroController::btn_Skip)
        .field("message", &zIntroController::message)
        .op("f_Skip", &zIntroController::f_Skip)
        .op("f_Replay", &zIntroController::f_Replay);
}
VL_REGISTER(zIntroController)

const char* const zIntroController::kCaptions[6] = {
    "黑暗中有一本旧书，没有人知道它在那里有多久了。",
    "它的名字是Vorlanth，有人捡到了它。",
    "这是一个好奇的小男孩，他打开它。",
    "突然，他被书中的神秘龙卷风吸引住了",
    "他的灵魂被神秘世界俘虏。",
    "他必须完成九圈地狱才能回到他的世界。",
};

void zIntroController::OnEnable() { startSequence("i_Intro", i_Intro()); }

void zIntroController::Start() {
    if (vl::Text* t = message.get()) t->lineSpacing = 2.5f;
    const vl::UI* ui = engine().subsystem<vl::UI>();
    if (!ui) return;
    const vl::vec2 screen = ui->screenSize();
    // Guards the division below against a screen with no width.
    if (screen.x <= 0) return;
    const float ratio = screen.y / screen.x;
    // Height over width: 1024 x 768 gives 0.75 and moves the caption by 185, while 1920 x 1080
    // gives about 0.56 and leaves it.
    if (ratio > 0.7f && ratio < 0.8f)
        if (vl::Text* t = message.get())
            t->entity().setLocalPosition(t->entity().localPosition() + vl::vec3(0, 185, 0));
}

vl::Sequence zIntroController::i_Intro() {
    auto caption = [this](int i) {
        if (vl::Text* t = message.get()) t->text = kCaptions[i];
    };
    // A replay begins with pictures still showing, so all are hidden first.
    for (auto* pic : {&Pic01, &Pic02, &Pic03, &Pic04, &Pic05}) setActive(*pic, false);
    setActive(btn_Replay, false);
    const vl::Ref<vl::Entity>* pics[5] = {&Pic01, &Pic02, &Pic03, &Pic04, &Pic05};
    // Earlier pictures stay active as later ones join them. Five steps of 4 s bring the replay
    // button at 20 s, and the panel closes at 28 s.
    for (int i = 0; i < 5; ++i) {
        setActive(*pics[i], true);
        caption(i);
        co_await vl::Wait(4);
    }
    setActive(btn_Replay, true);
    caption(5);
    co_await vl::Wait(8);
    entity().setActive(false);
}

void zIntroController::f_Skip() {
    vl::requestInterstitial("main");
    stopSequence("i_Intro");
    entity().setActive(false);
}

void zIntroController::f_Replay() {
    vl::requestInterstitial("main");
    // Left running, the old sequence would close the panel in the middle of the replayed story.
    stopSequence("i_Intro");
    startSequence("i_Intro", i_Intro());
}
