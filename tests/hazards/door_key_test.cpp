// Doors and keys: the HUD messages, the sounds and bursts they leave, one
// and two keys per door, a door that starts open, and the sound bank's clips.
#include <gtest/gtest.h>

#include <string>

#include "hazards/zDoor.hpp"
#include "hazards/zKey.hpp"
#include "platform/audio.hpp"
#include "platform/physics.hpp"
#include "support/harness.hpp"

using vl::vec3;
using vltest::Harness;

namespace {

// Compared as whole strings against the HUD text, so a changed character or punctuation mark in
// the game's messages fails these tests. In order they say: find the key to this door, well done,
// go back to the door.
const std::string kLocked = "找到打开这扇门的钥匙！";
const std::string kOpened = "干得好!!!";
const std::string kTaken = "回到门口。";

// A door turned by 30 degrees and two keys pointing to it, far from the
// soul so only the contacts the tests make happen.
std::string scene(bool doorLocked = true, bool bank = false) {
    // Door and Key get different clips, ui_click and ui_back, so a test can tell from the clip
    // alone which of them sounded. Key2 sets no clip and no rotation and keeps what its template
    // gives.
    std::string s = R"({ "entities": [)";
    if (bank) s += R"({ "template": "prefab_Stores", "name": "Stores" },)";
    s += R"(
      { "template": "prefab_HUD", "name": "HUD" },
      { "name": "Player", "tag": "Player", "position": [0, -20],
        "components": [ { "type": "CircleCollider2D", "radius": 0.3 } ] },
      { "template": "prefab_Door", "name": "Door", "position": [1, 2], "rotation": 30,
        "zDoor": { "isLock": )" +
         std::string(doorLocked ? "true" : "false") + R"(, "InteractionSoundEffect": "ui_click" } },
      { "template": "prefab_Key", "name": "Key", "position": [-2, 3], "rotation": 15,
        "zKey": { "door": "Door", "InteractionSoundEffect": "ui_back" } },
      { "template": "prefab_Key", "name": "Key2", "position": [-4, 3], "zKey": { "door": "Door" } } ] })";
    return s;
}

// Each test gets a fresh scene with a locked door, already run for one frame. The helpers look
// entities up by name on each call instead of keeping pointers, because keys and doors disappear
// during a test.
struct DoorKey : ::testing::Test {
    Harness h;
    void SetUp() override {
        ASSERT_TRUE(h.loadText(scene()));
        h.run(1);
    }
    vl::Entity* player() { return h.find("Player"); }
    // Calls the door's contact handler directly instead of moving bodies together, then runs a
    // frame so that a destroyed door is gone from find(). The named door must still exist, since
    // the lookup is used without a null check.
    void bump(const std::string& door) {
        vl::Collision c;
        c.entity = player();
        c.collider = player()->getComponent<vl::Collider>();
        h.find(door)->getComponent<zDoor>()->OnCollisionEnter(c);
        h.run(1);
    }
    // Works like bump(), but through the key's trigger handler, which takes the soul's collider
    // rather than a collision. The key must still be in the scene.
    void take(const std::string& key) {
        h.find(key)->getComponent<zKey>()->OnTriggerEnter(*player()->getComponent<vl::Collider>());
        h.run(1);
    }
    std::string message() { return h.get("HUD/Canvas/Message", "Text.text").get<std::string>(); }
    // Counts over the whole play log, not since the previous call; each comparison adds 0 or 1.
    int plays(const std::string& clip) {
        int n = 0;
        for (const auto& p : h.engine.subsystem<vl::Audio>()->played()) n += p.clip == clip;
        return n;
    }
    // Gives null if the clip was never played, so callers first assert that it was.
    const vl::Audio::Played* lastPlay(const std::string& clip) {
        const vl::Audio::Played* last = nullptr;
        for (const auto& p : h.engine.subsystem<vl::Audio>()->played())
            if (p.clip == clip) last = &p;
        return last;
    }
};

TEST_F(DoorKey, LockedDoorShowsItsMessageForASecondOnEveryBumpAndStays) {
    // The two waits bracket the message's life: still shown after 0.9 s, gone after 1.1 s. Each
    // round therefore starts with an empty text, and three rounds show that the door does not warn
    // just once.
    for (int i = 0; i < 3; ++i) {
        bump("Door");
        EXPECT_EQ(message(), kLocked) << "bump " << i + 1;
        h.runFor(0.9);
        EXPECT_EQ(message(), kLocked) << "bump " << i + 1;
        h.runFor(0.2);
        EXPECT_EQ(message(), "") << "bump " << i + 1;
    }
    EXPECT_NE(h.find("Door"), nullptr);
    EXPECT_EQ(plays("ui_click"), 0);
    EXPECT_EQ(h.find("PS_DoorBurst"), nullptr);
    // A contact from anything but the soul is ignored.
    vl::Collision other;
    other.entity = h.find("Key2");
    h.find("Door")->getComponent<zDoor>()->OnCollisionEnter(other);
    h.runFor(1.1);
    EXPECT_EQ(message(), "");
}

TEST_F(DoorKey, KeyThenDoorEachLeaveSoundAndBurstWhereTheyWere) {
    take("Key");
    EXPECT_EQ(message(), kTaken);
    // Taking the key changes the lock flag on the door itself, so the later bump needs no key in
    // the scene.
    EXPECT_FALSE(h.get("Door", "zDoor.isLock").get<bool>());
    EXPECT_EQ(h.find("Key"), nullptr);
    ASSERT_NE(lastPlay("ui_back"), nullptr);
    EXPECT_EQ(lastPlay("ui_back")->position, vec3(-2, 3, 0));
    EXPECT_EQ(lastPlay("ui_back")->source, "");  // a one-shot, not the key's own source
    vl::Entity* keyBurst = h.find("PS_KeyBurst");
    ASSERT_NE(keyBurst, nullptr);
    EXPECT_EQ(keyBurst->position(), vec3(-2, 3, 0));
    // The burst takes over the key's 15 degree turn as well as its place; the door's burst does
    // the same with 30 degrees.
    EXPECT_NEAR(keyBurst->eulerAngles().z, 15, 1e-3);

    bump("Door");
    EXPECT_EQ(message(), kOpened);
    EXPECT_EQ(h.find("Door"), nullptr);
    // Asserting exactly one play also guarantees that lastPlay() below is not null.
    ASSERT_EQ(plays("ui_click"), 1);
    EXPECT_EQ(lastPlay("ui_click")->position, vec3(1, 2, 0));
    vl::Entity* doorBurst = h.find("PS_DoorBurst");
    ASSERT_NE(doorBurst, nullptr);
    EXPECT_EQ(doorBurst->position(), vec3(1, 2, 0));
    EXPECT_NEAR(doorBurst->eulerAngles().z, 30, 1e-3);
    // The bursts are the scene's: they outlive what left them.
    h.run(30);
    EXPECT_NE(h.find("PS_KeyBurst"), nullptr);
}

TEST_F(DoorKey, EitherOfTwoKeysOpensTheDoorAndTheOtherStillVanishes) {
    take("Key2");
    EXPECT_FALSE(h.get("Door", "zDoor.isLock").get<bool>());
    bump("Door");
    ASSERT_EQ(h.find("Door"), nullptr);
    // Taken after the door is gone, so the comparison at the end covers just the second key, whose
    // door reference no longer leads anywhere.
    const std::size_t errors = h.engine.log.errorCount();
    take("Key");  // its door is gone
    EXPECT_EQ(message(), kTaken);
    EXPECT_EQ(h.find("Key"), nullptr);
    // Key2 was taken too but has no ui_back override, so the single play belongs to Key.
    EXPECT_EQ(plays("ui_back"), 1);
    EXPECT_EQ(h.engine.log.errorCount(), errors);
}

TEST(DoorStartingOpen, OpensOnTheFirstTouchWithoutAKey) {
    Harness h;
    // With isLock false in the scene, the first contact goes straight to the opening branch:
    // message, burst and removal, with no key taken.
    ASSERT_TRUE(h.loadText(scene(false)));
    h.run(1);
    vl::Collision c;
    c.entity = h.find("Player");
    h.find("Door")->getComponent<zDoor>()->OnCollisionEnter(c);
    h.run(1);
    EXPECT_EQ(h.find("Door"), nullptr);
    EXPECT_EQ(h.get("HUD/Canvas/Message", "Text.text"), kOpened);
    EXPECT_NE(h.find("PS_DoorBurst"), nullptr);
}

TEST(DoorKeyClips, TheSoundBankReplacesTheSceneClipsWhenItExists) {
    for (bool bank : {false, true}) {
        Harness h;
        ASSERT_TRUE(h.loadText(scene(true, bank)));
        h.run(1);
        // Without the bank the scene's own clip survives the first frame; with it the field itself
        // has been overwritten by then, so the name set in the scene is lost.
        EXPECT_EQ(h.get("Door", "zDoor.InteractionSoundEffect"), bank ? "ISE_Door" : "ui_click")
            << bank;
        EXPECT_EQ(h.get("Key", "zKey.InteractionSoundEffect"), bank ? "ISE_Key" : "ui_back")
            << bank;
    }
}

// A scene must give every key its door; a key made at run time without one
// stays where it is when taken.
TEST(KeyWithoutDoor, IsRefusedInASceneAndStaysWhenMadeAtRunTime) {
    Harness h;
    // Left open after the soul's entry, so each load below closes the array and object itself, the
    // first one after adding a key without a door.
    const std::string base = R"({ "entities": [
      { "template": "prefab_HUD", "name": "HUD" },
      { "name": "Player", "tag": "Player", "components": [ { "type": "CircleCollider2D" } ] })";
    EXPECT_FALSE(h.loadText(base + R"(,
      { "template": "prefab_Key", "name": "Lost", "position": [9, 9] } ] })"));
    // The message must name the file, the entity and the field, so that whoever edits the scene
    // can find the mistake.
    EXPECT_NE(h.engine.scenes.lastError().find("test.json: Lost: zKey.door must be set"),
              std::string::npos)
        << h.engine.scenes.lastError();
    ASSERT_TRUE(h.loadText(base + "] }"));
    // Instantiating skips the scene's check, which is how a key can exist with no door. It is
    // renamed so that find() can reach it below.
    vl::Entity* lost = h.engine.instantiate(vl::TemplateRef{"prefab_Key"}, vl::vec3(9, 9, 0),
                                            vl::quat(1, 0, 0, 0));
    ASSERT_NE(lost, nullptr);
    lost->setName("Lost");
    h.run(1);
    h.find("Lost")->getComponent<zKey>()->OnTriggerEnter(
        *h.find("Player")->getComponent<vl::Collider>());
    h.run(1);
    // The key is neither removed nor replaced by a burst: without a door, the pickup has no
    // visible effect.
    EXPECT_NE(h.find("Lost"), nullptr);
    EXPECT_EQ(h.find("PS_KeyBurst"), nullptr);
}

}  // namespace
