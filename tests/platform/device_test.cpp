// Device services, headless: opening addresses and vibration.
#include "platform/device.hpp"

#include <gtest/gtest.h>

#include "support/harness.hpp"

using vl::Device;
using vltest::Harness;

namespace {

// Headless, openURL reports through its return value and one log line, so both branches are
// checked against the log.
TEST(Device, OnlyHttpAndHttpsAddressesAreOpened) {
    Harness h;
    // The third address shows that the scheme matches in upper case and is logged as written.
    for (const char* ok :
         {"https://example.com/rate?id=1", "http://example.com", "HTTPS://Example.com/a#b"}) {
        EXPECT_TRUE(Device::openURL(h.engine, ok)) << ok;
        EXPECT_TRUE(h.logged(std::string("device: open ") + ok)) << "headless: logged, not opened";
    }
    // Refused here are other schemes, a missing scheme or host, empty text, and spaces or control
    // characters anywhere, even in front.
    for (const char* bad :
         {"ftp://example.com/file", "file:///etc/passwd", "javascript:alert(1)",
          "https://example.com/a b", "https://example.com/\n; rm -rf ~", "https://", "http:///x",
          "mailto:a@b.c", "example.com", "", " https://example.com", "https://exa\tmple.com"}) {
        h.engine.log.clear();
        EXPECT_FALSE(Device::openURL(h.engine, bad)) << bad;
        ASSERT_EQ(h.engine.log.lines().size(), 1u) << bad;
        EXPECT_EQ(h.engine.log.lines()[0].text.rfind("device: refused to open", 0), 0u) << bad;
        EXPECT_EQ(h.engine.log.lines()[0].text.find('\n'), std::string::npos)
            << "control characters escaped";
    }
}

TEST(Device, VibrationHeadlessIsOnlyLogged) {
    Harness h;
    Device::vibrate(h.engine, 300);
    // Zero milliseconds leaves no line, hence a count of 1 after two calls.
    Device::vibrate(h.engine, 0);
    EXPECT_TRUE(h.logged("device: vibrate 300 ms"));
    EXPECT_EQ(h.engine.log.lines().size(), 1u);
}

}  // namespace
