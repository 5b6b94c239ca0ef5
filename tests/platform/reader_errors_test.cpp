// Faults in the file readers found by the fuzz targets (fuzz/) and while
// writing them.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/animation.hpp"
#include "platform/prefs.hpp"
#include "platform/scene_build.hpp"
#include "platform/synth.hpp"
#include "support/harness.hpp"

namespace {

// Numbers past the range of a double make the JSON parser throw
// out_of_range rather than parse_error.
const char* const kHugeNumbers[] = {"1e999", "99e99999999999", "-2e400"};

TEST(PlatformReaderErrors, NumbersOutOfRangeAreReportedWithTheFile) {
    vltest::Harness h;
    auto* anim = h.engine.subsystem<vl::Animation>();
    ASSERT_NE(anim, nullptr);
    const std::string dir = vltest::tempDir("reader_errors");
    std::filesystem::create_directories(dir + "/sounds");
    for (const char* n : kHugeNumbers) {
        SCOPED_TRACE(n);
        const std::string num = n;
        try {
            vl::SceneBuild b(h.engine, "big.json");
            b.parse(R"({ "entities": [ { "name": "A", "position": [)" + num + R"(, 0] } ] })");
            ADD_FAILURE() << "scene parsed";
        } catch (const vl::SceneError& e) {
            EXPECT_NE(std::string(e.what()).find("big.json"), std::string::npos) << e.what();
        }
        try {
            anim->define("big", R"({ "layers": [ { "name": "Base", "weight": )" + num + " } ] }");
            ADD_FAILURE() << "controller parsed";
        } catch (const vl::AnimError& e) {
            EXPECT_NE(std::string(e.what()).find("big.json"), std::string::npos) << e.what();
        }
        std::ofstream(dir + "/sounds/big.json")
            << R"({ "layers": [ { "wave": "sine", "freq": )" << num << " } ] }";
        try {
            vl::readSoundFile(dir, "big");
            ADD_FAILURE() << "sound parsed";
        } catch (const vl::SoundError& e) {
            EXPECT_NE(std::string(e.what()).find("big.json"), std::string::npos) << e.what();
        }
        // A scene load reports it and keeps running.
        EXPECT_FALSE(
            h.loadText(R"({ "entities": [ { "name": "A", "layer": )" + num + " } ] }", "big"));
        EXPECT_NE(h.engine.scenes.lastError().find("big.json"), std::string::npos)
            << h.engine.scenes.lastError();
    }
}

// A value past INT64_MAX read as a signed number wrapped into range (here
// to -1, which the checksum was made for).
TEST(PlatformReaderErrors, PreferenceValuesPastTheSignedRangeAreRefused) {
    for (const char* big : {"18446744073709551615", "9223372036854775808", "2147483648"}) {
        SCOPED_TRACE(big);
        std::string text = vl::Prefs::encode({{"k", -1}});
        const auto at = text.find("\"k\": -1");
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at + 5, 2, big);
        try {
            vl::Prefs::decode(text);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("out of range"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
