#pragma once
// The program's log file, <dir>/vorlanth.log: every line the program echoes
// to stderr is written there too, so a player can send it with a report.
//
// Opening it keeps the last `runs` runs: the files of earlier runs move up
// (vorlanth.log to vorlanth.log.1, and so on; the oldest is removed). One
// run writes at most `maxBytes`; past that a last line says so and the rest
// of the run goes to stderr only. The file is one per process.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace vl {

class LogFile {
public:
    static constexpr int kRuns = 5;
    static constexpr std::size_t kMaxBytes = 1 << 20;

    // False, with the reason in `error`, when the folder or file cannot be
    // made; the program then logs to stderr only.
    static bool open(const std::filesystem::path& dir, std::string& error,
                     std::size_t maxBytes = kMaxBytes, int runs = kRuns);
    static void close();
    static bool isOpen();
    static std::filesystem::path path();
    // The open file's descriptor, -1 when none (for the crash handler,
    // which may only write to a descriptor opened beforehand).
    static int fd();
    // Appends `text` as given (lines end in '\n').
    static void write(std::string_view text);
};

// Writes a line (no trailing newline) to stderr and to the log file.
void echoLine(std::string_view line);

}  // namespace vl
