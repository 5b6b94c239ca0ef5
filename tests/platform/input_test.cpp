// Key edges: "down" and "up" hold for the one frame the events arrived in.
#include <gtest/gtest.h>

#include "support/harness.hpp"
#include "support/test_components.hpp"

namespace {

// A probe component copies the engine's key state into plain fields during Update, so the test can
// read what a component saw in that frame. The table's rows share one harness and run one frame
// apiece, so a row starts from the key state the row before it left.
struct KeyWatch : vl::Component {
    const vl::TypeInfo& typeInfo() const override { return vltest::tRecorder::staticTypeInfo(); }
    bool down = false, up = false, held = false;
    void Update() override {
        const vl::Input& in = engine().input;
        down = in.getKeyDown("a");  // names are case-blind
        up = in.getKeyUp("A");
        held = in.getKey("A");
    }
};

TEST(Input, PressAndReleaseInOneFrameReadAsBothThenNeither) {
    vltest::Harness h;
    auto* w = h.engine.createEntity("W")->addComponent<KeyWatch>();
    struct Case {
        const char* what;
        bool press, release;
        bool down, up, held;
    };
    const Case cases[] = {
        {"press", true, false, true, false, true},
        {"still held", false, false, false, false, true},
        {"release", false, true, false, true, false},
        {"press and release in one frame", true, true, true, true, false},
        {"nothing", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both events arrive before the frame runs. With press and release together, Update sees
        // down and up true but held false, since the key ends released.
        if (c.press) h.engine.input.pressKey("A");
        if (c.release) h.engine.input.releaseKey("A");
        h.run(1);
        EXPECT_EQ(w->down, c.down);
        EXPECT_EQ(w->up, c.up);
        EXPECT_EQ(w->held, c.held);
    }
}

}  // namespace
