#pragma once
// What the program leaves behind for a bug report: the log file in
// <data dir>/logs (platform/log_file.hpp), with everything written to
// std::cerr copied into it, and a crash handler that writes the fatal
// signal and a short backtrace to stderr and the log file.
#include <filesystem>
#include <optional>
#include <streambuf>
#include <string>

namespace vlapp {

class Diagnostics {
public:
    // Opens <dataDir>/logs/vorlanth.log (no file without a data folder, or
    // when it cannot be written: `problem` says why) and installs the
    // crash handler either way.
    explicit Diagnostics(const std::optional<std::filesystem::path>& dataDir);
    ~Diagnostics();
    Diagnostics(const Diagnostics&) = delete;
    Diagnostics& operator=(const Diagnostics&) = delete;

    std::string problem;

private:
    std::streambuf* cerrBefore_ = nullptr;
    std::streambuf* tee_ = nullptr;
};

// On SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT: writes "vorlanth: fatal
// signal <NAME>" and the backtrace to stderr and to `logFd` (when >= 0),
// using only async-signal-safe calls on descriptors opened beforehand, then
// hands the signal on to whatever handled it before (the default action
// ends the process as the signal would have). Runs on its own stack, so a
// stack overflow is reported too. An uncaught exception first writes
// "vorlanth: uncaught exception: <what>" to both. Calling it again changes
// the descriptor.
void installCrashHandler(int logFd);

}  // namespace vlapp
