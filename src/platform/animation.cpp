/*
 * Turns JSON animation controllers into layered state machines and plays them on entities, writing
 * keyframed sprite, colour and transform values each frame. A controller is parsed and checked
 * once, cached by name in Animation and shared read-only by its animators, which keep their own
 * playback state in a Runtime. Awake fetches the controller and registers the animator; animate
 * then calls evaluate, which goes through the layers in order: it advances time, takes at most one
 * transition and applies the tracks. Events are only collected on the way and called after the
 * last layer. States and weights asked for before Awake are held and replayed there.
 */
#include "platform/animation.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "platform/files.hpp"
#include "platform/inspect.hpp"
#include "platform/scenes.hpp"

namespace vl {

// ---- The controller, as parsed from its file ----

enum class ParamType { Bool, Int, Trigger };
// The property decides which field of AnimKey a track reads and how it blends: sprites switch,
// rotations turn the short way round, the others interpolate linearly.
enum class Prop { Sprite, Color, Alpha, LocalPosition, LocalRotation, LocalScale };

// Sprite tracks use only the sprite name. The others use value: colours hold r, g, b, a in x, y,
// z, w, alpha and rotation use x alone, vectors use x, y, z.
struct AnimKey {
    float time = 0;
    vec4 value{0, 0, 0, 0};
    Name sprite;
};

// Keys are never empty and their times never go down; parseState enforces both, and the sampling
// functions read the first and last key without a check.
struct AnimTrack {
    std::string path;  // "" for the animator's own entity
    Prop prop = Prop::LocalPosition;
    int components = 1;  // how many of x, y, z a vector track sets
    std::vector<AnimKey> keys;
};

// The time lies between 0 and the state's length, and arg is JSON null when the file gives none.
struct AnimEvent {
    float time = 0;
    std::string op;
    json arg;
};

// An event passed in this frame, called once the keyframes are applied.
struct AnimPendingEvent {
    // Points into the controller's own event list, so whoever holds this must also hold the
    // controller; evaluate does so for the length of the event calls.
    const AnimEvent* ev;
    const std::string* state;  // its state's name (the controller outlives the call)
};

// A length of 0 is allowed. Such a state is handled as not looping even with loop set, since
// nothing can wrap around a zero length.
struct AnimState {
    std::string name;
    float length = 1;
    bool loop = false;
    std::vector<AnimTrack> tracks;
    std::vector<AnimEvent> events;
};

// Bools are stored as 0 or 1, so both equality kinds compare ints. A trigger condition ignores
// value and asks only whether the parameter is non-zero.
struct AnimCondition {
    enum Kind { BoolEquals, IntEquals, IntGreater, IntLess, Trigger } kind = Trigger;
    std::string param;
    int value = 0;
};

struct AnimTransition {
    int from = -1;  // -1: any state
    int to = 0;
    std::vector<AnimCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 0;
};

// After parsing there is at least one state, and defaultState is a valid index, 0 unless the file
// names another.
struct AnimLayer {
    std::string name;
    float weight = 1;
    int defaultState = 0;
    std::vector<AnimState> states;
    std::vector<AnimTransition> transitions;
    // Gives the index of the first state with that name, or -1. Parsing relies on the first match
    // winning to notice duplicates.
    int find(const std::string& state) const {
        for (std::size_t i = 0; i < states.size(); ++i)
            if (states[i].name == state) return static_cast<int>(i);
        return -1;
    }
};

// Not changed once parsed. Animators share it through pointers to const, and pending events point
// into it, so it must stay at a fixed place while they exist.
struct AnimController {
    std::string file;
    std::map<std::string, std::pair<ParamType, int>> params;  // type, default
    std::vector<AnimLayer> layers;
};

namespace {

// Being noreturn, it lets callers go on as if the check had passed, and lets parseProp end without
// a return value.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw AnimError(where + ": " + what);
}

// Refusing unknown keys turns a misspelt name into a load error instead of a setting that quietly
// has no effect. It also proves that the value is an object, which the lookups after it depend on.
void checkKeys(const json& obj, const std::set<std::string>& allowed, const std::string& where) {
    if (!obj.is_object()) fail(where, "expected an object, got " + obj.dump());
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (!allowed.count(it.key())) fail(where, "unknown key \"" + it.key() + "\"");
}

// An optional key may be absent, which gives an empty string, but when present it must still be a
// string.
std::string str(const json& obj, const char* key, const std::string& where, bool required = true) {
    if (!obj.contains(key)) {
        if (required) fail(where, std::string("needs \"") + key + "\"");
        return {};
    }
    if (!obj[key].is_string()) fail(where, std::string("\"") + key + "\" must be a string");
    return obj[key].get<std::string>();
}

// The range test is written as a negated comparison so that a NaN would fail it too.
float num(const json& v, const std::string& where, const std::string& what) {
    if (!v.is_number()) fail(where, what + " must be a number, got " + v.dump());
    // Past float's range it would turn infinite, and no field takes that.
    if (!(std::abs(v.get<double>()) <= static_cast<double>(std::numeric_limits<float>::max())))
        fail(where, what + " is out of range, got " + v.dump());
    return v.get<float>();
}

Prop parseProp(const std::string& s, const std::string& where) {
    if (s == "sprite") return Prop::Sprite;
    if (s == "color") return Prop::Color;
    if (s == "alpha") return Prop::Alpha;
    if (s == "localPosition") return Prop::LocalPosition;
    if (s == "localRotation") return Prop::LocalRotation;
    if (s == "localScale") return Prop::LocalScale;
    fail(where, "unknown property \"" + s +
                    "\" (sprite, color, alpha, localPosition, localRotation, localScale)");
}

// The track's property must be set before this is called, as it selects the form of the value. The
// track is passed by non-const reference because vector keys also raise its component count.
AnimKey parseKey(const json& k, AnimTrack& t, const std::string& where) {
    if (!k.is_array() || k.size() != 2) fail(where, "a key is [time, value], got " + k.dump());
    AnimKey key;
    key.time = num(k[0], where, "a key's time");
    const json& v = k[1];
    switch (t.prop) {
        case Prop::Sprite:
            if (!v.is_string())
                fail(where, "a sprite key's value is a sprite name, got " + v.dump());
            key.sprite = Name(v.get_ref<const std::string&>());
            break;
        case Prop::Color: {
            Color c;
            if (v.is_string()) {
                if (!Color::parseHex(v.get<std::string>(), c))
                    fail(where, "bad colour " + v.dump());
            } else if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
                // Three numbers mean an opaque colour: alpha becomes 1.
                c = Color{num(v[0], where, "r"), num(v[1], where, "g"), num(v[2], where, "b"),
                          v.size() == 4 ? num(v[3], where, "a") : 1.0f};
            } else {
                fail(where, "a colour key's value is [r, g, b, a] or \"#rrggbb\", got " + v.dump());
            }
            key.value = vec4(c.r, c.g, c.b, c.a);
            break;
        }
        case Prop::Alpha:
        case Prop::LocalRotation:
            // One number goes into x, where evaluate looks for it for both alpha and rotation.
            key.value.x = num(v, where, "the value");
            break;
        case Prop::LocalPosition:
        case Prop::LocalScale:
            // A single number scales x and y alike: 1.5 is stored as (1.5, 1.5, 1) with two
            // components, so the target's own z scale stays as it is unless another key of the
            // track gives three.
            if (t.prop == Prop::LocalScale && v.is_number()) {
                const float u = num(v, where, "the value");
                key.value = vec4(u, u, 1, 0);
                t.components = std::max(t.components, 2);
            } else if (v.is_array() && (v.size() == 2 || v.size() == 3)) {
                for (std::size_t i = 0; i < v.size(); ++i)
                    key.value[static_cast<int>(i)] = num(v[i], where, "x, y, z");
                // The widest key sets the count for the whole track. With [1, 2] and [3, 4, 5] the
                // track drives z as well, and the first key counts as z = 0.
                t.components = std::max(t.components, static_cast<int>(v.size()));
            } else {
                fail(where, "a vector key's value is [x, y] or [x, y, z], got " + v.dump());
            }
            break;
    }
    return key;
}

// The name is read first so that every later message can say which state it is about.
AnimState parseState(const json& s, const std::string& where0) {
    checkKeys(s, {"name", "length", "loop", "tracks", "events"}, where0);
    AnimState st;
    st.name = str(s, "name", where0);
    const std::string where = where0 + " \"" + st.name + "\"";
    if (s.contains("length")) st.length = num(s["length"], where, "\"length\"");
    // Zero passes; the negated form would reject a NaN as well.
    if (!(st.length >= 0)) fail(where, "\"length\" must not be negative");
    if (s.contains("loop")) {
        if (!s["loop"].is_boolean()) fail(where, "\"loop\" must be true or false");
        st.loop = s["loop"].get<bool>();
    }
    if (s.contains("tracks")) {
        if (!s["tracks"].is_array()) fail(where, "\"tracks\" must be a list");
        for (std::size_t i = 0; i < s["tracks"].size(); ++i) {
            const std::string tw = where + ": track " + std::to_string(i + 1);
            const json& tj = s["tracks"][i];
            checkKeys(tj, {"path", "property", "keys"}, tw);
            AnimTrack t;
            t.path = str(tj, "path", tw, false);
            // A dot and an empty or absent path all mean the animator's own entity; evaluate tests
            // only for empty.
            if (t.path == ".") t.path.clear();
            t.prop = parseProp(str(tj, "property", tw), tw);
            if (!tj.contains("keys") || !tj["keys"].is_array() || tj["keys"].empty())
                fail(tw, "needs \"keys\": [[time, value], ...]");
            // Must come after the property is parsed, since parseKey switches on it.
            for (const auto& k : tj["keys"]) t.keys.push_back(parseKey(k, t, tw));
            // Equal times are allowed and make a jump. With values A at 0, B at 1, C at 1 and D at
            // 2, sampling at exactly 1 gives B, and just after 1 it starts from C towards D.
            for (std::size_t k = 1; k < t.keys.size(); ++k)
                if (t.keys[k].time < t.keys[k - 1].time) fail(tw, "key times must not go down");
            st.tracks.push_back(std::move(t));
        }
    }
    if (s.contains("events")) {
        if (!s["events"].is_array()) fail(where, "\"events\" must be a list");
        for (std::size_t i = 0; i < s["events"].size(); ++i) {
            const std::string ew = where + ": event " + std::to_string(i + 1);
            const json& ej = s["events"][i];
            checkKeys(ej, {"time", "call", "arg"}, ew);
            AnimEvent ev;
            ev.time = ej.contains("time") ? num(ej["time"], ew, "\"time\"") : 0.0f;
            // In a state of length 0 this leaves only time 0.
            if (ev.time < 0 || ev.time > st.length)
                fail(ew, "\"time\" must lie within the state's length");
            ev.op = str(ej, "call", ew);
            ev.arg = ej.contains("arg") ? ej["arg"] : json(nullptr);
            st.events.push_back(std::move(ev));
        }
    }
    return st;
}

// The declared type of the parameter decides which tests are legal, so the parameters must already
// be in the controller when transitions are parsed.
AnimCondition parseCondition(const json& c, const AnimController& ctl, const std::string& where) {
    checkKeys(c, {"param", "equals", "greater", "less"}, where);
    AnimCondition cond;
    cond.param = str(c, "param", where);
    auto it = ctl.params.find(cond.param);
    if (it == ctl.params.end()) fail(where, "unknown parameter \"" + cond.param + "\"");
    // Counting the tests lets an int condition insist on exactly one. A range such as 2 < n < 5 is
    // written as two conditions on the same parameter, since all conditions of a transition must
    // hold.
    const int tests = static_cast<int>(c.contains("equals")) +
                      static_cast<int>(c.contains("greater")) +
                      static_cast<int>(c.contains("less"));
    switch (it->second.first) {
        case ParamType::Trigger:
            if (tests) fail(where, "a trigger condition takes no test");
            cond.kind = AnimCondition::Trigger;
            break;
        case ParamType::Bool:
            if (tests != 1 || !c.contains("equals") || !c["equals"].is_boolean())
                fail(where, "a bool condition is { \"param\": name, \"equals\": true or false }");
            cond.kind = AnimCondition::BoolEquals;
            cond.value = c["equals"].get<bool>() ? 1 : 0;
            break;
        case ParamType::Int: {
            if (tests != 1)
                fail(where, "an int condition has one of \"equals\", \"greater\", \"less\"");
            const char* key = c.contains("equals")    ? "equals"
                              : c.contains("greater") ? "greater"
                                                      : "less";
            if (!c[key].is_number_integer())
                fail(where, std::string("\"") + key + "\" must be a whole number");
            cond.value = c[key].get<int>();
            cond.kind = c.contains("equals")    ? AnimCondition::IntEquals
                        : c.contains("greater") ? AnimCondition::IntGreater
                                                : AnimCondition::IntLess;
            break;
        }
    }
    return cond;
}

// The order of the steps matters: conditions look up parameters, and the default and the
// transitions look up states by name, so each must be parsed before what refers to it. Any error
// throws, so a half-built controller is never returned.
std::shared_ptr<AnimController> parseController(const std::string& text, const std::string& file) {
    json doc;
    try {
        // Parser errors are turned into AnimError with the file's name, because the callers that
        // tolerate a bad controller catch only that type.
        doc = parseJson(text, true);
    } catch (const json::exception& e) {  // syntax, and numbers out of range ("1e999")
        fail(file, std::string("malformed JSON: ") + e.what());
    } catch (const JsonDepthError& e) {
        fail(file, e.what());
    }
    checkKeys(doc, {"parameters", "layers"}, file);
    auto ctl = std::make_shared<AnimController>();
    ctl->file = file;
    if (doc.contains("parameters")) {
        if (!doc["parameters"].is_array()) fail(file, "\"parameters\" must be a list");
        for (const auto& p : doc["parameters"]) {
            const std::string pw = file + ": parameter";
            checkKeys(p, {"name", "type", "default"}, pw);
            const std::string name = str(p, "name", pw), type = str(p, "type", pw);
            ParamType t;
            if (type == "bool")
                t = ParamType::Bool;
            else if (type == "int")
                t = ParamType::Int;
            else if (type == "trigger")
                t = ParamType::Trigger;
            else
                fail(pw + " \"" + name + "\"",
                     "unknown type \"" + type + "\" (bool, int, trigger)");
            // Stays 0, meaning false or not set, when there is no default. A trigger may not have
            // one: the checks below accept a default only for bools and whole numbers.
            int def = 0;
            if (p.contains("default")) {
                const json& d = p["default"];
                if (t == ParamType::Bool && d.is_boolean())
                    def = d.get<bool>();
                else if (t == ParamType::Int && d.is_number_integer())
                    def = d.get<int>();
                else
                    fail(pw + " \"" + name + "\"", "bad \"default\" " + d.dump());
            }
            // emplace leaves an existing entry alone and reports false, which is how a repeated
            // name is found.
            if (!ctl->params.emplace(name, std::make_pair(t, def)).second)
                fail(pw + " \"" + name + "\"", "declared twice");
        }
    }
    if (!doc.contains("layers") || !doc["layers"].is_array() || doc["layers"].empty())
        fail(file, "needs \"layers\": [ { \"states\": [...] } ]");
    for (std::size_t li = 0; li < doc["layers"].size(); ++li) {
        const json& lj = doc["layers"][li];
        // Not const because the layer's name, once known, is added for the messages that follow.
        std::string lw = file + ": layer " + std::to_string(li);
        checkKeys(lj, {"name", "weight", "default", "states", "transitions"}, lw);
        AnimLayer layer;
        layer.name = str(lj, "name", lw, false);
        if (!layer.name.empty()) lw += " \"" + layer.name + "\"";
        if (lj.contains("weight"))
            layer.weight = std::clamp(num(lj["weight"], lw, "\"weight\""), 0.0f, 1.0f);
        if (!lj.contains("states") || !lj["states"].is_array() || lj["states"].empty())
            fail(lw, "needs \"states\": a non-empty list");
        for (const auto& sj : lj["states"]) {
            layer.states.push_back(parseState(sj, lw + ": state"));
            // The new state must be its own first match. With idle, run, idle the lookup gives 0
            // while the last index is 2, so an earlier state already has the name.
            if (layer.find(layer.states.back().name) != static_cast<int>(layer.states.size()) - 1)
                fail(lw, "state \"" + layer.states.back().name + "\" declared twice");
        }
        if (lj.contains("default")) {
            const std::string d = str(lj, "default", lw);
            layer.defaultState = layer.find(d);
            if (layer.defaultState < 0) fail(lw, "no state \"" + d + "\" for \"default\"");
        }
        if (lj.contains("transitions")) {
            if (!lj["transitions"].is_array()) fail(lw, "\"transitions\" must be a list");
            for (std::size_t ti = 0; ti < lj["transitions"].size(); ++ti) {
                const json& tj = lj["transitions"][ti];
                const std::string tw = lw + ": transition " + std::to_string(ti + 1);
                checkKeys(tj, {"from", "to", "conditions", "exitTime"}, tw);
                AnimTransition tr;
                const std::string from = str(tj, "from", tw), to = str(tj, "to", tw);
                // The word "any" is reserved here: it is tested before the lookup, so a state of
                // that name cannot be picked out as a source.
                tr.from = from == "any" ? -1 : layer.find(from);
                if (from != "any" && tr.from < 0) fail(tw, "no state \"" + from + "\"");
                tr.to = layer.find(to);
                if (tr.to < 0) fail(tw, "no state \"" + to + "\"");
                if (tj.contains("exitTime")) {
                    tr.hasExitTime = true;
                    tr.exitTime = num(tj["exitTime"], tw, "\"exitTime\"");
                }
                if (tj.contains("conditions")) {
                    if (!tj["conditions"].is_array()) fail(tw, "\"conditions\" must be a list");
                    for (const auto& c : tj["conditions"])
                        tr.conditions.push_back(parseCondition(c, *ctl, tw));
                }
                if (tr.conditions.empty() && !tr.hasExitTime)
                    fail(tw,
                         "needs \"conditions\" or an \"exitTime\" (it would fire at once, every "
                         "frame)");
                layer.transitions.push_back(std::move(tr));
            }
        }
        ctl->layers.push_back(std::move(layer));
    }
    return ctl;
}

// Interpolates in degrees along the shorter arc. From 350 to 10 the difference -340 becomes +20,
// so halfway gives 360, not 180. The result is not wrapped back into 0 to 360.
float lerpAngle(float a, float b, float t) {
    float d = std::fmod(b - a, 360.0f);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return a + d * t;
}

}  // namespace

// ---- Runtime ----

struct Animator::Runtime {
    // Null until Awake has loaded it, and still null afterwards if there was no controller or it
    // failed to load. The other methods test it before touching the layers.
    std::shared_ptr<const AnimController> ctl;
    // Bools and triggers as 0 or 1; in recycled blocks, as the layers (an
    // animator made with every shot costs the heap nothing for them).
    std::map<std::string, int, std::less<>, PoolAllocator<std::pair<const std::string, int>>>
        values;
    // state indexes the controller layer at the same position and is -1 until the first evaluate
    // or play. time is derived from elapsed, which is a double and keeps growing through loops, so
    // that exit times and event passes can be counted from entry.
    struct Layer {
        int state = -1;
        float time = 0;      // within the state (wrapped when looping)
        double elapsed = 0;  // since entering the state
        bool fresh = true;   // entered and not yet evaluated
        float weight = 1;
    };
    std::vector<Layer, PoolAllocator<Layer>> layers;
    // Keyed by layer, so the last call before Awake wins for each; the same goes for the plays
    // below.
    std::map<int, float> pendingWeights;
    std::map<int, std::string> pendingPlays;
    // Holds keys starting with "param " or "path ", so that each missing parameter or path is
    // reported once and not every frame.
    std::set<std::string> warned;
    // evaluate's list, kept so a frame allocates nothing (in recycled
    // blocks: an animator made with a shot costs the heap nothing here).
    std::vector<AnimPendingEvent, PoolAllocator<AnimPendingEvent>> events;
};

// Operations named here can be called from animation events on the same entity, so a state can
// start another state or set a trigger on its own animator.
void Animator::describe(Fields<Animator>& f) {
    f.field("controller", &Animator::controller)
        .field("states", &Animator::states_, Private)
        .field("stateTimes", &Animator::stateTimes_, Private)
        .op("play", &Animator::playState)
        .op("setTrigger", &Animator::setTrigger)
        .op("resetTrigger", &Animator::resetTrigger);
}
VL_REGISTER(Animator)

namespace {
// Creates the runtime on first use, which lets the setters work before Awake. The getters test the
// pointer instead and create nothing.
Animator::Runtime& rt(std::shared_ptr<Animator::Runtime>& r) {
    if (!r) r = std::allocate_shared<Animator::Runtime>(PoolAllocator<Animator::Runtime>());
    return *r;
}
}  // namespace

void Animator::Awake() {
    Animation* anim = engine().subsystem<Animation>();
    if (!anim) return;
    Runtime& r = rt(runtime);
    if (controller.empty()) {
        engine().log.error("Animator on " + entity().path() + " has no controller");
    } else {
        try {
            // A failure is logged and leaves the controller null. The animator is still registered
            // below, and evaluate returns at once for it.
            r.ctl = anim->controller(controller);
        } catch (const std::exception& e) {
            engine().log.error("Animator on " + entity().path() + ": " + e.what());
        }
    }
    if (r.ctl) {
        // try_emplace keeps a value that was set before Awake and fills in the default only where
        // there is none.
        for (const auto& [name, p] : r.ctl->params) r.values.try_emplace(name, p.second);
        // Must come before the replay below, since setLayerWeight and play check the layer number
        // against this size.
        r.layers.resize(r.ctl->layers.size());
        for (std::size_t i = 0; i < r.layers.size(); ++i)
            r.layers[i].weight = r.ctl->layers[i].weight;
        // With the controller now set, this call writes to the layer itself and not back into the
        // map being walked. The same holds for the plays that follow.
        for (const auto& [l, w] : r.pendingWeights) setLayerWeight(l, w);
        r.pendingWeights.clear();
        for (const auto& [l, s] : r.pendingPlays) play(s, l);
        r.pendingPlays.clear();
    }
    anim->add(this);
}

void Animator::OnDestroy() {
    if (Animation* anim = engine().subsystem<Animation>()) anim->remove(this);
}

namespace {
// Only warns; the callers store the value either way. Without a controller there is nothing to
// compare with, so values set before Awake pass silently. A name is reported once, whichever type
// was asked for first.
void checkParam(Animator& a, const std::string& name, ParamType want) {
    Animator::Runtime& r = rt(a.runtime);
    if (!r.ctl) return;
    auto it = r.ctl->params.find(name);
    if (it == r.ctl->params.end() || it->second.first != want) {
        const char* kind = want == ParamType::Bool  ? "bool"
                           : want == ParamType::Int ? "int"
                                                    : "trigger";
        if (r.warned.insert("param " + name).second)
            a.engine().log.warn("Animator on " + a.entity().path() + ": " + r.ctl->file +
                                " has no " + kind + " parameter \"" + name + "\"");
    }
}
}  // namespace

void Animator::setBool(const std::string& name, bool v) {
    checkParam(*this, name, ParamType::Bool);
    rt(runtime).values[name] = v ? 1 : 0;
}
// An unknown name reads as false, and any non-zero value as true, so this also tells whether a
// trigger is still waiting.
bool Animator::getBool(const std::string& name) const {
    if (!runtime) return false;
    auto it = runtime->values.find(name);
    return it != runtime->values.end() && it->second != 0;
}
void Animator::setInteger(const std::string& name, int v) {
    checkParam(*this, name, ParamType::Int);
    rt(runtime).values[name] = v;
}
int Animator::getInteger(const std::string& name) const {
    if (!runtime) return 0;
    auto it = runtime->values.find(name);
    return it == runtime->values.end() ? 0 : it->second;
}
// Stays set until a transition that tests it fires, or until resetTrigger clears it; it does not
// lapse at the end of a frame.
void Animator::setTrigger(const std::string& name) {
    checkParam(*this, name, ParamType::Trigger);
    rt(runtime).values[name] = 1;
}
void Animator::resetTrigger(const std::string& name) { rt(runtime).values[name] = 0; }

// Restarts the state even if it is already playing. Before Awake the request is remembered; after
// an Awake that found no controller it is dropped.
void Animator::play(const std::string& state, int layer) {
    Runtime& r = rt(runtime);
    if (!r.ctl) {
        if (!awoken()) r.pendingPlays[layer] = state;
        return;
    }
    if (layer < 0 || static_cast<std::size_t>(layer) >= r.layers.size()) {
        engine().log.error("Animator on " + entity().path() + ": no layer " +
                           std::to_string(layer) + " in " + r.ctl->file);
        return;
    }
    const int idx = r.ctl->layers[static_cast<std::size_t>(layer)].find(state);
    if (idx < 0) {
        engine().log.error("Animator on " + entity().path() + ": no state \"" + state + "\" in " +
                           r.ctl->file);
        return;
    }
    auto& L = r.layers[static_cast<std::size_t>(layer)];
    L.state = idx;
    L.time = L.elapsed = 0;
    // Makes the next evaluate show the state at time 0 whatever its dt, and fire the events placed
    // at 0.
    L.fresh = true;
    // The visible state name changes at once and not at the next evaluate, which may not have
    // sized this list yet.
    if (states_.size() < r.layers.size()) states_.resize(r.layers.size());
    states_[static_cast<std::size_t>(layer)] = state;
}

// Searches from layer 0 upwards and plays in the first layer that has the state. Before Awake
// there is no controller to search, so the request is queued for layer 0 and counted as accepted.
bool Animator::playInFirstLayer(const std::string& state) {
    Runtime& r = rt(runtime);
    if (!r.ctl) {
        if (!awoken()) r.pendingPlays[0] = state;
        return !awoken();
    }
    for (std::size_t i = 0; i < r.ctl->layers.size(); ++i)
        if (r.ctl->layers[i].find(state) >= 0) {
            play(state, static_cast<int>(i));
            return true;
        }
    engine().log.error("Animator on " + entity().path() + ": no layer has a state \"" + state +
                       "\" in " + r.ctl->file);
    return false;
}

void Animator::setLayerWeight(int layer, float w) {
    Runtime& r = rt(runtime);
    // NaN is dealt with first because clamp would hand it back unchanged, and it would then spread
    // into every blended value.
    w = std::isnan(w) ? 0.0f : std::clamp(w, 0.0f, 1.0f);
    if (!r.ctl) {
        r.pendingWeights[layer] = w;
        return;
    }
    if (layer >= 0 && static_cast<std::size_t>(layer) < r.layers.size())
        r.layers[static_cast<std::size_t>(layer)].weight = w;
}

// Gives 0 for a layer that does not exist, which before Awake means all of them; weights still
// pending are not reported.
float Animator::getLayerWeight(int layer) const {
    if (!runtime || layer < 0 || static_cast<std::size_t>(layer) >= runtime->layers.size())
        return 0;
    return runtime->layers[static_cast<std::size_t>(layer)].weight;
}

// Empty until the layer has entered a state, which happens in play or in the first evaluate.
std::string Animator::currentState(int layer) const {
    if (!runtime || !runtime->ctl || layer < 0 ||
        static_cast<std::size_t>(layer) >= runtime->layers.size())
        return {};
    const auto& L = runtime->layers[static_cast<std::size_t>(layer)];
    return L.state < 0 ? std::string()
                       : runtime->ctl->layers[static_cast<std::size_t>(layer)]
                             .states[static_cast<std::size_t>(L.state)]
                             .name;
}

// Time within the current pass of a looping state, or time held at the length once a state that
// does not loop has ended.
float Animator::stateTime(int layer) const {
    if (!runtime || layer < 0 || static_cast<std::size_t>(layer) >= runtime->layers.size())
        return 0;
    return runtime->layers[static_cast<std::size_t>(layer)].time;
}

namespace {

using PendingEvent = AnimPendingEvent;

// Events whose time lies in (from, to] of time since entering the state;
// a looping state passes its events once per loop.
void collectEvents(const AnimState& st, double from, double to,
                   std::vector<PendingEvent, PoolAllocator<PendingEvent>>& out) {
    // A step's rounding must not push an event into the next frame.
    from += 1e-6;
    to += 1e-6;
    for (const auto& ev : st.events) {
        if (st.loop && st.length > 0) {
            // Numbers the passes in which the event falls inside the interval. For length 1, an
            // event at 0.25 and a step from 0.9 to 2.3, first is floor(0.65) + 1 = 1 and last is
            // floor(2.05) = 2, so it fires twice, for 1.25 and 2.25.
            const double first = std::floor((from - ev.time) / st.length) + 1;
            const double last = std::floor((to - ev.time) / st.length);
            const int n = static_cast<int>(
                std::clamp(last - first + 1, 0.0, 4.0));  // a huge step fires a few, not thousands
            // Repeats of one event are added together, and events follow the order of the file,
            // not of their times.
            for (int i = 0; i < n; ++i) out.push_back({&ev, &st.name});
        } else if (ev.time > from && ev.time <= to) {
            out.push_back({&ev, &st.name});
        }
    }
}

// Holds the first value before the first key and the last value after the last. Between keys 0 at
// time 0 and 10 at time 2, time 0.5 gives u = 0.25 and so 2.5.
vec4 sample(const AnimTrack& t, float time) {
    const auto& k = t.keys;
    if (time <= k.front().time) return k.front().value;
    if (time >= k.back().time) return k.back().value;
    for (std::size_t i = 1; i < k.size(); ++i) {
        if (time <= k[i].time) {
            const float span = k[i].time - k[i - 1].time;
            // Keys may share a time, so the division is guarded against a zero span.
            const float u = span > 0 ? (time - k[i - 1].time) / span : 1.0f;
            if (t.prop == Prop::LocalRotation)
                return vec4(lerpAngle(k[i - 1].value.x, k[i].value.x, u), 0, 0, 0);
            return k[i - 1].value + (k[i].value - k[i - 1].value) * u;
        }
    }
    // Reached only when every comparison fails, as with a NaN time.
    return k.back().value;
}

// Sprites step and do not blend: the last key at or before the time is shown, and the first key
// also covers any time before it.
const Name& sampleSprite(const AnimTrack& t, float time) {
    const AnimKey* cur = &t.keys.front();
    for (const auto& k : t.keys)
        if (k.time <= time) cur = &k;
    return cur->sprite;
}

// Kept as ready-made strings so that looking up the fields builds none per track and frame.
const std::string kSpriteField = "sprite";
const std::string kColorField = "color";

// The first component on the entity with a field of that name.
std::pair<Component*, const FieldInfo*> fieldOn(Entity& e, const std::string& name) {
    for (const auto& c : e.components())
        if (!c->destroyed())
            if (const FieldInfo* f = c->typeInfo().field(name)) return {c.get(), f};
    return {nullptr, nullptr};
}

}  // namespace

void Animator::evaluate(float dt) {
    if (!runtime || !runtime->ctl) return;
    Runtime& r = *runtime;
    const AnimController& ctl = *r.ctl;
    // The runtime's list, handed back at the end (an event may replace the
    // runtime, or evaluate another animator, meanwhile).
    const std::shared_ptr<Runtime> hold = runtime;
    // Taking the list out of the runtime means that an evaluate started from an event works on its
    // own list and cannot disturb the one being walked here.
    auto events = std::move(r.events);
    events.clear();
    states_.resize(r.layers.size());
    stateTimes_.resize(r.layers.size());

    for (std::size_t li = 0; li < r.layers.size(); ++li) {
        const AnimLayer& layer = ctl.layers[li];
        auto& L = r.layers[li];
        // The default state is entered here and not in Awake, so a play made before the first
        // frame takes its place without the default's events firing.
        if (L.state < 0) {
            L.state = layer.defaultState;
            L.time = L.elapsed = 0;
            L.fresh = true;
        }
        // Collects the events passed in a step and derives the time used for sampling. In a loop
        // of length 1, elapsed 2.25 gives time 0.25; without looping it stays at 1.
        auto advanceState = [&](float step) {
            const AnimState& st = layer.states[static_cast<std::size_t>(L.state)];
            double from = L.elapsed;
            if (L.fresh) {
                from = -1e-3;  // events at 0 fire on entry
                // The first frame in a state adds no time, so its pose at 0 is shown whatever the
                // length of the frame.
                step = 0;
                L.fresh = false;
            }
            // Not limited to the length, so an exit time may lie beyond the end: with length 1 and
            // exit time 1.5, the last pose is held for another 0.5.
            L.elapsed += step;
            collectEvents(st, from, L.elapsed, events);
            L.time = static_cast<float>(st.loop && st.length > 0
                                            ? std::fmod(L.elapsed, double(st.length))
                                            : std::min(L.elapsed, double(st.length)));
        };
        advanceState(dt);

        // One transition per layer and frame.
        for (const auto& tr : layer.transitions) {
            // Transitions are tried in the order of the file and the first that passes wins.
            if (tr.from >= 0 && tr.from != L.state) continue;
            // Without this, a transition from any state would restart its own target every frame
            // while its conditions held.
            if (tr.from < 0 && tr.to == L.state) continue;
            // The small margin keeps rounding in the summed steps from delaying the exit by a
            // frame.
            if (tr.hasExitTime && L.elapsed + 1e-6 < tr.exitTime) continue;
            bool ok = true;
            for (const auto& c : tr.conditions) {
                // Parsing has checked that the parameter is declared and Awake has given it a
                // value, so the lookup finds an entry.
                const int v = r.values[c.param];
                switch (c.kind) {
                    case AnimCondition::BoolEquals:
                    case AnimCondition::IntEquals:
                        ok = v == c.value;
                        break;
                    case AnimCondition::IntGreater:
                        ok = v > c.value;
                        break;
                    case AnimCondition::IntLess:
                        ok = v < c.value;
                        break;
                    case AnimCondition::Trigger:
                        ok = v != 0;
                        break;
                }
                // All conditions must hold, so the first that fails settles it.
                if (!ok) break;
            }
            if (!ok) continue;
            // Triggers are used up only when the whole transition fires; one whose other
            // conditions fail leaves them waiting. Layers share the values, so a trigger taken by
            // one layer is already gone for those after it.
            for (const auto& c : tr.conditions)
                if (c.kind == AnimCondition::Trigger) r.values[c.param] = 0;
            L.state = tr.to;
            L.time = L.elapsed = 0;
            L.fresh = true;
            // Enters the new state at once, so its events at 0 are collected and its first pose is
            // applied in this frame. Time by which the old state overran is not carried over.
            advanceState(0);
            break;
        }

        // Looked up again because the transition may have changed the state since advanceState
        // read it.
        const AnimState& st = layer.states[static_cast<std::size_t>(L.state)];
        states_[li] = st.name;
        stateTimes_[li] = L.time;

        // Keyframes: each layer blends over what the layers below it set.
        const float w = li == 0 ? std::max(L.weight, 0.0f) : L.weight;
        // Only the tracks are skipped at weight 0. The layer has already advanced, changed state
        // and collected its events, so raising the weight later joins it in mid-play.
        if (w <= 0) continue;
        for (const auto& t : st.tracks) {
            // Resolved anew each time, so children added, removed or replaced while playing are
            // picked up.
            Entity* target = t.path.empty() ? &entity() : entity().find(t.path);
            if (!target) {
                // The missing path is reported once, while the state's other tracks go on being
                // applied.
                if (r.warned.insert("path " + t.path).second)
                    engine().log.error("Animator on " + entity().path() + ": state \"" + st.name +
                                       "\" of " + ctl.file + " animates \"" + t.path +
                                       "\", which is missing");
                continue;
            }
            switch (t.prop) {
                case Prop::Sprite: {
                    // Names cannot be mixed, so a sprite is taken over whole once the layer has at
                    // least half weight.
                    if (w < 0.5f) break;
                    auto [c, f] = fieldOn(*target, kSpriteField);
                    if (!c) break;
                    const Name& sprite = sampleSprite(t, L.time);
                    // A name or string field: written as it is.
                    if (f->set(*c, sprite)) break;
                    WorldContext ctx(engine());
                    f->load(*c, sprite.str(), ctx);
                    break;
                }
                case Prop::Color:
                case Prop::Alpha: {
                    auto [c, f] = fieldOn(*target, kColorField);
                    if (!c) break;
                    if (Color cur; f->get(*c, cur)) {
                        // A colour field: blended and written as it is. A
                        // value gone infinite or NaN is not written.
                        vec4 now(cur.r, cur.g, cur.b, cur.a);
                        // Each value moves from what is there now towards the key by the weight:
                        // 0.2 with a key of 1 and weight 0.5 becomes 0.6. An alpha track moves
                        // only the fourth component and leaves the colour alone.
                        const vec4 v = sample(t, L.time);
                        if (t.prop == Prop::Color)
                            now += (v - now) * w;
                        else
                            now.w += (v.x - now.w) * w;
                        f->set(*c, Color{now.x, now.y, now.z, now.w});
                        break;
                    }
                    // Any other type, through its codec.
                    json cur = f->save(*c);
                    // A field that does not save as four values is left untouched.
                    if (!cur.is_array() || cur.size() != 4) break;
                    vec4 now(cur[0].get<float>(), cur[1].get<float>(), cur[2].get<float>(),
                             cur[3].get<float>());
                    const vec4 v = sample(t, L.time);
                    if (t.prop == Prop::Color)
                        now += (v - now) * w;
                    else
                        now.w += (v.x - now.w) * w;
                    WorldContext ctx(engine());
                    f->load(*c, json::array({now.x, now.y, now.z, now.w}), ctx);
                    break;
                }
                case Prop::LocalPosition:
                case Prop::LocalScale: {
                    vec3 now = t.prop == Prop::LocalPosition ? target->localPosition()
                                                             : target->localScale();
                    const vec4 v = sample(t, L.time);
                    // Components the track does not set keep the entity's own value, so a two-part
                    // position track leaves z alone.
                    for (int i = 0; i < t.components && i < 3; ++i) now[i] += (v[i] - now[i]) * w;
                    if (t.prop == Prop::LocalPosition)
                        target->setLocalPosition(now);
                    else
                        target->setLocalScale(now);
                    break;
                }
                case Prop::LocalRotation: {
                    // Only the z angle is animated; x and y are read and written back unchanged.
                    // The weight also blends along the shorter arc.
                    vec3 e = target->localEulerAngles();
                    e.z = lerpAngle(e.z, sample(t, L.time).x, w);
                    target->setLocalEulerAngles(e);
                    break;
                }
            }
        }
    }

    // Events last, so an operation may play states or change parameters freely.
    const auto keep = r.ctl;  // the events may outlive a reload of this animator's runtime
    // Hands the emptied list back so that its storage serves the next frame.
    if (events.empty()) {
        hold->events = std::move(events);
        return;
    }
    // An event may destroy the entity or disable the animator. The reference is tested before each
    // call, and the remaining events are dropped if either has happened.
    Ref<Entity> self(&entity());
    for (const auto& pe : events) {
        if (!self || !isActiveAndEnabled()) break;
        Component* target = nullptr;
        // Searched again for every event because the one before may have added or removed
        // components. The first component with the operation gets the call.
        for (const auto& c : entity().components())
            if (!c->destroyed() && c->typeInfo().op(pe.ev->op)) {
                target = c.get();
                break;
            }
        if (!target) {
            engine().log.error("animation event \"" + pe.ev->op + "\" in state \"" + *pe.state +
                               "\" of " + keep->file + ": no component on " + entity().path() +
                               " has that operation");
            continue;
        }
        // An operation that throws is logged and does not stop the events after it.
        try {
            target->typeInfo().call(*target, pe.ev->op, pe.ev->arg);
        } catch (const std::exception& e) {
            engine().log.error("animation event \"" + pe.ev->op + "\" on " + entity().path() +
                               " failed: " + e.what());
        }
    }
    events.clear();
    // A nested evaluate may already have handed a list back to this runtime, so the one with more
    // room is kept.
    if (hold->events.capacity() < events.capacity()) hold->events = std::move(events);
}

// ---- The subsystem ----

Animation::Animation(Engine& engine) : engine_(engine) {}
Animation::~Animation() = default;

// Builds the path from the name as given; controller checks the name before calling this.
std::filesystem::path Animation::fileOf(const std::string& name) const {
    return engine_.assetsDir() / "anims" / (name + ".json");
}

// Loads controllers ahead of time, so that Awake finds them in the cache and reads no file.
void Animation::prepare(Engine&, const Entity& e) {
    for (const auto& c : e.components())
        if (const auto* a = dynamic_cast<const Animator*>(c.get()); a && !a->controller.empty()) {
            try {
                controller(a->controller);
            } catch (const AnimError&) {
                // Kept, and reported by the animator that meets it.
            }
        }
}

// Looks in the cache, then among the remembered failures, and only then reads the file. A failure
// is kept with its message and thrown again on later requests, so a bad file is not read and
// parsed each time an animator asks for it.
std::shared_ptr<const AnimController> Animation::controller(const std::string& name) {
    if (auto it = cache_.find(name); it != cache_.end()) return it->second;
    if (auto it = failed_.find(name); it != failed_.end()) throw AnimError(it->second);
    try {
        if (!Scenes::validName(name)) throw AnimError("bad controller name \"" + name + "\"");
        const auto file = fileOf(name);
        std::string text;
        const ReadResult read = readRegularFile(file, 4u << 20, text);
        if (read.status == ReadStatus::Missing)
            throw AnimError("no animation controller \"" + name + "\" (" + file.string() +
                            " is missing)");
        if (!read.ok()) throw AnimError(file.string() + ": cannot read (" + read.why + ")");
        // The parser runs before the cache entry is made, so an exception leaves no null
        // controller behind under this name.
        return cache_[name] = parseController(text, file.string());
    } catch (const AnimError& e) {
        failed_[name] = e.what();
        throw;
    }
}

// Lists each pair of path and sprite once, in order of first appearance, over all layers and
// states. A controller that cannot be loaded gives an empty list and no exception.
std::vector<Animation::SpriteFrame> Animation::spriteFrames(const std::string& name) {
    std::vector<SpriteFrame> out;
    std::shared_ptr<const AnimController> c;
    try {
        c = controller(name);
    } catch (const AnimError&) {
        return out;
    }
    for (const AnimLayer& layer : c->layers)
        for (const AnimState& state : layer.states)
            for (const AnimTrack& track : state.tracks) {
                if (track.prop != Prop::Sprite) continue;
                for (const AnimKey& key : track.keys)
                    if (!key.sprite.empty() &&
                        std::none_of(out.begin(), out.end(), [&](const SpriteFrame& f) {
                            return f.path == track.path && f.sprite == key.sprite;
                        }))
                        out.push_back({track.path, key.sprite});
            }
    return out;
}

// Text that does not parse throws before anything is stored, leaving an earlier controller of that
// name in place. On success a remembered failure is forgotten, so the name works again. Animators
// that already hold the former controller keep it.
void Animation::define(const std::string& name, const std::string& text) {
    cache_[name] = parseController(text, name + ".json");
    failed_.erase(name);
}

// Adding the same animator twice has no effect, so evaluate is not run twice for it in one frame.
void Animation::add(Animator* a) {
    for (const auto& r : animators_)
        if (r.get() == a) return;
    animators_.emplace_back(a);
}

// Also clears out references whose animators are gone.
void Animation::remove(Animator* a) {
    std::erase_if(animators_, [&](const Ref<Animator>& r) { return !r || r.get() == a; });
}

void Animation::animate(Engine&, float dt) {
    // Dead references are dropped before the loop starts; those that die during it are caught by
    // the null test on each one.
    std::erase_if(animators_, [](const Ref<Animator>& r) { return !r; });
    // Index loop: an event may add animators (instantiate) while this runs.
    // An entity destroyed earlier in the frame is not animated: its
    // children already read as gone.
    for (std::size_t i = 0; i < animators_.size(); ++i)
        if (Animator* a = animators_[i].get();
            a && a->isActiveAndEnabled() && !a->entity().pendingDestroy())
            a->evaluate(dt);
}

VL_SUBSYSTEM(Animation)

}  // namespace vl
