/*
 * Reads timed input scripts, one event to a line, and plays them into the engine as time passes.
 * parseInputScript() checks and strips each line and has parseLine() turn it into an InputEvent; a
 * bad line throws and ends the reading. InputScript sorts the events by time, and applyDue()
 * passes those that are due to applyEvent(), which logs failures and goes on. formatEvent() goes
 * the other way and writes an event in the same line format.
 */
#include "app/input_script.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/files.hpp"
#include "platform/inspect.hpp"
#include "platform/scenes.hpp"
#include "platform/std_compat.hpp"

namespace vlapp {

namespace {

// Newline is missing because the text is split into lines beforehand; '\r' is there for files with
// Windows line ends.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF): script text ends up in string fields, the state dump and
// recordings, which must stay valid JSON.
bool validUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int n;
        // The range for the byte right after the lead. Four lead bytes narrow it below; later
        // bytes take 80 to BF.
        unsigned lo = 0x80, hi = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // C0 and C1 are left out because they could only begin overlong forms.
        if (c >= 0xC2 && c <= 0xDF)
            n = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            // E0 80 80 would be overlong, so after E0 the next byte starts at A0. ED A0 would
            // begin a surrogate, so after ED it ends at 9F.
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            // After F0 a byte below 90 would be overlong, and after F4 one above 8F would lie past
            // U+10FFFF.
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else
            return false;
        // With the lead at index 4 and n = 2 the last byte is at 6, so the line needs at least 7
        // bytes.
        if (i + static_cast<std::size_t>(n) >= s.size()) return false;  // cut short
        for (int k = 1; k <= n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if (b < (k == 1 ? lo : 0x80u) || b > (k == 1 ? hi : 0xBFu)) return false;
        }
        i += static_cast<std::size_t>(n) + 1;
    }
    return true;
}

// Removes a trailing comment: '#' at the start or after whitespace, outside quotes.
std::string stripComment(const std::string& line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Skips the escaped character, so \" does not end the string and a # after it stays
            // text.
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '#' && (i == 0 || isSpace(line[i - 1]))) {
            return line.substr(0, i);
        }
    }
    return line;
}

std::string trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && isSpace(s[a])) ++a;
    while (b > a && isSpace(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// Reads the next token from `pos`: a bare word or a "quoted string".
// Returns false at the end of the line.
bool nextToken(const std::string& s, std::size_t& pos, std::string& out) {
    while (pos < s.size() && isSpace(s[pos])) ++pos;
    if (pos >= s.size()) return false;
    // The loop only looks for the closing quote; the piece then goes to the JSON parser with its
    // quotes on, so JSON's escapes apply.
    if (s[pos] == '"') {
        std::size_t end = pos + 1;
        for (; end < s.size(); ++end) {
            if (s[end] == '\\')
                ++end;
            else if (s[end] == '"')
                break;
        }
        // Also reached when the line ends in a backslash, as the skip then carries `end` past the
        // last character.
        if (end >= s.size()) throw InputScriptError("unterminated quoted string");
        try {
            out = vl::json::parse(s.substr(pos, end - pos + 1)).get<std::string>();
        } catch (const vl::json::exception&) {
            throw InputScriptError("bad quoted string " + s.substr(pos, end - pos + 1));
        }
        pos = end + 1;
        return true;
    }
    // A quote further inside a bare word is an ordinary character here.
    const std::size_t start = pos;
    while (pos < s.size() && !isSpace(s[pos])) ++pos;
    out = s.substr(start, pos - start);
    return true;
}

// from_chars accepts no leading '+', so one is skipped. It must use up the whole text, which
// refuses "1.5s"; "inf" and "nan" do parse and are refused by the isfinite test.
bool parseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    if (*b == '+') ++b;
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e && std::isfinite(out);
}

// Exactly one dot with something on both sides: Door.open passes, while Door, .open, Door. and
// a.b.c do not.
bool validMember(const std::string& m) {
    const auto dot = m.find('.');
    return dot != std::string::npos && dot > 0 && dot + 1 < m.size() &&
           m.find('.', dot + 1) == std::string::npos;
}

struct Verb {
    const char* name;
    EventKind kind;
};
// Serves both directions: parseLine() finds the kind by its name and kindName() the name by its
// kind, so a new kind needs a row here as well as a case in the switches.
constexpr Verb kVerbs[] = {{"key-down", EventKind::KeyDown}, {"key-up", EventKind::KeyUp},
                           {"pad-down", EventKind::PadDown}, {"pad-up", EventKind::PadUp},
                           {"tap", EventKind::Tap},          {"hold", EventKind::Hold},
                           {"release", EventKind::Release},  {"call", EventKind::Call},
                           {"set", EventKind::Set},          {"move", EventKind::Move},
                           {"load", EventKind::Load}};

// Expects a trimmed line without a comment. Time, event and target come first, then what the kind
// asks for. Words left over are an error, except after call and set, where the rest of the line is
// the value.
InputEvent parseLine(const std::string& text) {
    std::size_t pos = 0;
    std::string tok;
    InputEvent ev;
    // The result can go unchecked: empty lines are skipped by the caller, and an empty token would
    // fail as a number.
    nextToken(text, pos, tok);
    if (!parseNumber(tok, ev.seconds) || ev.seconds < 0)
        throw InputScriptError("expected the time in seconds (a number, 0 or more), got \"" + tok +
                               "\"");
    if (!nextToken(text, pos, tok)) throw InputScriptError("missing the event after the time");
    const Verb* verb = nullptr;
    for (const auto& v : kVerbs)
        if (tok == v.name) verb = &v;
    if (!verb)
        throw InputScriptError(
            "unknown event \"" + tok +
            "\" (expected key-down, key-up, pad-down, pad-up, tap, hold, release, call, set, "
            "move or load)");
    ev.kind = verb->kind;
    const std::string what = verb->name;
    // A quoted empty string is a token too, but counts as a missing target.
    if (!nextToken(text, pos, ev.target) || ev.target.empty()) {
        const char* need =
            ev.kind == EventKind::KeyDown || ev.kind == EventKind::KeyUp   ? "a key name"
            : ev.kind == EventKind::PadDown || ev.kind == EventKind::PadUp ? "a gamepad button"
            : ev.kind == EventKind::Load                                   ? "a scene name"
                                                                           : "an entity path";
        throw InputScriptError(what + " needs " + need);
    }
    auto noMore = [&] {
        std::string extra;
        if (nextToken(text, pos, extra))
            throw InputScriptError(what + ": unexpected \"" + extra + "\" at the end");
    };
    switch (ev.kind) {
        case EventKind::KeyDown:
        case EventKind::KeyUp:
        case EventKind::Tap:
        case EventKind::Hold:
        case EventKind::Release:
            noMore();
            break;
        case EventKind::PadDown:
        case EventKind::PadUp:
            // Pad buttons come from a fixed list, so a misspelt one fails while the script is
            // read; a key name is passed on as written.
            if (!vl::Input::isPadButton(ev.target)) {
                std::string names;
                for (std::string_view b : vl::Input::kPadButtons)
                    names += (names.empty() ? "" : ", ") + std::string(b);
                throw InputScriptError(what + ": \"" + ev.target + "\" is not a gamepad button (" +
                                       names + ")");
            }
            noMore();
            break;
        case EventKind::Load:
            if (!vl::Scenes::validName(ev.target))
                throw InputScriptError("load: \"" + ev.target +
                                       "\" is not a scene name (letters, digits and _)");
            noMore();
            break;
        case EventKind::Call:
        case EventKind::Set: {
            if (!nextToken(text, pos, ev.member))
                throw InputScriptError(what + " needs Component." +
                                       (ev.kind == EventKind::Set ? "field" : "operation") +
                                       " after the entity path");
            if (!validMember(ev.member))
                throw InputScriptError(what + ": expected Component." +
                                       (ev.kind == EventKind::Set ? "field" : "operation") +
                                       ", got \"" + ev.member + "\"");
            // The value is the rest of the line and not a single token, so the spaces inside it
            // survive: after the member, two words gives the string "two words".
            const std::string rest = trim(text.substr(std::min(pos, text.size())));
            if (rest.empty()) {
                if (ev.kind == EventKind::Set)
                    throw InputScriptError("set needs a value after " + ev.member);
                // A call may go without an argument. It is kept as null, which formatEvent()
                // leaves out again.
                ev.value = nullptr;
            } else {
                ev.value = parseValue(rest);
            }
            break;
        }
        case EventKind::Move: {
            double c[3] = {0, 0, 0};
            int n = 0;
            while (nextToken(text, pos, tok)) {
                // Tested before the number is stored, since c has room for three.
                if (n == 3) throw InputScriptError("move: unexpected \"" + tok + "\" after x y z");
                if (!parseNumber(tok, c[n]))
                    throw InputScriptError("move: expected a number, got \"" + tok + "\"");
                // Positions are floats; a larger number would turn infinite.
                if (std::abs(c[n]) > std::numeric_limits<float>::max())
                    throw InputScriptError("move: \"" + tok + "\" is out of range for a position");
                ++n;
            }
            if (n < 2)
                throw InputScriptError(
                    "move needs x and y (and optionally z) after the entity path");
            ev.position = vl::vec3(static_cast<float>(c[0]), static_cast<float>(c[1]),
                                   static_cast<float>(c[2]));
            // Without z the position holds 0 there, and applyEvent() puts in the entity's current
            // z instead.
            ev.hasZ = n == 3;
            break;
        }
    }
    return ev;
}

// Quotes what would not come back as one token: an empty string, one that starts with a quote, or
// one with whitespace, # or a newline. Main Menu becomes "Main Menu", and a newline is escaped, so
// the event stays on one line.
std::string quoteIfNeeded(const std::string& s) {
    const bool plain = !s.empty() && s[0] != '"' && std::none_of(s.begin(), s.end(), [](char c) {
        return isSpace(c) || c == '#' || c == '\n';
    });
    return plain ? s : vl::json(s).dump();
}

// The shortest form that reads back as exactly the same number: a recorded
// time sits on a frame's boundary, and rounding it up by even a microsecond
// would move its event to the next frame.
std::string formatNumber(double v) {
    // Seventeen digits bring back any finite double, so the loop ends there at the latest. 0.5 is
    // done at nine digits, while 1.0 / 3 needs sixteen. The stream drops trailing zeros, so 0.5 is
    // not padded.
    for (int digits = 9; digits <= 17; ++digits) {
        std::ostringstream o;
        o.precision(digits);
        o << v;
        if (std::stod(o.str()) == v || digits == 17) return o.str();
    }
    return std::to_string(v);
}

}  // namespace

// Tries JSON, then a vector of numbers, and last takes the text as it stands: 3 is a number, true
// a boolean, 1 2 the array [1.0, 2.0] and hello a string. A string that looks like JSON needs its
// quotes, as in "3". Empty text gives null.
vl::json parseValue(const std::string& raw) {
    const std::string text = trim(raw);
    if (text.empty()) return nullptr;
    try {
        return vl::parseJson(text);
    } catch (const vl::json::exception&) {
    } catch (const vl::JsonDepthError&) {  // read as text below, as any value that does not parse
    }
    // Two or three bare numbers: a vector.
    std::istringstream in(text);
    std::vector<std::string> parts;
    for (std::string p; in >> p;) parts.push_back(p);
    if (parts.size() == 2 || parts.size() == 3) {
        vl::json arr = vl::json::array();
        for (const auto& p : parts) {
            double d;
            if (!parseNumber(p, d)) {
                // Null marks that a part was no number; the whole text is then returned as a
                // string, so 1 x stays "1 x".
                arr = nullptr;
                break;
            }
            arr.push_back(d);
        }
        if (!arr.is_null()) return arr;
    }
    return text;
}

const char* kindName(EventKind k) {
    for (const auto& v : kVerbs)
        if (v.kind == k) return v.name;
    return "?";
}

std::string formatEvent(const InputEvent& e) {
    std::string s =
        formatNumber(e.seconds) + " " + kindName(e.kind) + " " + quoteIfNeeded(e.target);
    switch (e.kind) {
        case EventKind::Call:
            s += " " + quoteIfNeeded(e.member);
            if (!e.value.is_null()) s += " " + e.value.dump();
            break;
        case EventKind::Set:
            // Written as JSON, which parseValue() tries first, so the string "3" keeps its quotes
            // and does not come back as a number.
            s += " " + quoteIfNeeded(e.member) + " " + e.value.dump();
            break;
        case EventKind::Move:
            // The floats are widened and matched as doubles, so 0.1f is written as
            // 0.10000000149011612.
            s += " " + formatNumber(e.position.x) + " " + formatNumber(e.position.y);
            if (e.hasZ) s += " " + formatNumber(e.position.z);
            break;
        default:
            break;
    }
    return s;
}

std::vector<InputEvent> parseInputScript(const std::string& text, const std::string& label) {
    std::vector<InputEvent> events;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        // Counted before blank and comment lines are skipped, so the number is the one an editor
        // shows.
        ++lineNo;
        // Left in, the mark would stick to the first line's time, or hide the # of a comment
        // there.
        if (lineNo == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0)
            raw.erase(0, 3);  // UTF-8 byte order mark
        std::string line;
        try {
            // Looks at the raw line, so bad bytes inside a comment are refused too.
            if (!validUtf8(raw)) throw InputScriptError("the line is not valid UTF-8");
            line = trim(stripComment(raw));
            if (line.empty()) continue;
            InputEvent ev = parseLine(line);
            ev.line = lineNo;
            events.push_back(std::move(ev));
        } catch (const InputScriptError& e) {
            // parseLine() knows neither file nor line, so both are put in front here, giving a
            // message such as label:3: missing the event after the time.
            throw InputScriptError(label + ":" + std::to_string(lineNo) + ": " + e.what());
        }
    }
    return events;
}

std::vector<InputEvent> loadInputScript(const std::filesystem::path& file) {
    std::string text;
    const vl::ReadResult read = vl::readRegularFile(file, kMaxScriptSize, text);
    if (!read.ok())
        throw InputScriptError(file.string() + ": cannot read the input script (" + read.why + ")");
    return parseInputScript(text, file.string());
}

double timeAfterStep(const vl::Time& time, double dt) {
    // Mirrors Time::beginFrame so the comparison sees the frame's own time.
    double d = dt;
    if (d < 0) d = 0;
    if (d > vl::Time::kMaxDelta) d = vl::Time::kMaxDelta;
    // With the time at 2.0, a step of 0.02 within the limit and a time scale of 0.5, this gives
    // 2.01. At scale 0 the time stands still, and events further on wait.
    return time.time() + d * time.timeScale();
}

// Whatever goes wrong with an event is logged with the script's label and line, and the events
// after it still run. `presser` may be null, in which case tap, hold and release log an error and
// the other kinds work as usual.
void applyEvent(vl::Engine& engine, const InputEvent& e, ControlPresser* presser,
                const std::string& label) {
    const std::string where = "input " + label + ":" + std::to_string(e.line) + ": ";
    // The path is looked up when the event is due and not when the script is read, since entities
    // can come and go in between.
    auto entity = [&]() -> vl::Entity* {
        vl::Entity* ent = engine.find(e.target);
        if (!ent)
            engine.log.error(where + kindName(e.kind) + ": no entity at \"" + e.target + "\"");
        return ent;
    };
    try {
        switch (e.kind) {
            case EventKind::KeyDown:
                engine.input.pressKey(e.target);
                break;
            case EventKind::KeyUp:
                engine.input.releaseKey(e.target);
                break;
            case EventKind::PadDown:
                engine.input.pressButton(e.target);
                break;
            case EventKind::PadUp:
                engine.input.releaseButton(e.target);
                break;
            case EventKind::Tap:
            case EventKind::Hold:
            case EventKind::Release: {
                vl::Entity* ent = entity();
                if (!ent) break;
                if (!presser) {
                    engine.log.error(where + kindName(e.kind) + ": no user interface to press \"" +
                                     e.target + "\"");
                    break;
                }
                const bool ok = e.kind == EventKind::Tap    ? presser->tap(*ent)
                                : e.kind == EventKind::Hold ? presser->hold(*ent)
                                                            : presser->release(*ent);
                if (!ok)
                    engine.log.error(where + kindName(e.kind) + ": \"" + e.target +
                                     "\" is not a control that takes it");
                break;
            }
            case EventKind::Call:
                vl::callOperation(engine, e.target, e.member, e.value);
                break;
            case EventKind::Set:
                vl::writeField(engine, e.target, e.member, e.value);
                break;
            case EventKind::Move: {
                vl::Entity* ent = entity();
                if (!ent) break;
                vl::vec3 p = e.position;
                if (!e.hasZ) p.z = ent->position().z;
                ent->setPosition(p);
                break;
            }
            case EventKind::Load:
                engine.scenes.load(e.target);  // logs its own failure
                break;
        }
    } catch (const std::exception& ex) {
        // Exceptions end here, so one failing event does not stop the script or the frame.
        engine.log.error(where + kindName(e.kind) + " " + e.target +
                         (e.member.empty() ? "" : " " + e.member) + ": " + ex.what());
    }
}

InputScript::InputScript(std::vector<InputEvent> events, std::string label)
    : events_(std::move(events)), label_(std::move(label)) {
    // Stable, so events with the same time keep the order of the script: a key-down and a key-up
    // both at 1.0 stay that way round. applyDue() relies on the sorting, as it stops at the first
    // event not yet due.
    std::stable_sort(events_.begin(), events_.end(), [](const InputEvent& a, const InputEvent& b) {
        return a.seconds < b.seconds;
    });
}

// Applies the events whose time has come and returns how many there were, failed ones included.
// next_ only moves forward, so an event is applied once, and a long frame can take several in a
// row.
int InputScript::applyDue(vl::Engine& engine, double frameTime, ControlPresser* presser) {
    int n = 0;
    // The slack absorbs rounding in summed frame times: ten steps of 0.1 add up to
    // 0.9999999999999999, and an event at 1.0 is still due then, not one frame later.
    while (next_ < events_.size() && events_[next_].seconds <= frameTime + 1e-9) {
        applyEvent(engine, events_[next_++], presser, label_);
        ++n;
    }
    return n;
}

}  // namespace vlapp
