#pragma once
// The diagnostic log: UTF-8 lines, echoed to stderr and the log file
// (log_file.hpp) in the game and kept in memory so tests and the state dump
// can read them.
#include <cstdint>
#include <string>
#include <vector>

namespace vl {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    std::int64_t frame = 0;
    double time = 0;
    LogLevel level = LogLevel::Info;
    std::string text;
};

class Log {
public:
    void info(std::string text) { add(LogLevel::Info, std::move(text)); }
    void warn(std::string text) { add(LogLevel::Warning, std::move(text)); }
    void error(std::string text) { add(LogLevel::Error, std::move(text)); }
    void add(LogLevel level, std::string text);

    const std::vector<LogLine>& lines() const { return lines_; }
    bool contains(const std::string& text) const;
    std::size_t count(const std::string& text) const;
    std::size_t errorCount() const;
    void clear() { lines_.clear(); }
    // Room for `room` more lines (within kMaxLines) without growing.
    void reserve(std::size_t room);

    void setEcho(bool on) { echo_ = on; }
    // Stamps added lines; the engine keeps these current.
    void setClock(std::int64_t frame, double time) {
        frame_ = frame;
        time_ = time;
    }
    // Lines beyond this many are dropped from memory (never from stderr),
    // so a long session cannot grow without bound.
    static constexpr std::size_t kMaxLines = 20000;

private:
    std::vector<LogLine> lines_;
    bool echo_ = false;
    std::int64_t frame_ = 0;
    double time_ = 0;
};

}  // namespace vl
