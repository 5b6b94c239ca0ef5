/*
 * Turns a JSON description of a sound into 16-bit samples. parse() checks the document and
 * flattens layers and tracks into one list of voices, so rendering never deals with notes, beats
 * or tempo. render() adds each voice into a shared buffer of doubles, and synthesize() scales that
 * buffer once at the end and rounds it to integers. The file functions turn a clip name into a
 * document and send it through the same steps. Faults found in a document are thrown as SoundError
 * with the label and, where there is one, the layer or track.
 */
#include "platform/synth.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/fields.hpp"
#include "platform/files.hpp"

namespace vl {

using json = nlohmann::json;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxDuration = 120.0;  // seconds; keeps a typo from eating memory
constexpr std::size_t kMaxVoices = 4096;
constexpr double kMinAttack = 0.002;  // fades that keep every edge click-free
constexpr double kMinRelease = 0.005;

enum class Wave { Sine, Square, Triangle, Saw, Noise };

struct Envelope {
    double attack = 0.01, decay = 0.0, sustain = 1.0, release = 0.05;
};

struct Voice {
    Wave wave = Wave::Sine;
    double freq = 440, freqEnd = 440;
    double volume = 1;
    double start = 0, duration = 0;
    Envelope env;
    double lowpass = 0;  // Hz, 0: off
    std::uint32_t seed = 1;
};

struct Plan {
    double duration = 0;
    double volume = 0.8;
    bool loop = false;
    std::vector<Voice> voices;
};

[[noreturn]] void fail(const std::string& label, const std::string& where,
                       const std::string& what) {
    throw SoundError(label + ": " + (where.empty() ? "" : where + ": ") + what);
}

// Rejects keys outside the allowed set, so a misspelled key is reported instead of silently
// leaving its default in force. It also establishes that obj is an object, which the later lookups
// by key rely on.
void checkKeys(const json& obj, const std::set<std::string>& allowed, const std::string& label,
               const std::string& where) {
    if (!obj.is_object()) fail(label, where, "expected an object, got " + obj.dump());
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (!allowed.count(it.key())) fail(label, where, "unknown key \"" + it.key() + "\"");
}

double number(const json& obj, const char* key, double fallback, double lo, double hi,
              const std::string& label, const std::string& where) {
    // The fallback is returned without a range check, so a caller that computes one must test the
    // result itself, as parse() does for a layer's duration.
    if (!obj.contains(key)) return fallback;
    const json& v = obj[key];
    if (!v.is_number())
        fail(label, where, std::string("\"") + key + "\" must be a number, got " + v.dump());
    const double d = v.get<double>();
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(d >= lo && d <= hi))
        fail(label, where,
             std::string("\"") + key + "\" must be between " + json(lo).dump() + " and " +
                 json(hi).dump() + ", got " + v.dump());
    return d;
}

Wave parseWave(const json& obj, const std::string& label, const std::string& where) {
    if (!obj.contains("wave")) return Wave::Sine;
    const json& w = obj["wave"];
    if (w.is_string()) {
        const std::string s = w.get<std::string>();
        if (s == "sine") return Wave::Sine;
        if (s == "square") return Wave::Square;
        if (s == "triangle") return Wave::Triangle;
        if (s == "saw") return Wave::Saw;
        if (s == "noise") return Wave::Noise;
    }
    fail(label, where, "unknown wave " + w.dump() + " (sine, square, triangle, saw, noise)");
}

const double kNyquist = kSynthRate / 2.0;

Envelope parseEnvelope(const json& obj, const std::string& label, const std::string& where) {
    Envelope e;
    e.attack = number(obj, "attack", e.attack, 0, kMaxDuration, label, where);
    e.decay = number(obj, "decay", e.decay, 0, kMaxDuration, label, where);
    e.sustain = number(obj, "sustain", e.sustain, 0, 1, label, where);
    e.release = number(obj, "release", e.release, 0, kMaxDuration, label, where);
    return e;
}

// "C4", "F#3", "Bb2" -> Hz.
bool noteFrequency(const std::string& tok, double& hz) {
    // Semitones above C, indexed from letter A. A4 gives 12 * 5 + 9 = 69 and so 440 Hz; Bb2 gives
    // 36 + 10 = 46, about 116.5 Hz.
    static const int kSemis[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (tok.empty()) return false;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(tok[0])));
    if (letter < 'A' || letter > 'G') return false;
    int semi = kSemis[letter - 'A'];
    std::size_t i = 1;
    if (i < tok.size() && tok[i] == '#') {
        ++semi;
        ++i;
    } else if (i < tok.size() && tok[i] == 'b') {
        --semi;
        ++i;
    }
    // Exactly one digit must remain, so octaves run from 0 to 9 and "C" and "C10" are refused. The
    // highest spelling, B#9, is about 16744 Hz, so notes stay under kNyquist without a range
    // check.
    if (i + 1 != tok.size() || !std::isdigit(static_cast<unsigned char>(tok[i]))) return false;
    const int octave = tok[i] - '0';
    const int midi = 12 * (octave + 1) + semi;
    hz = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
    return true;
}

const std::set<std::string> kVoiceKeys = {"wave",    "volume",  "attack", "decay",
                                          "sustain", "release", "lowpass"};

Plan parse(const json& doc, const std::string& label) {
    if (!doc.is_object())
        fail(label, "", "a sound file is an object { \"layers\": [...] }, got " + doc.dump());
    checkKeys(doc, {"duration", "volume", "loop", "seed", "tempo", "layers", "tracks"}, label, "");
    Plan p;
    p.volume = number(doc, "volume", p.volume, 0, 1, label, "");
    if (doc.contains("loop")) {
        if (!doc["loop"].is_boolean()) fail(label, "", "\"loop\" must be true or false");
        p.loop = doc["loop"].get<bool>();
    }
    const double seed = number(doc, "seed", 1, 0, 4294967295.0, label, "");
    const double given = number(doc, "duration", 0, 0, kMaxDuration, label, "");
    // Zero stands for an absent duration from here on, so a written 0 has to be refused.
    if (doc.contains("duration") && given <= 0) fail(label, "", "\"duration\" must be above 0");
    const bool hasLayers = doc.contains("layers"), hasTracks = doc.contains("tracks");
    if (!hasLayers && !hasTracks) fail(label, "", "needs \"layers\" or \"tracks\"");
    double end = 0;

    if (hasLayers) {
        const json& layers = doc["layers"];
        if (!layers.is_array() || layers.empty())
            fail(label, "", "\"layers\" must be a non-empty list");
        std::set<std::string> keys = kVoiceKeys;
        keys.insert({"freq", "freqEnd", "start", "duration"});
        for (std::size_t i = 0; i < layers.size(); ++i) {
            const std::string where = "layer " + std::to_string(i + 1);
            const json& l = layers[i];
            checkKeys(l, keys, label, where);
            Voice v;
            v.wave = parseWave(l, label, where);
            v.freq = number(l, "freq", 440, 1, kNyquist, label, where);
            v.freqEnd = number(l, "freqEnd", v.freq, 1, kNyquist, label, where);
            v.volume = number(l, "volume", 1, 0, 1, label, where);
            v.start = number(l, "start", 0, 0, kMaxDuration, label, where);
            // Without its own duration a layer fills the rest of the sound: duration 2 and start
            // 0.5 give 1.5. A start at or past the end gives zero or less, which the next check
            // catches.
            v.duration = number(l, "duration", given > 0 ? given - v.start : 0, 0, kMaxDuration,
                                label, where);
            if (v.duration <= 0)
                fail(label, where, "needs a \"duration\" above 0 (its own or the sound's)");
            v.env = parseEnvelope(l, label, where);
            v.lowpass = number(l, "lowpass", 0, 0, kNyquist, label, where);
            // Unsigned arithmetic wraps, and the layer index makes the seeds within one document
            // differ, so that noise layers get sequences of their own.
            v.seed =
                static_cast<std::uint32_t>(seed) * 2654435761u + static_cast<std::uint32_t>(i) + 1u;
            end = std::max(end, v.start + v.duration);
            p.voices.push_back(v);
        }
    }
    if (hasTracks) {
        const double tempo = number(doc, "tempo", 120, 1, 1000, label, "");
        const double beatSec = 60.0 / tempo;
        const json& tracks = doc["tracks"];
        if (!tracks.is_array() || tracks.empty())
            fail(label, "", "\"tracks\" must be a non-empty list");
        std::set<std::string> keys = kVoiceKeys;
        keys.insert({"notes", "beats"});
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const std::string where = "track " + std::to_string(i + 1);
            const json& t = tracks[i];
            checkKeys(t, keys, label, where);
            if (!t.contains("notes") || !t["notes"].is_string())
                fail(label, where, "needs \"notes\", a string such as \"C4 E4 G4:2 r\"");
            Voice base;
            base.wave = parseWave(t, label, where);
            base.volume = number(t, "volume", 1, 0, 1, label, where);
            base.env = parseEnvelope(t, label, where);
            base.lowpass = number(t, "lowpass", 0, 0, kNyquist, label, where);
            const double step = number(t, "beats", 1, 0.001, 64, label, where);
            std::istringstream in(t["notes"].get<std::string>());
            std::string tok;
            double at = 0;
            // Tokens play back to back. At tempo 120 with beats 1, "C4 E4:2 r" puts C4 at 0 s for
            // 0.5 s, E4 at 0.5 s for 1 s, and ends after the rest at 2 s.
            while (in >> tok) {
                double beats = step;
                std::string note = tok;
                if (const auto colon = tok.find(':'); colon != std::string::npos) {
                    note = tok.substr(0, colon);
                    const std::string len = tok.substr(colon + 1);
                    char* stop = nullptr;
                    beats = std::strtod(len.c_str(), &stop);
                    // strtod must consume the whole length, so "C4:2x" is refused; the negated
                    // range also turns away NaN, zero and negative lengths.
                    if (len.empty() || *stop != '\0' || !(beats > 0 && beats <= 64))
                        fail(label, where, "bad note length in \"" + tok + "\"");
                }
                const double len = beats * beatSec;
                if (note != "r" && note != "-") {
                    Voice v = base;
                    if (!noteFrequency(note, v.freq))
                        fail(label, where,
                             "bad note \"" + tok +
                                 "\" (C4, F#3, Bb2, r for a rest, :2 for two beats)");
                    v.freqEnd = v.freq;
                    v.start = at;
                    v.duration = len;
                    v.seed = static_cast<std::uint32_t>(seed) * 2654435761u +
                             7919u * static_cast<std::uint32_t>(i + 1) +
                             static_cast<std::uint32_t>(p.voices.size());
                    if (p.voices.size() >= kMaxVoices) fail(label, where, "too many notes");
                    p.voices.push_back(v);
                }
                at += len;
                if (at > kMaxDuration)
                    fail(label, where, "longer than " + json(kMaxDuration).dump() + " seconds");
            }
            // Uses the running clock and not the last note's end, so a rest at the end of a track
            // lengthens the sound.
            end = std::max(end, at);
        }
    }
    // A given duration wins over the computed end: a longer one leaves silence at the tail, a
    // shorter one makes render() cut voices off.
    p.duration = given > 0 ? given : end;
    if (p.duration <= 0) fail(label, "", "the sound has no length");
    // Needed although each field was in range: start 100 and duration 60 together reach 160
    // seconds.
    if (p.duration > kMaxDuration)
        fail(label, "", "longer than " + json(kMaxDuration).dump() + " seconds");
    return p;
}

// Attack to full, decay to the sustain level, hold, release to silence at
// the voice's end. Fades are stretched to a few milliseconds at least and
// shrunk to fit a short voice, so a voice never starts or stops on a jump.
double envelopeAt(const Envelope& e0, double t, double dur) {
    Envelope e = e0;
    e.attack = std::max(e.attack, kMinAttack);
    e.release = std::max(e.release, kMinRelease);
    const double total = e.attack + e.decay + e.release;
    if (total > dur) {
        // One factor for all three phases keeps their proportions. Attack 0.01 and release 0.05 in
        // a 0.03 s voice give k = 0.5, so they become 0.005 and 0.025.
        const double k = dur / total;
        e.attack *= k;
        e.decay *= k;
        e.release *= k;
    }
    if (t < 0 || t >= dur) return 0;
    double level;
    // Attack is above 0 once the minimum is applied, and with a decay of 0 the second test repeats
    // the first and fails, so neither branch divides by zero.
    if (t < e.attack)
        level = t / e.attack;
    else if (t < e.attack + e.decay)
        level = 1.0 - (1.0 - e.sustain) * (t - e.attack) / e.decay;
    else
        level = e.sustain;
    const double left = dur - t;
    if (left < e.release) {
        // Release from the level the envelope would hold at its start.
        const double rs = dur - e.release;
        // Attack and decay were fitted to end by rs, up to rounding, so the fade normally starts
        // from the sustain level. With dur 1, release 0.05 and sustain 0.5, t = 0.975 leaves 0.025
        // and gives 0.25.
        double from;
        if (rs < e.attack)
            from = rs / e.attack;
        else if (rs < e.attack + e.decay)
            from = 1.0 - (1.0 - e.sustain) * (rs - e.attack) / e.decay;
        else
            from = e.sustain;
        level = from * left / e.release;
    }
    return level;
}

// Adds onto out without clearing it, which is how voices mix. The loop stops at the voice's length
// or the end of the buffer, whichever comes first, so a voice starting past the end adds nothing.
void render(const Voice& v, std::vector<double>& out) {
    const double sr = kSynthRate;
    const std::size_t first = static_cast<std::size_t>(std::llround(v.start * sr));
    const std::size_t count = static_cast<std::size_t>(std::llround(v.duration * sr));
    double phase = 0, lp = 0;
    std::uint32_t rng = v.seed ? v.seed : 1u;
    // Coefficient of a one-pole low-pass: 1000 Hz gives about 0.133, so each sample moves lp 13 %
    // of the way to the input. With the filter off alpha is 1 and lp follows the input directly.
    const double alpha = v.lowpass > 0 ? 1.0 - std::exp(-2.0 * kPi * v.lowpass / sr) : 1.0;
    const double ratio = v.freqEnd / v.freq;
    for (std::size_t n = 0; n < count && first + n < out.size(); ++n) {
        const double t = n / sr;
        // The glide is exponential, covering equal musical intervals in equal times: 220 to 880 Hz
        // passes 440 halfway.
        const double f = ratio == 1.0 ? v.freq : v.freq * std::pow(ratio, t / v.duration);
        double s;
        switch (v.wave) {
            case Wave::Sine:
                s = std::sin(2.0 * kPi * phase);
                break;
            case Wave::Square:
                s = phase < 0.5 ? 1.0 : -1.0;
                break;
            case Wave::Triangle:
                s = 1.0 - 4.0 * std::abs(phase - 0.5);
                break;
            case Wave::Saw:
                s = 2.0 * phase - 1.0;
                break;
            case Wave::Noise:
            default:
                rng = rng * 1664525u + 1013904223u;
                // The shift keeps the top 24 bits, because the low bits of a generator like this
                // repeat after short periods. Values from 0 to 2^24 - 1, divided by 2^23 and less
                // 1, land in [-1, 1).
                s = static_cast<double>(rng >> 8) / static_cast<double>(1u << 23) - 1.0;
                break;
        }
        // Phase is accumulated in cycles, not computed as f * t, so a changing frequency bends the
        // wave without jumps. Dropping the whole part keeps it in the 0 to 1 range that the wave
        // formulas assume.
        phase += f / sr;
        phase -= std::floor(phase);
        lp += alpha * (s - lp);
        // The envelope is applied after the filter, so the fades reach silence even while lp still
        // holds a value.
        out[first + n] += lp * v.volume * envelopeAt(v.env, t, v.duration);
    }
}

}  // namespace

SoundInfo soundInfo(const json& doc, const std::string& label) {
    const Plan p = parse(doc, label);
    return SoundInfo{p.duration, p.loop};
}

std::vector<std::int16_t> synthesize(const json& doc, const std::string& label) {
    const Plan p = parse(doc, label);
    // Half a second gives 22050 samples. A duration under half a sample rounds to an empty buffer
    // and so to an empty result.
    std::vector<double> mix(static_cast<std::size_t>(std::llround(p.duration * kSynthRate)), 0.0);
    for (const Voice& v : p.voices) render(v, mix);
    double peak = 0;
    // The peak is measured with the volume applied. A mix peak of 2 at volume 0.8 gives 1.6, so
    // the gain becomes 0.8 * 0.98 / 1.6 = 0.49 and the loudest sample 0.98. One gain for the whole
    // clip keeps the balance between voices.
    for (double s : mix) peak = std::max(peak, std::abs(s * p.volume));
    // Layers that add up past full scale are scaled down, never clipped.
    const double gain = peak > 0.98 ? p.volume * 0.98 / peak : p.volume;
    std::vector<std::int16_t> out(mix.size());
    // Scaling by 32767 keeps a full 1.0 within std::int16_t, where 32768 would not fit.
    for (std::size_t i = 0; i < mix.size(); ++i)
        out[i] =
            static_cast<std::int16_t>(std::lround(std::clamp(mix[i] * gain, -1.0, 1.0) * 32767.0));
    return out;
}

// Neither a dot nor a slash passes, so an accepted name can't lead out of the sounds directory
// when soundFile() appends it. The cast is needed because std::isalnum is undefined for negative
// char values.
bool validSoundName(const std::string& name) {
    if (name.empty() || name.size() > 128) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

std::filesystem::path soundFile(const std::filesystem::path& assetsDir, const std::string& name) {
    return assetsDir / "sounds" / (name + ".json");
}

json readSoundFile(const std::filesystem::path& assetsDir, const std::string& name) {
    if (!validSoundName(name))
        throw SoundError("bad sound name \"" + name + "\" (letters, digits, _ and -)");
    const auto file = soundFile(assetsDir, name);
    std::string text;
    const ReadResult read = readRegularFile(file, 4u << 20, text);
    if (read.status == ReadStatus::Missing)
        throw SoundError("no sound named \"" + name + "\" (" + file.string() + " is missing)");
    if (!read.ok()) throw SoundError(file.string() + ": cannot read (" + read.why + ")");
    // Both kinds of parser error are rethrown as SoundError, so callers can catch one type and see
    // the file's path.
    try {
        return parseJson(text, true);
    } catch (const json::exception& e) {  // syntax, and numbers out of range ("1e999")
        throw SoundError(file.string() + ": malformed JSON: " + e.what());
    } catch (const JsonDepthError& e) {
        throw SoundError(file.string() + ": " + e.what());
    }
}

// The document is parsed into a plan twice, once for the loop flag and once to render.
// readSoundFile() comes first because it checks the name from which the label is built.
SoundData loadSoundFile(const std::filesystem::path& assetsDir, const std::string& name) {
    const json doc = readSoundFile(assetsDir, name);
    const std::string label = soundFile(assetsDir, name).string();
    SoundData d;
    d.loop = soundInfo(doc, label).loop;
    d.samples = synthesize(doc, label);
    return d;
}

}  // namespace vl
