/*
 * Keeps the single log file of the process behind one mutex, and moves the files of earlier runs
 * up a number when a new one opens. echoLine feeds LogFile::write, which counts bytes until the
 * cap is reached. Before a successful open, and after close, write does nothing and lines reach
 * stderr alone.
 */
#include "platform/log_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace vl {

namespace fs = std::filesystem;

namespace {

struct State {
    std::mutex mutex;
    int fd = -1;
    fs::path path;
    std::size_t written = 0;
    std::size_t maxBytes = LogFile::kMaxBytes;
    bool full = false;
};

State& state() {
    static State s;
    return s;
}

void writeAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        // A signal can interrupt the call before any byte is written, so it is tried again. Other
        // failures drop the rest silently.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
}

fs::path runFile(const fs::path& dir, int run) {
    return dir / (run == 0 ? std::string("vorlanth.log") : "vorlanth.log." + std::to_string(run));
}

}  // namespace

bool LogFile::open(const fs::path& dir, std::string& error, std::size_t maxBytes, int runs) {
    close();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        error = "cannot make " + dir.string() + ": " + ec.message();
        return false;
    }
    if (runs < 1) runs = 1;
    // With runs at 5 this removes vorlanth.log.4, then the loop moves .3 to .4 and so on down to
    // the plain file. Going from the highest number down keeps a rename from overwriting a file
    // not yet moved. Errors, such as a missing earlier file, are ignored.
    fs::remove(runFile(dir, runs - 1), ec);
    for (int run = runs - 2; run >= 0; --run)
        fs::rename(runFile(dir, run), runFile(dir, run + 1), ec);
    const fs::path file = runFile(dir, 0);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot write " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.fd = fd;
    s.path = file;
    s.written = 0;
    s.maxBytes = maxBytes;
    s.full = false;
    return true;
}

void LogFile::close() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.fd >= 0) ::close(s.fd);
    s.fd = -1;
    s.path.clear();
}

bool LogFile::isOpen() { return fd() >= 0; }

fs::path LogFile::path() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.path;
}

int LogFile::fd() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.fd;
}

void LogFile::write(std::string_view text) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.fd < 0 || s.full || text.empty()) return;
    // Text that would cross the cap is left out whole, and full then refuses even shorter text
    // until the next open.
    if (s.written + text.size() > s.maxBytes) {
        s.full = true;
        const std::string note = "log: this file is full (" + std::to_string(s.maxBytes) +
                                 " bytes); the rest of this run goes to stderr only\n";
        writeAll(s.fd, note.data(), note.size());
        return;
    }
    writeAll(s.fd, text.data(), text.size());
    s.written += text.size();
}

void echoLine(std::string_view line) {
    std::string text(line);
    // Joined first so that the file gets text and newline under one lock, and lines from two
    // threads cannot mix there.
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    LogFile::write(text);
}

}  // namespace vl
