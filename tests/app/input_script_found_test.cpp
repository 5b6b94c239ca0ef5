// Faults fuzz/fuzz_input_script.cpp found in the input-script reader.
#include <gtest/gtest.h>

#include "app/input_script.hpp"

namespace {

// Script text reaches string fields, the state dump and recordings, which
// are JSON: a line that is not UTF-8 is refused when the script is read
// (formatting such an event threw).
TEST(AppInputScriptFound, LinesThatAreNotUtf8AreRefusedWithFileAndLine) {
    const char* const bad[] = {
        "1 set P A.text \"two wo\x89"
        "ds\"",                    // stray continuation byte
        "1 set P A.text caf\xC3",  // cut short
        "1 tap Over\xC0\xAF"
        "long",                    // overlong '/'
        "1 tap \xED\xA0\x80",      // surrogate
        "1 tap \xF4\x90\x80\x80",  // past U+10FFFF
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        try {
            vlapp::parseInputScript(std::string("0 key-down A\n") + line + "\n", "replay.txt");
            ADD_FAILURE() << "accepted";
        } catch (const vlapp::InputScriptError& e) {
            EXPECT_STREQ(e.what(), "replay.txt:2: the line is not valid UTF-8");
        }
    }
    // Well-formed text of every length still reads, and formats back.
    const auto events = vlapp::parseInputScript("1 set P A.text \"é你好😀\" # 注释\n", "ok.txt");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].value, "é你好😀");
    EXPECT_NE(vlapp::formatEvent(events[0]).find("é你好😀"), std::string::npos);
}

// Positions are floats: a coordinate past their range was taken and became
// infinite (and the formatted "-inf" did not read back).
TEST(AppInputScriptFound, MoveCoordinatesMustFitAPosition) {
    for (const char* line : {"1 move P 12 -1e300", "1 move P 3.5e38 0", "1 move P 0 0 1e39"}) {
        SCOPED_TRACE(line);
        try {
            vlapp::parseInputScript(line, "m.txt");
            ADD_FAILURE() << "accepted";
        } catch (const vlapp::InputScriptError& e) {
            EXPECT_NE(std::string(e.what()).find("out of range for a position"), std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(vlapp::parseInputScript("1 move P 3e38 -3e38", "m.txt").at(0).position.x, 3e38f);
}

// A formatted event reads back as the same event, whatever its target and
// member hold (a quoted member with spaces was written unquoted).
TEST(AppInputScriptFound, FormattedEventsReadBack) {
    const char* const lines[] = {
        "1 set \"a b\" \"My Comp.the field\" 2",
        "1 call X \"C.op # not a comment\" \"arg\"",
        "1 call X \"\\\"C.op\"",
        "1 set X C.text \"two words # and more\"",
        "1 tap \"#hash\"",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        const auto a = vlapp::parseInputScript(line, "a.txt");
        ASSERT_EQ(a.size(), 1u);
        const std::string again = vlapp::formatEvent(a[0]);
        const auto b = vlapp::parseInputScript(again, "b.txt");
        ASSERT_EQ(b.size(), 1u) << again;
        EXPECT_EQ(b[0].kind, a[0].kind) << again;
        EXPECT_EQ(b[0].target, a[0].target) << again;
        EXPECT_EQ(b[0].member, a[0].member) << again;
        EXPECT_EQ(b[0].value, a[0].value) << again;
    }
}

}  // namespace
