// The player's settings on disk: defaults, persistence across runs, damaged
// files and values the game does not take.
#include "platform/settings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/log.hpp"
#include "support/harness.hpp"

namespace {

namespace fs = std::filesystem;

// Checks the settings store on disk, both inside an engine and on its own. open() starts from
// defaults and takes over the values it accepts from settings.json, set() judges a single value,
// and flush() or the end of an engine frame writes the file. A file with a wrong overall shape is
// set aside whole, while a bad value in a good file costs only that value. The small helpers here
// read and write raw files and search the log.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The stream is a temporary and closes at the end of the statement, so the text is on disk before
// a store opens the file.
void writeFile(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// Text and level must match on the same line, so an error with the right words does not pass for a
// warning.
bool logHas(const vl::Log& log, const std::string& part, vl::LogLevel level) {
    for (const auto& l : log.lines())
        if (l.level == level && l.text.find(part) != std::string::npos) return true;
    return false;
}

TEST(Settings, DefaultsThenValuesSurviveARestartOfTheEngine) {
    const std::string dir = vltest::tempDir("settings");
    {
        vl::EngineConfig cfg;
        cfg.dataDir = dir;
        vl::Engine e(cfg);
        // Compares the complete set, so adding a setting or changing a default means updating this
        // list.
        const vl::json d = e.settings.toJson();
        EXPECT_EQ(d, (vl::json{{"musicVolume", 1.0},
                               {"effectsVolume", 1.0},
                               {"vibration", true},
                               {"screenShake", true},
                               {"language", "zh"},
                               {"pauseWhenUnfocused", true},
                               {"ghost", true}}));
        EXPECT_TRUE(e.settings.set(vl::setting::kMusicVolume, 0.3));
        EXPECT_TRUE(e.settings.set(vl::setting::kVibration, false));
        EXPECT_TRUE(e.settings.set(vl::setting::kLanguage, std::string("en")));
        EXPECT_TRUE(e.settings.set(vl::setting::kGhost, false));
        e.step(1.0 / 60);  // the end of the frame writes the file
        EXPECT_FALSE(e.settings.dirty());
        EXPECT_TRUE(fs::exists(fs::path(dir) / "settings.json"));
        // No temporary file may be left behind once the frame has saved.
        EXPECT_FALSE(fs::exists(fs::path(dir) / "settings.json.tmp"));
    }
    vl::EngineConfig cfg;
    cfg.dataDir = dir;
    vl::Engine e(cfg);
    EXPECT_FLOAT_EQ(e.settings.getFloat(vl::setting::kMusicVolume), 0.3f);
    EXPECT_FALSE(e.settings.getBool(vl::setting::kVibration));
    EXPECT_EQ(e.settings.getString(vl::setting::kLanguage), "en");
    EXPECT_FALSE(e.settings.getBool(vl::setting::kGhost));
    EXPECT_TRUE(e.settings.getBool(vl::setting::kScreenShake));  // untouched: the default
    // Progress is not mixed in: the preference store holds none of it.
    EXPECT_FALSE(e.prefs.hasKey("musicVolume"));
    fs::remove_all(dir);
}

TEST(Settings, ADamagedFileIsMovedAsideWithAWarningAndTheDefaultsHold) {
    // Besides broken JSON and an empty file, these include valid JSON of the wrong shape: an
    // array, another format name, and values that are not an object.
    const char* damaged[] = {
        "{\"format\": \"vorlanth-settings-1\", \"values\": {\"musicVolume\": 0.2",  // cut short
        "[1, 2, 3]",
        "{\"format\": \"something-else\", \"values\": {}}",
        "{\"format\": \"vorlanth-settings-1\", \"values\": 7}",
        "",
    };
    for (const char* text : damaged) {
        const std::string dir = vltest::tempDir("settings_bad");
        const fs::path file = fs::path(dir) / "settings.json";
        writeFile(file, text);
        // Takes the first free name in advance, so the damaged file has to go to bad-2.
        writeFile(fs::path(dir) / "settings.json.bad-1", "an earlier one");
        vl::Log log;
        vl::Settings s(log);
        s.open(dir);
        EXPECT_FLOAT_EQ(s.getFloat(vl::setting::kMusicVolume), 1.0f) << text;
        EXPECT_EQ(s.getString(vl::setting::kLanguage), "zh") << text;
        EXPECT_TRUE(logHas(log, "is damaged", vl::LogLevel::Warning)) << text;
        EXPECT_EQ(readFile(fs::path(dir) / "settings.json.bad-2"), text);  // never over bad-1
        EXPECT_EQ(readFile(fs::path(dir) / "settings.json.bad-1"), "an earlier one");
        // Saving works again, into a fresh file.
        EXPECT_TRUE(s.set(vl::setting::kEffectsVolume, 0.5));
        EXPECT_TRUE(s.flush());
        // A second store on the same directory shows that the new value came from the file.
        vl::Settings again(log);
        again.open(dir);
        EXPECT_FLOAT_EQ(again.getFloat(vl::setting::kEffectsVolume), 0.5f) << text;
        fs::remove_all(dir);
    }
}

TEST(Settings, ValuesTheGameDoesNotTakeAreRefusedOneByOne) {
    const std::string dir = vltest::tempDir("settings_values");
    // The file itself is well formed and has the right format name, so it is judged value by value
    // and not moved aside.
    writeFile(fs::path(dir) / "settings.json", R"({"format": "vorlanth-settings-1", "values": {
        "musicVolume": 4, "effectsVolume": "loud", "vibration": false,
        "language": "fr", "noSuchSetting": 1, "screenShake": false}})");
    vl::Log log;
    vl::Settings s(log);
    s.open(dir);
    EXPECT_FLOAT_EQ(s.getFloat(vl::setting::kMusicVolume), 1.0f);    // clamped into 0..1
    EXPECT_FLOAT_EQ(s.getFloat(vl::setting::kEffectsVolume), 1.0f);  // wrong kind: default
    EXPECT_EQ(s.getString(vl::setting::kLanguage), "zh");            // not a choice: default
    EXPECT_FALSE(s.getBool(vl::setting::kVibration));                // the good ones are kept
    EXPECT_FALSE(s.getBool(vl::setting::kScreenShake));
    // musicVolume is not in this list: 4 is a number of the right kind, so it is clamped to 1 and
    // not dropped.
    for (const char* key : {"effectsVolume", "language", "noSuchSetting"})
        EXPECT_TRUE(logHas(log, std::string("dropped \"") + key, vl::LogLevel::Warning)) << key;
    // The same rules hold for a set at run time.
    const std::uint64_t rev = s.revision();
    // Three refusals that must leave the revision alone: a number for an on/off setting, a NaN,
    // which no clamping can bring into range, and an unknown key.
    EXPECT_FALSE(s.set(vl::setting::kGhost, 1.0));
    EXPECT_FALSE(s.set(vl::setting::kMusicVolume, std::nan("")));
    EXPECT_FALSE(s.set("noSuchSetting", true));
    // Clamped to 0 and accepted. The value moves from 1 to 0, which is the one change counted
    // below.
    EXPECT_TRUE(s.set(vl::setting::kMusicVolume, -2.0));
    EXPECT_FLOAT_EQ(s.getFloat(vl::setting::kMusicVolume), 0.0f);
    EXPECT_EQ(s.revision(), rev + 1);  // one change, counted once
    // Returns true although nothing changes: the result tells whether the value was accepted, and
    // the revision whether it differed.
    EXPECT_TRUE(s.set(vl::setting::kMusicVolume, 0.0));
    EXPECT_EQ(s.revision(), rev + 1);  // the same value is no change
    fs::remove_all(dir);
}

}  // namespace
