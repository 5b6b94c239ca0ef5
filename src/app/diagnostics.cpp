/*
 * Copies std::cerr into the log file and reports fatal signals and uncaught exceptions there and
 * on stderr. Diagnostics opens the log, swaps cerr's buffer for a tee and passes the log's
 * descriptor to installCrashHandler(), which keeps it in a global for the signal handler. The
 * handlers are installed once and outlive Diagnostics, whose destructor takes back only the buffer
 * and the descriptor.
 */
#include "app/diagnostics.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define VL_HAVE_BACKTRACE 1
#endif

#include "platform/log_file.hpp"

namespace vlapp {

namespace {

// std::cerr's output, copied into the log file.
class TeeBuf : public std::streambuf {
public:
    explicit TeeBuf(std::streambuf* out) : out_(out) {}

protected:
    // TeeBuf sets up no put area, so single characters arrive here and blocks in xsputn(), with
    // nothing held back in between. The result is that of the original buffer alone.
    int overflow(int c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        vl::LogFile::write(std::string_view(&ch, 1));
        return out_->sputc(ch);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        vl::LogFile::write(std::string_view(s, static_cast<std::size_t>(n)));
        return out_->sputn(s, n);
    }
    int sync() override { return out_->pubsync(); }

private:
    std::streambuf* out_;
};

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = sizeof(kFatalSignals) / sizeof(kFatalSignals[0]);

std::atomic<int> g_logFd{-1};
// Runs parallel to kFatalSignals: entry i is what handled that list's signal i before.
struct sigaction g_previous[kSignalCount];
bool g_installed = false;

const char* signalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV (invalid memory access)";
        case SIGBUS:
            return "SIGBUS (bus error)";
        case SIGILL:
            return "SIGILL (illegal instruction)";
        case SIGFPE:
            return "SIGFPE (arithmetic error)";
        case SIGABRT:
            return "SIGABRT (aborted)";
        default:
            return "unknown";
    }
}

// Loops because write() may take only part of the text, and gives up on an error, which a crash
// handler could not report anyway.
void writeTo(int fd, const char* text) {
    std::size_t n = std::strlen(text);
    while (n > 0) {
        const ssize_t w = ::write(fd, text, n);
        if (w <= 0) return;
        text += w;
        n -= static_cast<std::size_t>(w);
    }
}

extern "C" void onFatalSignal(int sig) {
    const int fds[] = {STDERR_FILENO, g_logFd.load()};
#ifdef VL_HAVE_BACKTRACE
    void* frames[64];
    const int n = backtrace(frames, 64);
#endif
    for (int fd : fds) {
        if (fd < 0) continue;
        writeTo(fd, "vorlanth: fatal signal ");
        writeTo(fd, signalName(sig));
#ifdef VL_HAVE_BACKTRACE
        writeTo(fd, "; backtrace:\n");
        backtrace_symbols_fd(frames, n, fd);
#else
        writeTo(fd, "\n");
#endif
    }
    // Hand the signal on: raised again, it is delivered once this handler
    // returns, to the handler from before (or the default action).
    for (int i = 0; i < kSignalCount; ++i)
        if (kFatalSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
    // The signal is blocked while its own handler runs, so this one stays pending until the
    // return.
    raise(sig);
}

// An exception nothing caught: its message goes to stderr and the log
// before the abort that the crash handler reports.
[[noreturn]] void onTerminate() {
    std::string what = "unknown exception";
    // Null when terminate was called with no exception in flight, for instance by destroying a
    // joinable thread; nothing is printed then.
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            what = x.what();
        } catch (...) {
        }
        vl::echoLine("vorlanth: uncaught exception: " + what);
    }
    std::abort();
}

}  // namespace

void installCrashHandler(int logFd) {
    // Stored before the early return, so a repeated call changes the descriptor and nothing else.
    g_logFd.store(logFd);
    // A second installation would record onFatalSignal as its own predecessor in g_previous, and
    // handing the signal on would then loop.
    if (g_installed) return;
    g_installed = true;
#ifdef VL_HAVE_BACKTRACE
    // The first backtrace() loads the unwinder, which is not safe inside a
    // signal handler; do it now.
    void* warm[2];
    backtrace(warm, 2);
#endif
#ifndef __EMSCRIPTEN__  // a page gets no signals; a trap ends in the browser's console
    // An alternate stack that is already set is kept. The setting is per thread, so this covers
    // the calling thread.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        // Static because the kernel goes on using it after this function returns.
        static char altStack[128 * 1024];
        stack_t ss{};
        ss.ss_sp = altStack;
        ss.ss_size = sizeof altStack;
        sigaltstack(&ss, nullptr);
    }
    struct sigaction sa {};
    sa.sa_handler = onFatalSignal;
    sigemptyset(&sa.sa_mask);
    // Without SA_ONSTACK the handler would start on the very stack that has overflowed.
    sa.sa_flags = SA_ONSTACK;
    for (int i = 0; i < kSignalCount; ++i) sigaction(kFatalSignals[i], &sa, &g_previous[i]);
#endif
    std::set_terminate(onTerminate);
}

Diagnostics::Diagnostics(const std::optional<std::filesystem::path>& dataDir) {
    if (dataDir) {
        if (vl::LogFile::open(*dataDir / "logs", problem)) {
            cerrBefore_ = std::cerr.rdbuf();
            tee_ = new TeeBuf(cerrBefore_);
            std::cerr.rdbuf(tee_);
        }
    } else {
        problem = "no data folder";
    }
    installCrashHandler(vl::LogFile::fd());
}

Diagnostics::~Diagnostics() {
    if (tee_) {
        // cerr gets its own buffer back before the tee is deleted, or its next write would go
        // through a dangling pointer.
        std::cerr.rdbuf(cerrBefore_);
        delete tee_;
    }
    // Withdrawn before the log is closed, since the system may give the same descriptor number to
    // another file.
    installCrashHandler(-1);
    vl::LogFile::close();
}

}  // namespace vlapp
