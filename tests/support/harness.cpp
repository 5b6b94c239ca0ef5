/*
 * Two file helpers for tests: one makes a new empty directory under the system's temporary path,
 * the other reads a file whole in binary mode.
 */
#include "support/harness.hpp"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace vltest {

std::string tempDir(const std::string& tag) {
    std::random_device rd;
    auto p =
        std::filesystem::temp_directory_path() / ("vorlanth-" + tag + "-" + std::to_string(rd()));
    // A random number can repeat, so anything left under the same name is removed first.
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace vltest
