#include "app/svg_guard.hpp"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace vlapp {
namespace {

// The reader's limits: attribute slots per tag and depth of its group stack.
constexpr int kReaderAttribSlots = 256 - 3;
constexpr int kReaderAttrStack = 128;
// A determinant below the reader's own threshold (1e-6) leaves its inverse
// unwritten; ours keeps a wide margin for its float rounding.
constexpr double kMinDeterminant = 1e-4;
// The reader copies a number into a 64-byte buffer, cutting longer ones.
constexpr std::size_t kMaxNumberLength = 32;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The length of the number at s[i] (sign, digits, fraction, exponent), 0
// when there is none.
std::size_t numberLength(std::string_view s, std::size_t i) {
    std::size_t j = i;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    std::size_t digits = 0;
    while (j < s.size() && isDigit(s[j])) ++j, ++digits;
    if (j < s.size() && s[j] == '.') {
        ++j;
        while (j < s.size() && isDigit(s[j])) ++j, ++digits;
    }
    if (digits == 0) return 0;
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < s.size() && isDigit(s[k])) {
            while (k < s.size() && isDigit(s[k])) ++k;
            j = k;
        }
    }
    return j - i;
}

double numberValue(std::string_view text) {
    const std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
}

// Every number in the document is short and within kMaxArtNumber, path
// data and names included (digits in a name read as small numbers).
// Colours (#rrggbb, url(#id)) are skipped.
std::string numbersHazard(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '#') {
            ++i;
            while (i < s.size() && isHex(s[i])) ++i;
            continue;
        }
        const std::size_t n = numberLength(s, i);
        if (n == 0) {
            ++i;
            continue;
        }
        const std::string_view num = s.substr(i, n);
        if (n > kMaxNumberLength)
            return "a number of " + std::to_string(n) + " characters (" +
                   std::string(num.substr(0, 12)) + "...)";
        const double v = numberValue(num);
        if (!std::isfinite(v) || std::fabs(v) > kMaxArtNumber)
            return "the number " + std::string(num) + " is beyond what art may hold (1e7)";
        i += n;
    }
    return {};
}

using Xform = std::array<double, 6>;  // a b c d e f, as in matrix(a b c d e f)
constexpr Xform kIdentity{1, 0, 0, 1, 0, 0};

// t applied first, then m (the reader's premultiply: the new transform is
// the inner one).
Xform multiply(const Xform& t, const Xform& m) {
    return {t[0] * m[0] + t[1] * m[2],        t[0] * m[1] + t[1] * m[3],
            t[2] * m[0] + t[3] * m[2],        t[2] * m[1] + t[3] * m[3],
            t[4] * m[0] + t[5] * m[2] + m[4], t[4] * m[1] + t[5] * m[3] + m[5]};
}

// A transform list read strictly: functions the reader knows, with the
// number of arguments it takes, separated by spaces or commas. Anything
// else is refused, so our reading and the reader's cannot differ.
bool parseTransform(std::string_view s, Xform& out, std::string& why) {
    out = kIdentity;
    std::size_t i = 0;
    auto skipSep = [&] {
        while (i < s.size() && (isSpace(s[i]) || s[i] == ',')) ++i;
    };
    skipSep();
    while (i < s.size()) {
        std::size_t nameEnd = i;
        while (nameEnd < s.size() && std::isalpha(static_cast<unsigned char>(s[nameEnd])))
            ++nameEnd;
        const std::string_view name = s.substr(i, nameEnd - i);
        i = nameEnd;
        while (i < s.size() && isSpace(s[i])) ++i;
        if (i >= s.size() || s[i] != '(') {
            why = "transform \"" + std::string(s.substr(0, 40)) + "\" not understood";
            return false;
        }
        ++i;
        std::vector<double> args;
        for (;;) {
            skipSep();
            if (i < s.size() && s[i] == ')') break;
            const std::size_t n = numberLength(s, i);
            if (n == 0 || args.size() >= 6) {
                why = "transform \"" + std::string(s.substr(0, 40)) + "\" not understood";
                return false;
            }
            args.push_back(numberValue(s.substr(i, n)));
            i += n;
        }
        ++i;  // ')'
        const std::size_t na = args.size();
        constexpr double kDeg = 3.14159265358979323846 / 180.0;
        Xform t = kIdentity;
        if (name == "matrix" && na == 6) {
            t = {args[0], args[1], args[2], args[3], args[4], args[5]};
        } else if (name == "translate" && (na == 1 || na == 2)) {
            t = {1, 0, 0, 1, args[0], na == 2 ? args[1] : 0};
        } else if (name == "scale" && (na == 1 || na == 2)) {
            t = {args[0], 0, 0, na == 2 ? args[1] : args[0], 0, 0};
        } else if (name == "rotate" && (na == 1 || na == 3)) {
            const double cs = std::cos(args[0] * kDeg), sn = std::sin(args[0] * kDeg);
            t = {cs, sn, -sn, cs, 0, 0};
            if (na == 3) {
                t = multiply(multiply(Xform{1, 0, 0, 1, -args[1], -args[2]}, t),
                             Xform{1, 0, 0, 1, args[1], args[2]});
            }
        } else if (name == "skewX" && na == 1) {
            t = {1, 0, std::tan(args[0] * kDeg), 1, 0, 0};
        } else if (name == "skewY" && na == 1) {
            t = {1, std::tan(args[0] * kDeg), 0, 1, 0, 0};
        } else {
            why = "transform \"" + std::string(s.substr(0, 40)) + "\" not understood";
            return false;
        }
        out = multiply(t, out);
        skipSep();
    }
    return true;
}

// The matrix keeps within the range art may hold.
std::string rangeHazard(const Xform& m, const char* what) {
    for (double v : m)
        if (!std::isfinite(v) || std::fabs(v) > kMaxArtNumber)
            return std::string("a ") + what + " whose values leave the range art may hold";
    return {};
}

// The matrix is one the reader can invert.
std::string flatHazard(const Xform& m) {
    const double det = m[0] * m[3] - m[2] * m[1];
    if (std::fabs(det) < kMinDeterminant)
        return "a shape under a transform that flattens it (determinant " + std::to_string(det) +
               ")";
    return {};
}

struct Attr {
    std::string_view name, value;
};

// One tag as the reader splits it (its nsvg__parseElement): the name ends
// at white space, attributes are name, anything up to a quote, the quoted
// value; at most kReaderAttribSlots slots.
struct Tag {
    bool start = false, end = false, skip = false;
    std::string_view name;
    std::vector<Attr> attrs;
};

Tag splitTag(std::string_view s) {
    Tag t;
    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    if (i < s.size() && s[i] == '/') {
        ++i;
        t.end = true;
    } else {
        t.start = true;
    }
    if (i >= s.size() || s[i] == '?' || s[i] == '!') {
        t.skip = true;
        return t;
    }
    const std::size_t nameStart = i;
    while (i < s.size() && !isSpace(s[i])) ++i;
    t.name = s.substr(nameStart, i - nameStart);
    if (i < s.size()) ++i;
    int slots = 0;
    while (!t.end && i < s.size() && slots < kReaderAttribSlots) {
        while (i < s.size() && isSpace(s[i])) ++i;
        if (i >= s.size()) break;
        if (s[i] == '/') {
            t.end = true;
            break;
        }
        const std::size_t an = i;
        while (i < s.size() && !isSpace(s[i]) && s[i] != '=') ++i;
        const std::string_view name = s.substr(an, i - an);
        if (i < s.size()) ++i;
        while (i < s.size() && s[i] != '"' && s[i] != '\'') ++i;
        if (i >= s.size()) break;
        const char quote = s[i++];
        const std::size_t av = i;
        while (i < s.size() && s[i] != quote) ++i;
        t.attrs.push_back({name, s.substr(av, i - av)});
        if (i < s.size()) ++i;
        slots += 2;
    }
    return t;
}

// The tag's width and height are plain numbers above 0 (as the size
// rewrite writes them), each given once.
bool positiveSize(const Tag& t) {
    int width = 0, height = 0;
    for (const Attr& a : t.attrs) {
        if (a.name != "width" && a.name != "height") continue;
        const std::size_t n = numberLength(a.value, 0);
        if (n == 0 || n != a.value.size() || !(numberValue(a.value) > 0)) return false;
        ++(a.name == "width" ? width : height);
    }
    return width == 1 && height == 1;
}

bool isShape(std::string_view n) {
    return n == "path" || n == "rect" || n == "circle" || n == "ellipse" || n == "line" ||
           n == "polyline" || n == "polygon";
}
bool isGradientPart(std::string_view n) {
    return n == "linearGradient" || n == "radialGradient" || n == "stop";
}

std::size_t countOf(std::string_view s, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string_view::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace

std::string svgReaderHazard(std::string_view svg) {
    // The reader stops at a NUL: the rest of the document, its root tag's
    // end included, is never seen.
    if (const std::size_t nul = svg.find('\0'); nul != std::string_view::npos)
        return "a NUL byte at offset " + std::to_string(nul);
    if (std::string why = numbersHazard(svg); !why.empty()) return why;
    int svgElements = 0;

    // The reader's group stack: entry 0 is the document's own level.
    std::vector<Xform> stack{kIdentity};
    auto push = [&] {
        if (static_cast<int>(stack.size()) < kReaderAttrStack) stack.push_back(stack.back());
    };
    auto pop = [&] {
        if (stack.size() > 1) stack.pop_back();
    };
    bool inDefs = false;
    std::size_t transformAttrs = 0;

    // Applies the tag's transform attributes to `m`; false with `why` when
    // one is not understood or leaves the range.
    std::string why;
    auto apply = [&](const Tag& t, Xform& m) {
        for (const Attr& a : t.attrs) {
            if (a.name == "gradientTransform") {
                ++transformAttrs;
                Xform g;
                if (!parseTransform(a.value, g, why)) return false;
                if (why = rangeHazard(g, "gradient transform"); !why.empty()) return false;
            } else if (a.name == "transform") {
                ++transformAttrs;
                Xform x;
                if (!parseTransform(a.value, x, why)) return false;
                m = multiply(x, m);
                if (why = rangeHazard(m, "transform"); !why.empty()) return false;
            }
        }
        return true;
    };

    // The reader's tag splitting (its nsvg__parseXML): a tag runs from '<'
    // to the first '>', quotes or not.
    std::size_t i = 0;
    while (i < svg.size()) {
        const std::size_t lt = svg.find('<', i);
        if (lt == std::string_view::npos) break;
        const std::size_t gt = svg.find('>', lt + 1);
        if (gt == std::string_view::npos) break;  // the reader drops an unclosed tag
        const Tag t = splitTag(svg.substr(lt + 1, gt - lt - 1));
        i = gt + 1;
        if (t.skip) continue;
        if (t.start) {
            if (inDefs) {
                if (isGradientPart(t.name) && !apply(t, stack.back())) return why;
            } else if (t.name == "g") {
                push();
                if (!apply(t, stack.back())) return why;
            } else if (isShape(t.name)) {
                Xform m = stack.back();
                if (!apply(t, m)) return why;
                if (std::string h = flatHazard(m); !h.empty()) return h;
            } else if (isGradientPart(t.name)) {
                if (!apply(t, stack.back())) return why;
            } else if (t.name == "svg") {
                // Each <svg> the reader meets sets the picture's size; one
                // of 0 leaves it with nothing to draw and its memory unfreed.
                if (++svgElements > 1) return "more than one <svg> element";
                if (!positiveSize(t)) return "its <svg> element has no width and height above 0";
                if (!apply(t, stack.back())) return why;
            } else if (t.name == "defs") {
                inDefs = true;
            }
        }
        if (t.end) {
            if (t.name == "g")
                pop();
            else if (t.name == "defs")
                inDefs = false;
        }
    }
    // A transform the walk above did not read (in a style attribute, a
    // <style> rule, an element the reader handles differently) is refused
    // rather than guessed at.
    if (countOf(svg, "transform") + countOf(svg, "Transform") != transformAttrs)
        return "a transform outside a transform attribute";
    if (svgElements == 0) return "no <svg> element";
    return {};
}

}  // namespace vlapp
