#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

namespace {
bool writeAll(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}
}  // namespace

bool writeFileAtomically(const std::filesystem::path& file, const std::string& data,
                         std::string& why) {
    const std::string tmp = file.string() + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = std::string("cannot create ") + tmp + " (" + std::strerror(errno) + ")";
        return false;
    }
    bool ok = writeAll(fd, data);
    if (!ok) why = std::string("write: ") + std::strerror(errno);
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        why = std::string("sync: ") + std::strerror(errno);
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = std::string("close: ") + std::strerror(errno);
    }
    if (ok && std::rename(tmp.c_str(), file.c_str()) != 0) {
        ok = false;
        why = std::string("rename: ") + std::strerror(errno);
    }
    if (!ok) {
        std::remove(tmp.c_str());
        return false;
    }
    // Make the rename itself durable.
    const std::string dir = file.has_parent_path() ? file.parent_path().string() : ".";
    if (const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    persistWrites();
    return true;
}

// A hard link fails rather than replace what is there, so an earlier
// set-aside file is never lost.
std::string moveAside(const std::string& file, std::string& why) {
    for (long n = 1; n <= 100000; ++n) {
        const std::string aside = file + ".bad-" + std::to_string(n);
        if (::link(file.c_str(), aside.c_str()) == 0) {
            if (::unlink(file.c_str()) == 0) return aside;
            why = std::strerror(errno);
            ::unlink(aside.c_str());
            return {};
        }
        if (errno == EEXIST) continue;
        if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EXDEV ||
            errno == EMLINK) {
            // A file system without hard links: rename to a name seen free.
            struct stat st {};
            if (::lstat(aside.c_str(), &st) == 0) continue;
            if (std::rename(file.c_str(), aside.c_str()) == 0) return aside;
        }
        why = std::strerror(errno);
        return {};
    }
    why = "no free name to move it to";
    return {};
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
