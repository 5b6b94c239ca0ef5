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

// Replaces `file` with `data` so that a crash at any moment leaves the old or
// the new file, never a broken one: writes <file>.tmp, syncs it, renames it
// over `file` and syncs the folder. False with `why` set when it could not
// (the temporary file is removed again). In the browser the new file is
// then copied to the page's storage (persistWrites).
bool writeFileAtomically(const std::filesystem::path& file, const std::string& data,
                         std::string& why);

// Moves a damaged `file` to the first free <file>.bad-<n>, never over an
// earlier one. Returns the new name, or "" with `why` set.
std::string moveAside(const std::string& file, std::string& why);

// Called after a save is complete on disk (the preference store, the local
// boards). In the browser the files live in memory until copied to the
// page's persistent storage: this starts that copy, which stores every
// changed file in one transaction, so storage holds the old save or the new
// one, never a mix. Elsewhere the write itself was durable: nothing to do.
void persistWrites();

}  // namespace vl
