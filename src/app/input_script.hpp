#pragma once
// Input scripts: timed events that drive a run the way a player (or a tool)
// would. One event per line; blank lines and lines starting with '#' are
// skipped, and a '#' after whitespace outside quotes starts a comment.
//
//   <seconds> key-down <KEY>            <seconds> key-up <KEY>
//   <seconds> pad-down <BUTTON>         <seconds> pad-up <BUTTON>
//                                       gamepad buttons (vl::Input::kPadButtons)
//   <seconds> tap <entity-path>         press a UI control: pointer down, then up
//   <seconds> hold <entity-path>        pointer down on a control (a touch panel)
//   <seconds> release <entity-path>     pointer up from it
//   <seconds> call <entity-path> <Component>.<operation> [arg]
//   <seconds> set <entity-path> <Component>.<field> <value>
//   <seconds> move <entity-path> <x> <y> [<z>]   world position, at once
//   <seconds> load <scene-name>
//
// Values (set) and arguments (call) are JSON when they parse as JSON
// (numbers, true/false, null, "quoted strings", [1, 2] lists); two or three
// bare numbers make a vector ("1 2" is [1, 2]); anything else is a bare
// string. A string written to a reference field is an entity path.
// Entity paths that hold spaces can be written in double quotes.
//
// Timing. Frame k advances game time from t(k-1) to t(k) and then runs its
// ticks. An event of `seconds` s applies at the start of the first frame
// whose game time t(k) reaches s: before engine.step of frame k, once
// t(k) >= s (within 1e-9 s), where t(k) is the time the frame will have after
// advancing (timeAfterStep). So with dt = 1/60 an event at 0 applies before
// frame 1, one at 1/60 before frame 1 too, one at 0.02 before frame 2, and an
// event at 1.0 before frame 60, whose Update sees the change first. Events of
// the same due frame apply in file order. Game time is scaled time: while
// the time scale is 0 no further event becomes due.
//
// A malformed line is an error naming the file and line (exit 2). An event
// that fails when it applies (no such entity, component or field, a value
// that does not fit) is an error line in the engine log, and the run goes on.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/fields.hpp"
#include "platform/math.hpp"

namespace vlapp {

struct InputScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class EventKind { KeyDown, KeyUp, PadDown, PadUp, Tap, Hold, Release, Call, Set, Move, Load };

struct InputEvent {
    double seconds = 0;
    EventKind kind = EventKind::KeyDown;
    int line = 0;
    std::string target;  // key or button name, entity path or scene name
    std::string member;  // Component.field or Component.operation
    vl::json value;      // set: the value; call: the argument (null: none)
    vl::vec3 position{0, 0, 0};
    bool hasZ = false;
};

// Parses a whole script; throws InputScriptError "<label>:<line>: <reason>".
std::vector<InputEvent> parseInputScript(const std::string& text, const std::string& label);
// Scripts are read whole: a regular file of at most this many bytes.
constexpr std::size_t kMaxScriptSize = 64u << 20;
// Reads and parses a file; throws InputScriptError (unreadable file, a
// directory, a device or one past the size limit included).
std::vector<InputEvent> loadInputScript(const std::filesystem::path& file);
// A value as written after a set or call (see above).
vl::json parseValue(const std::string& raw);
// One event as a script line (recording).
std::string formatEvent(const InputEvent& e);
const char* kindName(EventKind k);

// How tap/hold/release reach the UI (the UI subsystem in the program, a
// stand-in in tests). Returns false when the control does not take it.
class ControlPresser {
public:
    virtual ~ControlPresser() = default;
    virtual bool tap(vl::Entity& e) = 0;
    virtual bool hold(vl::Entity& e) = 0;
    virtual bool release(vl::Entity& e) = 0;
};

// The game time the next frame will have once it advances by `dt` unscaled
// seconds (the same clamp and scale as Time::beginFrame).
double timeAfterStep(const vl::Time& time, double dt);

// Applies one event now. Failures go to the engine log as errors.
void applyEvent(vl::Engine& engine, const InputEvent& e, ControlPresser* presser,
                const std::string& label);

class InputScript {
public:
    InputScript() = default;
    InputScript(std::vector<InputEvent> events, std::string label);

    // Applies, in order, every event due by `frameTime` (the coming frame's
    // game time). Returns how many applied.
    int applyDue(vl::Engine& engine, double frameTime, ControlPresser* presser);
    bool done() const { return next_ >= events_.size(); }
    std::size_t size() const { return events_.size(); }
    const std::vector<InputEvent>& events() const { return events_; }

private:
    std::vector<InputEvent> events_;  // sorted by seconds, file order kept
    std::string label_;
    std::size_t next_ = 0;
};

}  // namespace vlapp
