// Fuzzes the command line. Input: the arguments, one per line. Every
// outcome is "run", "exit 0 with a message" or "exit 2 with a message".
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/options.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args{"vorlanth"};
    std::size_t at = 0;
    while (at <= text.size() && args.size() < 64) {
        const auto nl = text.find('\n', at);
        args.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    if (text.empty()) args.pop_back();
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    vlapp::Options o;
    const vlapp::ParseResult r = vlapp::parseOptions(static_cast<int>(args.size()), argv.data(), o);
    if (r.exitCode != -1 && r.exitCode != 0 && r.exitCode != 2) __builtin_trap();
    if (r.exitCode == 2 && r.message.empty()) __builtin_trap();
    if (r.exitCode == -1 && (o.width <= 0 || o.height <= 0)) __builtin_trap();
    return 0;
}
