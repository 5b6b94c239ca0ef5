#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace vl {

ReadResult readRegularFile(const std::filesystem::path& file, std::size_t limit, std::string& out) {
    out.clear();
    // What is at the path is looked at before anything is opened: even a
    // non-blocking open of a FIFO would wake a writer waiting on it.
    struct stat pre {};
    if (::stat(file.c_str(), &pre) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) return {ReadStatus::Missing, "no such file"};
        return {ReadStatus::Failed, std::strerror(err)};
    }
    if (!S_ISREG(pre.st_mode)) return {ReadStatus::NotRegular, "not a regular file"};
    // Non-blocking all the same, should a FIFO replace the file in between
    // (regular files ignore the flag), and checked again once open.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) return {ReadStatus::Missing, "no such file"};
        return {ReadStatus::Failed, std::strerror(err)};
    }
    struct stat st {};
    ReadResult r{ReadStatus::Ok, {}};
    if (::fstat(fd, &st) != 0) {
        r = {ReadStatus::Failed, std::strerror(errno)};
    } else if (!S_ISREG(st.st_mode)) {
        r = {ReadStatus::NotRegular, "not a regular file"};
    } else if (static_cast<unsigned long long>(st.st_size) > limit) {
        r = {ReadStatus::TooBig, "larger than " + std::to_string(limit) + " bytes"};
    } else {
        char buf[65536];
        while (true) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR) continue;
                r = {ReadStatus::Failed, std::strerror(errno)};
                break;
            }
            if (n == 0) break;
            if (out.size() + static_cast<std::size_t>(n) > limit) {  // grew while read
                r = {ReadStatus::TooBig, "larger than " + std::to_string(limit) + " bytes"};
                break;
            }
            out.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    if (!r.ok()) out.clear();
    return r;
}

void persistWrites() {
#ifdef __EMSCRIPTEN__
    // The page's script (index.html) syncs the data folder to IndexedDB.
    EM_ASM({
        if (Module.persistWrites) Module.persistWrites();
    });
#endif
}

}  // namespace vl
