#pragma once
// Device services: vibration and opening a web address.
#include <string>

namespace vl {

class Engine;

class Device {
public:
    // Vibrates when the device can and the player's "vibration" setting is
    // on; otherwise nothing happens.
    static void vibrate(Engine& e, int milliseconds = 300);
    // Only http:// and https:// addresses, opened by the system browser
    // (never through a shell); anything else is refused with a log line.
    // Headless, both are written to the log instead ("device: vibrate 300
    // ms", "device: open https://...").
    static bool openURL(Engine& e, const std::string& url);
    // http:// or https:// followed by a host and no spaces or control
    // characters.
    static bool validURL(const std::string& url);
};

}  // namespace vl
