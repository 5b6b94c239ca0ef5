/*
 * Turns clip names into recorded plays and, once an output is set, into audible voices. A source's
 * play() records the clip, asks the output for a voice and enters the source in active_ with its
 * end time; stop() undoes this, and lateFrame() retires sources whose time has run out. Volumes
 * combine source, scale and bus, and go out again when the settings revision changes. Recording
 * and timing work the same without an output, in which case play() leaves voice_ at -1.
 */
#include "platform/audio.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_set>

#include "platform/synth.hpp"

namespace vl {

void Codec<SoundRef>::load(SoundRef& s, const json& j, LoadContext& ctx) {
    if (j.is_null() || (j.is_string() && j.get_ref<const std::string&>().empty())) {
        s.name.clear();
        return;
    }
    if (!j.is_string()) throw FieldError("expected a sound name, got " + j.dump());
    const std::string& name = j.get_ref<const std::string&>();
    if (!validSoundName(name)) throw FieldError("no sound named \"" + name + "\" in assets/sounds");
    // Templates made over and over (shots, tornadoes) name the same clips:
    // a clip found once in an assets folder is not looked up again, and
    // asking costs no path of its own.
    struct Found {
        std::filesystem::path assets;
        std::unordered_set<std::string> names;
    };
    // Each thread has its own cache, so no lock is needed. Only hits are kept: a missing file is
    // looked for again each time, while a found one is not checked again until the assets folder
    // changes.
    thread_local Found found;
    const std::filesystem::path& assets = ctx.engine().assetsDir();
    if (found.assets.native() != assets.native()) {
        found.assets = assets;
        found.names.clear();
    }
    if (!found.names.contains(name)) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(soundFile(assets, name), ec))
            throw FieldError("no sound named \"" + name + "\" in assets/sounds");
        found.names.insert(name);
    }
    s.name = Name(name);
}

// ---- AudioSource ----

void AudioSource::describe(Fields<AudioSource>& f) {
    f.field("clip", &AudioSource::clip)
        .field("loop", &AudioSource::loop)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("volume", &AudioSource::volume)
        .field("mute", &AudioSource::mute)
        .field("isPlaying", &AudioSource::playing_, Private)
        .field("voice", &AudioSource::voice_, Private)
        .op("play", &AudioSource::play)
        .op("stop", &AudioSource::stop)
        .op("pause", &AudioSource::pause);
}
VL_REGISTER(AudioSource)

namespace {
// What the output is told for a voice of `clip`: the source's volume, the
// one-shot's scale and the bus volume.
float effectiveVolume(const AudioSource& s, const SoundRef& clip, float scale) {
    if (s.mute) return 0.0f;
    const Audio* audio = s.engine().subsystem<Audio>();
    const float bus = audio ? audio->busVolume(clip.name) : 1.0f;
    // The clamp comes before the bus factor, so a loud source cannot outweigh the player's
    // setting. Volume 0.8 at scale 0.5 on a bus at 0.5 gives 0.2; volume 3 at scale 1 on that bus
    // gives 0.5.
    return std::clamp(s.volume * scale, 0.0f, 1.0f) * bus;
}
}  // namespace

void AudioSource::play() {
    Audio* audio = engine().subsystem<Audio>();
    if (!audio || !clip) return;
    // An entity on its way out would be cut at the end of the frame.
    if (entity().pendingDestroy()) return;
    // Playing again starts over. stop() must run before the new state is set, because it clears
    // playing_ and voice_ and drops the active_ entry.
    if (playing_) stop();
    playing_ = true;
    audio->record(clip.name, entity().position(), entity().path());
    if (AudioOutput* out = audio->output())
        voice_ = out->play(clip.name, effectiveVolume(*this, clip, 1.0f), loop);
    audio->sourceStarted(*this);
}

// May be called repeatedly: after the first call voice_ is -1 and playing_ is false, so neither
// the output nor active_ is touched again.
void AudioSource::stop() {
    Audio* audio = engine().subsystem<Audio>();
    if (audio && voice_ >= 0)
        if (AudioOutput* out = audio->output()) out->stop(voice_);
    voice_ = -1;
    if (playing_ && audio) audio->sourceStopped(*this);
    playing_ = false;
}

void AudioSource::pause() { stop(); }

// The voice id is not kept, so one-shots overlap freely with each other and with the source's own
// clip, and stop() does not cut them.
void AudioSource::playOneShot(const SoundRef& c, float volumeScale) {
    Audio* audio = engine().subsystem<Audio>();
    if (!audio || !c) return;
    audio->record(c.name, entity().position(), entity().path());
    if (AudioOutput* out = audio->output())
        out->play(c.name, effectiveVolume(*this, c, volumeScale), false);
}

void AudioSource::Start() {
    if (playOnAwake) play();
}

void AudioSource::OnDisable() { stop(); }
void AudioSource::OnDestroy() { stop(); }

// ---- Audio ----

Audio::Audio(Engine& engine) : engine_(engine) {}

void Audio::setListenerVolume(float v) {
    if (!(v >= 0.0f)) v = 0.0f;  // NaN too
    listenerVolume_ = std::min(v, 1.0f);
    if (output_) output_->setMasterVolume(listenerVolume_);
}

void Audio::playClipAtPoint(const SoundRef& clip, const vec3& position, float volume) {
    if (!clip) return;
    // The position goes into the record only; the output is not told of it.
    record(clip.name, position, {});
    if (output_)
        output_->play(clip.name, std::clamp(volume, 0.0f, 1.0f) * busVolume(clip.name), false);
}

SoundBus Audio::busOf(const std::string& clip) {
    // The prefix is case-sensitive: "music_boss" plays on the music bus, "Music_boss" on the
    // effects bus.
    return clip.starts_with("music_") ? SoundBus::Music : SoundBus::Effects;
}

float Audio::busVolume(SoundBus bus) const {
    const float v = engine_.settings.getFloat(bus == SoundBus::Music ? setting::kMusicVolume
                                                                     : setting::kEffectsVolume);
    return std::clamp(v, 0.0f, 1.0f);
}

void Audio::applySettings() {
    // Frames without a settings change end here. The revision is noted even with no output, since
    // setOutput() works out current volumes for the loops it starts.
    if (settingsSeen_ == engine_.settings.revision()) return;
    settingsSeen_ = engine_.settings.revision();
    if (!output_) return;
    for (auto& a : active_)
        if (AudioSource* s = a.source.get(); s && s->playing_ && s->voice_ >= 0)
            output_->setVolume(s->voice_, effectiveVolume(*s, s->clip, 1.0f));
}

bool Audio::clipExists(const std::string& name) const {
    std::error_code ec;
    return validSoundName(name) &&
           std::filesystem::is_regular_file(soundFile(engine_.assetsDir(), name), ec);
}

void Audio::prepare(Engine&, const Entity& e) {
    for (const auto& c : e.components()) {
        const auto* s = dynamic_cast<const AudioSource*>(c.get());
        if (!s || !s->clip || lengths_.count(s->clip.name)) continue;
        try {
            const std::string& name = s->clip.name;
            // The right side of an assignment is evaluated first, so a throw leaves no entry in
            // lengths_ and clipLength() will try the file again and log the failure.
            lengths_[name] = soundInfo(readSoundFile(engine_.assetsDir(), name),
                                       soundFile(engine_.assetsDir(), name).string())
                                 .duration;
        } catch (const std::exception&) {
        }
    }
}

double Audio::clipLength(const std::string& name) {
    if (auto it = lengths_.find(name); it != lengths_.end()) return it->second;
    double len = 0;
    try {
        len = soundInfo(readSoundFile(engine_.assetsDir(), name),
                        soundFile(engine_.assetsDir(), name).string())
                  .duration;
    } catch (const std::exception& e) {
        engine_.log.error(std::string("audio: ") + e.what());
    }
    // A failed read is stored as 0, so it is logged once per clip. A non-looping source with that
    // length is retired at the next lateFrame().
    return lengths_[name] = len;
}

void Audio::setOutput(std::unique_ptr<AudioOutput> out) {
    output_ = std::move(out);
    if (!output_) return;
    output_->setMasterVolume(listenerVolume_);
    // Looping sources started before the output existed (music, ambience)
    // become audible now.
    for (auto& a : active_)
        if (AudioSource* s = a.source.get(); s && s->playing_ && s->loop && s->voice_ < 0)
            s->voice_ = output_->play(s->clip.name, effectiveVolume(*s, s->clip, 1.0f), true);
}

void Audio::record(const Name& clip, const vec3& pos, const std::string& source) {
    // Dropping the oldest tenth at once spares shifting the whole vector on each play: at 10000
    // entries 1000 go, leaving room for 1000 more plays before the next shift.
    if (played_.size() >= kMaxRecord)
        played_.erase(played_.begin(), played_.begin() + kMaxRecord / 10);
    played_.push_back(Played{clip, engine_.time.frameCount(), pos, PoolString(source)});
}

void Audio::sourceStarted(AudioSource& s) {
    // Removing any earlier entry first keeps one entry per source. A loop gets length 0 without
    // its file being read, as lateFrame() ignores the end time while loop is set. A 2.5 second
    // clip started at 10 ends at 12.5.
    sourceStopped(s);
    const double len = s.loop ? 0 : clipLength(s.clip.name);
    active_.push_back(Active{Ref<AudioSource>(&s), engine_.time.unscaledTime() + len});
}

// Also sweeps out entries whose source no longer exists.
void Audio::sourceStopped(AudioSource& s) {
    std::erase_if(active_, [&](const Active& a) { return !a.source || a.source.get() == &s; });
}

void Audio::lateFrame(Engine& e) {
    const double now = e.time.unscaledTime();
    // The state is cleared directly because stop() would erase from active_ while this erase_if is
    // still walking it. The 1e-9 absorbs rounding in the summed end time.
    std::erase_if(active_, [&](const Active& a) {
        AudioSource* s = a.source.get();
        if (!s) return true;
        if (!s->loop && now + 1e-9 >= a.endsAt) {
            // The output's voice has ended on its own; its id may already
            // be reused.
            s->playing_ = false;
            s->voice_ = -1;
            return true;
        }
        return false;
    });
}

void Audio::dumpState(json& j) const {
    j["listenerVolume"] = listenerVolume_;
    json sounds = json::array();
    for (const auto& p : played_)
        sounds.push_back({{"clip", p.clip.str()},
                          {"frame", p.frame},
                          {"position", json::array({p.position.x, p.position.y, p.position.z})}});
    j["sounds"] = std::move(sounds);
}

VL_SUBSYSTEM(Audio)

}  // namespace vl
