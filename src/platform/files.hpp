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

// Called after a save is complete on disk (the preference store, the local
// boards). In the browser the files live in memory until copied to the
// page's persistent storage: this starts that copy, which stores every
// changed file in one transaction, so storage holds the old save or the new
// one, never a mix. Elsewhere the write itself was durable: nothing to do.
void persistWrites();

}  // namespace vl
