// The preference store on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/log.hpp"
#include "platform/prefs.hpp"
#include "support/harness.hpp"

namespace {

TEST(Prefs, MissingKeyReadsZeroAndValuesSurviveARestart) {
    const std::string dir = vltest::tempDir("prefs");
    {
        vl::Log log;
        vl::Prefs p(log);
        p.open(dir);
        EXPECT_EQ(p.getInt("C0_Map_Unlock"), 0);
        EXPECT_FALSE(p.hasKey("C0_Map_Unlock"));
        p.setInt("C0_Map_Unlock", 3);
        p.setInt("C0_BestTime_0", 52);
        EXPECT_TRUE(p.flush());
    }
    vl::Log log;
    vl::Prefs p(log);
    p.open(dir);
    EXPECT_EQ(p.getInt("C0_Map_Unlock"), 3);
    EXPECT_EQ(p.getInt("C0_BestTime_0"), 52);
    p.deleteAll();
    p.flush();
    vl::Prefs q(log);
    q.open(dir);
    EXPECT_TRUE(q.all().empty());
}

TEST(Prefs, EngineFlushesAtTheEndOfTheFrame) {
    const std::string dir = vltest::tempDir("prefs-engine");
    vl::EngineConfig cfg;
    cfg.dataDir = dir;
    vltest::Harness h(cfg);
    h.engine.prefs.setInt("Circle_Unlock", 1);
    EXPECT_TRUE(h.engine.prefs.dirty());
    h.run(1);
    EXPECT_FALSE(h.engine.prefs.dirty());
    vl::Log log;
    vl::Prefs other(log);
    other.open(dir);
    EXPECT_EQ(other.getInt("Circle_Unlock"), 1);
}

TEST(Prefs, CorruptOrTamperedFileIsMovedAsideNotLost) {
    for (const std::string& junk :
         {std::string("{ not json"), std::string(""), vl::Prefs::encode({{"a", 1}}).replace(0, 0, " "),
          [] {
              std::string s = vl::Prefs::encode({{"a", 1}});
              s.replace(s.find("\"a\": 1"), 6, "\"a\": 9");  // value changed, checksum not
              return s;
          }()}) {
        const std::string dir = vltest::tempDir("prefs-bad");
        std::ofstream(std::filesystem::path(dir) / "prefs.json") << junk;
        vl::Log log;
        vl::Prefs p(log);
        p.open(dir);
        const bool valid = junk.find("\"a\": 1") != std::string::npos;
        if (valid) {
            EXPECT_EQ(p.getInt("a"), 1);  // leading space is still a good file
            continue;
        }
        EXPECT_TRUE(p.all().empty());
        ASSERT_EQ(log.errorCount(), 1u) << junk;
        EXPECT_NE(log.lines()[0].text.find("moved aside"), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir) / "prefs.json.bad-1"));
        p.setInt("b", 2);
        EXPECT_TRUE(p.flush());
    }
}

}  // namespace
