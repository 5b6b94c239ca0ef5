#include "platform/name.hpp"

#include <mutex>
#include <ostream>
#include <unordered_set>

namespace vl {

namespace {

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct NameEq {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

struct NameTable {
    std::mutex mutex;
    std::unordered_set<std::string, NameHash, NameEq> names;
};

// Never destroyed: a Name kept by a static may be read while others are
// being destroyed at exit.
NameTable& table() {
    static NameTable* t = new NameTable;
    return *t;
}

}  // namespace

const std::string* Name::intern(std::string_view s) {
    NameTable& t = table();
    const std::lock_guard lock(t.mutex);
    auto it = t.names.find(s);
    if (it == t.names.end()) it = t.names.emplace(s).first;
    return &*it;
}

const std::string& Name::empty_() {
    static const std::string* e = new std::string;
    return *e;
}

std::ostream& operator<<(std::ostream& os, const Name& n) { return os << n.str(); }

}  // namespace vl
