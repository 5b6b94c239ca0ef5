// The ghost of the best run: its track file reads back exactly and refuses
// damage; a kept run plays frame for frame beside the soul and changes
// nothing in the level; only a faster win replaces it; the switch and a
// damaged file leave the level without a ghost.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "level/ghost_track.hpp"
#include "level/zGhost.hpp"
#include "support/harness.hpp"

namespace {

using vltest::dumpEntity;

namespace fs = std::filesystem;
using nlohmann::json;

TEST(GhostTrack, WrittenAndReadBackExactly) {
    GhostTrack g;
    g.scene = "0_3";
    g.seconds = 61.25f;
    g.deaths = 2;
    g.samples = {{1.0f / 60, 0.1f, -0.3f, true},
                 {2.0f / 60, 0.123456789f, 1e-7f, false},
                 {3.0f / 60, -4.2499995f, 143.00002f, true}};
    std::string why;
    const auto back = GhostTrack::fromJson(g.toJson(), why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->scene, "0_3");
    EXPECT_EQ(back->seconds, g.seconds);
    EXPECT_EQ(back->deaths, 2);
    ASSERT_EQ(back->samples.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back->samples[i].t, g.samples[i].t);
        EXPECT_EQ(back->samples[i].x, g.samples[i].x);
        EXPECT_EQ(back->samples[i].y, g.samples[i].y);
        EXPECT_EQ(back->samples[i].shown, g.samples[i].shown);
    }
}

TEST(GhostTrack, DamagedFilesAreRefusedWithAReason) {
    const char* head = R"({"format": "vorlanth-ghost", "version": 1, "scene": "0_0", )";
    const std::pair<std::string, const char*> cases[] = {
        {"{", "not JSON"},
        {R"({"format": "other", "version": 1})", "not a ghost file"},
        {R"({"format": "vorlanth-ghost", "version": 2})", "unknown version"},
        {std::string(head) + R"("seconds": 1, "deaths": 0, "samples": [0, 1, 2]})",
         "four at a time"},
        {std::string(head) + R"("seconds": 1, "deaths": 0, "samples": [0, 1, "x", 1]})",
         "sample 0"},
        {std::string(head) + R"("seconds": 1, "deaths": 0, "samples": [0, 1, 2, 7]})",
         "shown must be 0 or 1"},
        {std::string(head) + R"("seconds": 1, "deaths": 0, "samples": [1, 0, 0, 1, 0.5, 0, 0, 1]})",
         "goes back in time"},
        {std::string(head) + R"("seconds": -1, "deaths": 0, "samples": []})", "negative"},
        {std::string(head) + R"("seconds": 1, "deaths": 0.5, "samples": []})", "whole number"},
    };
    for (const auto& [text, reason] : cases) {
        std::string why;
        EXPECT_FALSE(GhostTrack::fromJson(text, why)) << text;
        EXPECT_NE(why.find(reason), std::string::npos) << text << " -> " << why;
    }
}

TEST(GhostTrack, PlaysTheSampleOfAFrameAndBlendsBetween) {
    GhostTrack g;
    g.samples = {{0.1f, 0, 0, true}, {0.2f, 1, 2, true}, {0.3f, 5, 5, false}, {0.4f, 9, 9, true}};
    std::size_t cursor = 0;
    vl::vec2 p;
    bool shown = false;
    ASSERT_TRUE(g.at(0.2f, cursor, p, shown));
    EXPECT_EQ(p, vl::vec2(1, 2));
    ASSERT_TRUE(g.at(0.15f, cursor, p, shown));  // back in time: searched again
    EXPECT_NEAR(p.x, 0.5f, 1e-5f);
    EXPECT_NEAR(p.y, 1.0f, 1e-5f);
    ASSERT_TRUE(g.at(0.35f, cursor, p, shown));  // dead: held, not slid to the revival
    EXPECT_EQ(p, vl::vec2(5, 5));
    EXPECT_FALSE(shown);
    EXPECT_FALSE(g.at(0.5f, cursor, p, shown));  // past its end
}

// ---- Through the program, with a level's replay ----

std::string runLevel(const std::string& dataDir, const std::string& replay, int frames,
                     const std::string& dumpName) {
    const std::string dump = dataDir + "/" + dumpName;
    const std::string cmd = std::string("\"") + VORLANTH_BINARY + "\" --headless --scene 0_0" +
                            " --input \"" + VORLANTH_SOURCE_ASSETS + "/replays/" + replay +
                            "\" --frames " + std::to_string(frames) + " --data-dir \"" + dataDir +
                            "\" --dump \"" + dump + "\" > /dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return dump;
}

json readJson(const std::string& file) {
    std::ifstream in(file);
    EXPECT_TRUE(in.good()) << file;
    return in.good() ? json::parse(in) : json();
}

// The level as the dump shows it, less the ghost itself and its recorder.
json levelWithoutGhost(const json& d) {
    json out = json::array();
    for (json e : d["entities"]) {
        const std::string path = e["path"];
        if (path == "Ghost" || path.rfind("Ghost/", 0) == 0) continue;
        if (e.contains("components")) e["components"].erase("zGhost");
        out.push_back(e);
    }
    return out;
}

constexpr int kWholeRun = 12600;  // past the win of 0_0's replays

TEST(GhostRun, ABestRunIsKeptAndPlaysFrameForFrameChangingNothing) {
    const std::string dir = vltest::tempDir("ghost_run");
    const json first = readJson(runLevel(dir, "0_0_3star.input", kWholeRun, "first.json"));
    const std::string file = dir + "/ghosts/0_0.json";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(dumpEntity(first, "Ghost"), nullptr);  // nothing kept before the first win

    // Mid-run on the next try: the ghost stands exactly where the soul does
    // (the same inputs), frame after frame.
    for (int frames : {240, 1201}) {
        const json mid = readJson(runLevel(dir, "0_0_3star.input", frames, "mid.json"));
        const json* ghost = dumpEntity(mid, "Ghost");
        const json* soul = dumpEntity(mid, "Player");
        ASSERT_TRUE(ghost && soul) << frames;
        EXPECT_EQ((*ghost)["position"][0], (*soul)["position"][0]) << frames;
        EXPECT_EQ((*ghost)["position"][1], (*soul)["position"][1]) << frames;
        EXPECT_TRUE((*ghost)["active"].get<bool>());
        // Drawing only: no collider, body, tag or game component.
        EXPECT_EQ((*ghost)["tag"], "Untagged");
        EXPECT_FALSE(ghost->contains("velocity"));
    }

    // The whole run again with the ghost: the level ends exactly as without it.
    const json second = readJson(runLevel(dir, "0_0_3star.input", kWholeRun, "second.json"));
    EXPECT_EQ(levelWithoutGhost(second), levelWithoutGhost(first));
    const json* soul = dumpEntity(second, "Player");
    ASSERT_NE(soul, nullptr);
    EXPECT_TRUE((*soul)["components"]["zPlayer"]["isWin"].get<bool>());
}

TEST(GhostRun, OnlyAFasterWinReplacesTheKeptRun) {
    const std::string dir = vltest::tempDir("ghost_best");
    runLevel(dir, "0_0_3star.input", kWholeRun, "fast.json");
    const std::string file = dir + "/ghosts/0_0.json";
    std::string why;
    std::stringstream fast;
    fast << std::ifstream(file).rdbuf();
    const auto kept = GhostTrack::fromJson(fast.str(), why);
    ASSERT_TRUE(kept) << why;
    // The careful replay dies twice and takes longer: the fast run stays.
    runLevel(dir, "0_0.input", kWholeRun, "slow.json");
    std::stringstream after;
    after << std::ifstream(file).rdbuf();
    EXPECT_EQ(after.str(), fast.str());
    EXPECT_EQ(kept->deaths, 0);

    // The other way round: the slow run is kept first, the fast one replaces it.
    const std::string dir2 = vltest::tempDir("ghost_best2");
    runLevel(dir2, "0_0.input", kWholeRun, "slow.json");
    std::stringstream slow;
    slow << std::ifstream(dir2 + "/ghosts/0_0.json").rdbuf();
    const auto slowKept = GhostTrack::fromJson(slow.str(), why);
    ASSERT_TRUE(slowKept) << why;
    EXPECT_EQ(slowKept->deaths, 2);
    runLevel(dir2, "0_0_3star.input", kWholeRun, "fast.json");
    std::stringstream replaced;
    replaced << std::ifstream(dir2 + "/ghosts/0_0.json").rdbuf();
    const auto now = GhostTrack::fromJson(replaced.str(), why);
    ASSERT_TRUE(now) << why;
    EXPECT_LT(now->seconds, slowKept->seconds);
    EXPECT_EQ(now->deaths, 0);
}

// ---- In the engine: the switch and damage ----

struct GhostStart : ::testing::Test {
    // Level 0_0 with `ghostFile` as its kept run; the ghost after a frame.
    vl::Entity* start(const std::string& ghostFile, bool ghostOn, std::string& log) {
        dir = vltest::tempDir("ghost_start");
        fs::create_directories(dir + "/ghosts");
        std::ofstream(dir + "/ghosts/0_0.json") << ghostFile;
        vl::EngineConfig cfg;
        cfg.dataDir = dir;
        h = std::make_unique<vltest::Harness>(cfg);
        h->engine.settings.set(vl::setting::kGhost, ghostOn);
        EXPECT_TRUE(h->load("0_0"));
        h->run(2);
        log.clear();
        for (const auto& l : h->engine.log.lines()) log += l.text + "\n";
        return h->find("Ghost");
    }
    std::string dir;
    std::unique_ptr<vltest::Harness> h;
};

std::string smallTrack() {
    GhostTrack g;
    g.scene = "0_0";
    g.seconds = 50;
    for (int i = 1; i <= 600; ++i)
        g.samples.push_back({static_cast<float>(i) / 60.0f, 0.5f, 0.01f * i, true});
    return g.toJson();
}

TEST_F(GhostStart, PlaysTheKeptRunUnlessSwitchedOff) {
    std::string log;
    vl::Entity* g = start(smallTrack(), true, log);
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->position().x, 0.5f);
    EXPECT_FLOAT_EQ(g->position().y, 0.02f);  // the sample of frame 2

    EXPECT_EQ(start(smallTrack(), false, log), nullptr);
}

TEST_F(GhostStart, ADamagedFileIsLoggedAndLeftAlone) {
    std::string log;
    EXPECT_EQ(start("{\"format\": \"vorlanth-ghost\", \"version\": 1, \"samples\": [1,", true, log),
              nullptr);
    EXPECT_NE(log.find("ghosts/0_0.json is damaged"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(dir + "/ghosts/0_0.json"));
}

}  // namespace
