// Sound synthesis from parameter files.
#include "platform/synth.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/harness.hpp"

using vl::json;

namespace {

// Rounds to the nearest sample instead of truncating, because a product such as 0.1 times the rate
// can land just under a whole number in floating point and would then come out one sample short.
std::size_t samplesFor(double seconds) {
    return static_cast<std::size_t>(std::llround(seconds * vl::kSynthRate));
}

// Returns the largest distance from zero, or 0 for an empty clip. Samples are widened to int
// first, so -32768 gives 32768 and also fails a check against full scale.
int peak(const std::vector<std::int16_t>& s) {
    int p = 0;
    for (auto v : s) p = std::max(p, std::abs(static_cast<int>(v)));
    return p;
}

TEST(Synth, EveryWaveformHasTheRightLengthNoClippingAndSilentEdges) {
    for (const char* wave : {"sine", "square", "triangle", "saw", "noise"}) {
        // Three loud layers summed: the mix is scaled down instead of clipped.
        json doc = {
            {"duration", 0.25},
            {"volume", 1.0},
            {"layers",
             {{{"wave", wave}, {"freq", 440}, {"freqEnd", 880}, {"attack", 0}, {"release", 0}},
              {{"wave", wave}, {"freq", 660}},
              {{"wave", wave}, {"freq", 220}, {"lowpass", 800}}}}};
        const auto s = vl::synthesize(doc, wave);
        // Has to be an ASSERT: front() and back() below are undefined on an empty vector.
        ASSERT_EQ(s.size(), samplesFor(0.25)) << wave;
        // The lower bound catches a mix that avoids clipping by being scaled down to almost
        // nothing.
        EXPECT_GT(peak(s), 10000) << wave << " is audible";
        // 32767 is the largest 16-bit sample, so one value clamped to it is enough to fail.
        EXPECT_LT(peak(s), 32767) << wave << " never hits full scale";
        // The first layer sets attack and release to 0, so the quiet edges must hold even when a
        // layer asks for no fade.
        EXPECT_LT(std::abs(s.front()), 200) << wave << " starts without a click";
        EXPECT_LT(std::abs(s.back()), 200) << wave << " ends without a click";
    }
}

TEST(Synth, NoteSequencesAndLayersSetTheLengthAndNoiseIsSeeded) {
    // 120 beats per minute: a beat is 0.5 s; "C4 r E4:2" is 4 beats.
    json seq = {{"tempo", 120},
                {"loop", true},
                {"tracks", {{{"wave", "triangle"}, {"notes", "C4 r E4:2"}}}}};
    // No "duration" is given here, so the length comes from the notes: 1 + 1 + 2 beats at 0.5 s
    // each make 2 s.
    EXPECT_EQ(vl::synthesize(seq, "seq").size(), samplesFor(2.0));
    EXPECT_TRUE(vl::soundInfo(seq, "seq").loop);
    json late = {{"layers", {{{"freq", 300}, {"start", 0.1}, {"duration", 0.2}}}}};
    // The end of the layer sets the length, 0.1 + 0.2 s. That sum is not exactly 0.3 in a double,
    // hence the tolerance.
    EXPECT_NEAR(vl::soundInfo(late, "late").duration, 0.3, 1e-9);
    const auto silentStart = vl::synthesize(late, "late");
    // The layer starts at 0.1 s, so the samples before it must be exactly zero. The 4000 looked at
    // fit into that gap as long as the rate is at least 40000 per second.
    EXPECT_EQ(peak(std::vector<std::int16_t>(silentStart.begin(), silentStart.begin() + 4000)), 0);

    json noise = {{"duration", 0.1}, {"seed", 5}, {"layers", {{{"wave", "noise"}}}}};
    EXPECT_EQ(vl::synthesize(noise, "n"), vl::synthesize(noise, "n"));
    // A json copy is independent, so changing the seed below leaves the first document as it was.
    json other = noise;
    other["seed"] = 6;
    EXPECT_NE(vl::synthesize(noise, "n"), vl::synthesize(other, "n"));
}

TEST(Synth, MistakesAreReportedWithTheLabelAndWhat) {
    struct Case {
        json doc;
        const char* complaint;
    };
    // Each document holds one mistake, so the complaint can't come from another check. Layers
    // count from 1 in messages. The track cases need no "duration", since notes give the length.
    const Case cases[] = {
        {json::array(), "is an object"},
        {{{"duration", 1}}, "needs \"layers\" or \"tracks\""},
        {{{"duration", 1}, {"layers", {{{"wave", "pulse"}}}}}, "layer 1: unknown wave \"pulse\""},
        {{{"layers", {{{"freq", 440}}}}}, "needs a \"duration\""},
        {{{"duration", 1}, {"layers", {{{"freq", 50000}}}}}, "\"freq\" must be between"},
        {{{"duration", 1}, {"layers", {{{"frq", 440}}}}}, "unknown key \"frq\""},
        {{{"duration", 1000}, {"layers", {{{"freq", 440}}}}}, "\"duration\" must be between"},
        {{{"tracks", {{{"notes", "C4 H2"}}}}}, "bad note \"H2\""},
        {{{"tracks", {{{"notes", "C4:x"}}}}}, "bad note length"},
    };
    for (const auto& c : cases) {
        try {
            vl::synthesize(c.doc, "fx_label");
            ADD_FAILURE() << "accepted " << c.doc.dump();
        } catch (const vl::SoundError& e) {
            const std::string what = e.what();
            // rfind with position 0 can match at the very start and nowhere else, which makes this
            // a test for the prefix.
            EXPECT_EQ(what.rfind("fx_label: ", 0), 0u) << what;
            EXPECT_NE(what.find(c.complaint), std::string::npos) << what;
        }
    }
}

TEST(Synth, SoundFilesLoadByNameAndBadOnesNameTheirFile) {
    const std::string dir = vltest::tempDir("sounds");
    std::filesystem::create_directories(dir + "/sounds");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything loads it. Its first line is a comment, which the loader has to accept.
    std::ofstream(dir + "/sounds/fx_ok.json")
        << "// a blip\n{ \"duration\": 0.1, \"layers\": [ { \"freq\": 500 } ] }";
    std::ofstream(dir + "/sounds/fx_broken.json") << "{ \"duration\": 0.1, \"layers\": [ ";
    // This one parses as JSON and fails later, on the value of "duration", so both stages are seen
    // to name the file.
    std::ofstream(dir + "/sounds/fx_wrong.json") << "{ \"duration\": -1, \"layers\": [ { } ] }";
    const auto ok = vl::loadSoundFile(dir, "fx_ok");
    EXPECT_EQ(ok.samples.size(), samplesFor(0.1));
    EXPECT_NEAR(ok.duration(), 0.1, 1e-9);
    // The last name would lead to the existing fx_ok.json if it were joined to the folder, so its
    // refusal has to come from a check of the name itself.
    for (auto [name, complaint] : std::vector<std::pair<std::string, std::string>>{
             {"fx_broken", "fx_broken.json: malformed JSON"},
             {"fx_wrong", "fx_wrong.json: \"duration\" must be"},
             {"fx_missing", "no sound named \"fx_missing\""},
             {"../sounds/fx_ok", "bad sound name"}}) {
        try {
            vl::loadSoundFile(dir, name);
            ADD_FAILURE() << name;
        } catch (const vl::SoundError& e) {
            EXPECT_NE(std::string(e.what()).find(complaint), std::string::npos) << e.what();
        }
    }
}

TEST(Synth, TheShippedSoundsLoad) {
    // Every clip file checks out (rendering the long music loops is left to the program).
    for (const auto& f :
         std::filesystem::directory_iterator(std::string(VORLANTH_SOURCE_ASSETS) + "/sounds")) {
        if (f.path().extension() != ".json") continue;
        const std::string name = f.path().stem().string();
        EXPECT_NO_THROW(vl::soundInfo(vl::readSoundFile(VORLANTH_SOURCE_ASSETS, name), name))
            << name;
    }
    for (const char* name : {"ui_click", "ui_back", "win"}) {
        const auto s = vl::loadSoundFile(VORLANTH_SOURCE_ASSETS, name);
        EXPECT_GT(s.samples.size(), 1000u) << name;
        EXPECT_LT(std::abs(s.samples.front()), 100) << name;
        EXPECT_LT(std::abs(s.samples.back()), 100) << name;
    }
}

}  // namespace
