/*
 * Stamps each diagnostic line with the current frame and time and keeps it in memory, echoing it
 * first when echo is on; the queries scan that kept list.
 */
#include "platform/log.hpp"

#include <algorithm>

#include "platform/log_file.hpp"

namespace vl {

void Log::add(LogLevel level, std::string text) {
    if (echo_) {
        const char* prefix = level == LogLevel::Error     ? "error: "
                             : level == LogLevel::Warning ? "warning: "
                                                          : "";
        echoLine(std::string(prefix) + text);
    }
    // Checked after the echo, so a line past the cap is still echoed. The oldest lines stay and
    // the new one is dropped.
    if (lines_.size() >= kMaxLines) return;
    lines_.push_back(LogLine{frame_, time_, level, std::move(text)});
}

void Log::reserve(std::size_t room) {
    // With 19990 lines held and room for 50 asked, n is 20000.
    const std::size_t n = std::min(lines_.size() + room, kMaxLines);
    if (lines_.capacity() < n) lines_.reserve(n);
}

bool Log::contains(const std::string& text) const { return count(text) > 0; }

std::size_t Log::count(const std::string& text) const {
    return static_cast<std::size_t>(std::count_if(
        lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == text; }));
}

std::size_t Log::errorCount() const {
    return static_cast<std::size_t>(std::count_if(
        lines_.begin(), lines_.end(), [](const LogLine& l) { return l.level == LogLevel::Error; }));
}

}  // namespace vl
