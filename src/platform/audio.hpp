#pragma once
// The audio model: clips by name (assets/sounds/<name>.*), one-shot clips at a
// point, audio sources on entities, the listener (master) volume. Under the
// master volume every clip plays on one of two buses whose volumes are the
// player's settings: music (clips named music_...) at "musicVolume", every
// other clip at "effectsVolume"; a change reaches the voices already playing
// within the frame. The model
// records everything it plays (for tests and the dump); an output backend
// (SDL2_mixer in the program, none headless) makes it audible.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/engine.hpp"
#include "platform/name.hpp"

namespace vl {

// A clip by name; scene files write the name as a string, null for none.
struct SoundRef {
    Name name;
    explicit operator bool() const { return !name.empty(); }
    bool operator==(const SoundRef&) const = default;
};

template <>
struct Codec<SoundRef> {
    static json save(const SoundRef& s) {
        return s.name.empty() ? json(nullptr) : json(s.name.str());
    }
    static void load(SoundRef& s, const json& j, LoadContext& ctx);
};

class AudioSource : public Component {
    VL_COMPONENT(AudioSource)
public:
    SoundRef clip;
    bool loop = false;
    bool playOnAwake = false;
    float volume = 1.0f;
    bool mute = false;

    void play();
    void stop();
    void pause();
    bool isPlaying() const { return playing_; }
    void playOneShot(const SoundRef& c, float volumeScale = 1.0f);

    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Playing ends by itself at the clip's end unless looping; pause() is
    // stop() that keeps the source ready to play again (play starts over).
    bool playing_ = false;
    int voice_ = -1;  // output side
};

// What a backend is told to do.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Returns a voice id (or -1).
    virtual int play(const std::string& clip, float volume, bool loop) = 0;
    virtual void stop(int voice) = 0;
    virtual void setMasterVolume(float v) = 0;
    // A playing voice's volume changes (the player moved a volume slider).
    virtual void setVolume(int /*voice*/, float /*volume*/) {}
};

enum class SoundBus { Music, Effects };

class Audio : public Subsystem {
public:
    explicit Audio(Engine& engine);

    float listenerVolume() const { return listenerVolume_; }
    void setListenerVolume(float v);
    void playClipAtPoint(const SoundRef& clip, const vec3& position, float volume = 1.0f);
    bool clipExists(const std::string& name) const;
    static SoundBus busOf(const std::string& clip);
    // The bus's volume from the settings (0..1).
    float busVolume(SoundBus bus) const;
    float busVolume(const std::string& clip) const { return busVolume(busOf(clip)); }

    struct Played {
        Name clip;
        std::int64_t frame = 0;
        vec3 position{0, 0, 0};
        // Entity path of the audio source, empty for a one-shot at a point
        // (in recycled blocks: a record made with every shot's sound).
        PoolString source;
    };
    const std::vector<Played>& played() const { return played_; }
    void setOutput(std::unique_ptr<AudioOutput> out);
    AudioOutput* output() const { return output_.get(); }

    // A clip's length in seconds (0, with a log line, for a clip that does
    // not load); read once per clip.
    double clipLength(const std::string& name);
    // Reads the lengths of the entity's sources' clips (a clip that cannot
    // be read is left to clipLength to report).
    void prepare(Engine&, const Entity& e) override;
    // Room for the whole record too (pages never written cost nothing), so
    // the record never grows in play.
    void reserve(Engine&, std::size_t room) override {
        active_.reserve(active_.size() + room);
        played_.reserve(kMaxRecord);
    }
    void clearRecord() { played_.clear(); }

    // Engine/AudioSource side.
    void record(const Name& clip, const vec3& pos, const std::string& source);
    void sourceStarted(AudioSource& s);
    void sourceStopped(AudioSource& s);
    void beginFrame(Engine&) override { applySettings(); }
    void lateFrame(Engine&) override;
    void heldFrame(Engine&, double) override { applySettings(); }
    void dumpState(json&) const override;

    // The record keeps the most recent plays only.
    static constexpr std::size_t kMaxRecord = 10000;

private:
    struct Active {
        Ref<AudioSource> source;
        double endsAt = 0;  // unscaled time; looping sources never end
    };
    Engine& engine_;
    float listenerVolume_ = 1.0f;
    std::vector<Played> played_;
    std::unique_ptr<AudioOutput> output_;
    std::vector<Active> active_;
    std::map<std::string, double> lengths_;
    std::uint64_t settingsSeen_ = 0;
    // Gives playing voices their bus volumes when the settings changed.
    void applySettings();
};

}  // namespace vl
