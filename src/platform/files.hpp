#pragma once
// Reading files that come from outside (saves, scripts, art) without
// trusting what is at the path: only regular files are read (a FIFO would
// block, a device could be endless), and only up to a size limit.
#include <cstddef>
#include <filesystem>
#include <string>

namespace vl {

enum class ReadStatus { Ok, Missing, NotRegular, TooBig, Failed };

struct ReadResult {
    ReadStatus status = ReadStatus::Failed;
    std::string why;  // for the log: "not a regular file", "permission denied", ...
    bool ok() const { return status == ReadStatus::Ok; }
};

// Reads the whole file into `out` when it is a regular file of at most
// `limit` bytes. Never blocks on a FIFO.
ReadResult readRegularFile(const std::filesystem::path& file, std::size_t limit, std::string& out);

// Replaces `file` with `data` so that a crash leaves the old file or the
// new one, never a part: a temporary beside it, synced, then renamed over
// it. False with the reason in `why`.
bool writeFileAtomically(const std::filesystem::path& file, const std::string& data,
                         std::string& why);

}  // namespace vl
