#pragma once
// An asset's name (a sprite, a clip, a template): kept once per process and
// never changed, so a Name is one pointer. Copying one -- a shot made from
// its template, an animation frame that shows another picture, a sound put
// in the record -- copies the pointer and asks the heap for nothing; only
// the first sight of a name keeps its text. Two Names compare by pointer.
// It reads as a `const std::string&` (and a `std::string_view`) wherever
// one is expected; the empty name points nowhere.
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace vl {

class Name {
public:
    Name() = default;
    Name(std::string_view s) : s_(s.empty() ? nullptr : intern(s)) {}
    Name(const std::string& s) : Name(std::string_view(s)) {}
    Name(const char* s) : Name(std::string_view(s)) {}

    const std::string& str() const { return s_ ? *s_ : empty_(); }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }

    bool empty() const { return s_ == nullptr; }
    std::size_t size() const { return s_ ? s_->size() : 0; }
    const char* c_str() const { return str().c_str(); }
    const char* data() const { return str().data(); }
    void clear() { s_ = nullptr; }

    friend bool operator==(const Name& a, const Name& b) { return a.s_ == b.s_; }
    friend bool operator==(const Name& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const Name& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const Name& a, const char* b) { return a.str() == b; }
    // Joined with text as a string would be (messages, file names).
    friend std::string operator+(const std::string& a, const Name& b) { return a + b.str(); }
    friend std::string operator+(const char* a, const Name& b) { return a + b.str(); }
    friend std::string operator+(const Name& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const Name& a, const char* b) { return a.str() + b; }
    friend std::ostream& operator<<(std::ostream& os, const Name& n);

private:
    static const std::string* intern(std::string_view s);
    static const std::string& empty_();
    const std::string* s_ = nullptr;
};

}  // namespace vl
