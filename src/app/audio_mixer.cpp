/*
 * Plays named sounds through SDL2_mixer and hands out voice numbers for them. play() turns a name
 * into a cached chunk, lets the mixer pick a free channel and records the pair both ways, voice to
 * channel and channel to voice. stop() and setVolume() act only while both records agree, so an
 * old voice number cannot touch a later sound. openMixer() has to succeed before sounds are
 * played, and a MixerOutput should go before closeMixer(), as its destructor still calls the
 * mixer.
 */
#include "app/audio_mixer.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/log.hpp"
#include "platform/synth.hpp"

namespace vlapp {

namespace {
// Also the size of channelVoice_, so a channel number below it is a valid index there.
constexpr int kChannels = 32;
}

bool openMixer(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    // No allowed changes: SDL converts mono 44100 Hz to whatever the device wants.
    if (Mix_OpenAudioDevice(vl::kSynthRate, AUDIO_S16SYS, 1, 1024, nullptr, 0) != 0) {
        error = Mix_GetError();
        // Balances the start above: SDL counts starts and stops of a subsystem, and the caller has
        // nothing to close after a failure.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(kChannels);
    return true;
}

void closeMixer() {
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

MixerOutput::MixerOutput(std::filesystem::path assetsDir, vl::Log& log)
    : assetsDir_(std::move(assetsDir)), log_(log), channelVoice_(kChannels, 0) {}

MixerOutput::~MixerOutput() {
    // Channels stop first, because a playing one still reads the sample buffers that clips_ is
    // about to release.
    Mix_HaltChannel(-1);
    for (auto& [name, c] : clips_)
        if (c->chunk) Mix_FreeChunk(c->chunk);
}

// Looks in the cache, then among the failures, and only then synthesises. A name that failed once
// gives null from then on without another attempt, so its warning is logged once.
Mix_Chunk* MixerOutput::chunk(const std::string& name) {
    auto it = clips_.find(name);
    if (it != clips_.end()) return it->second->chunk;
    if (failed_.count(name)) return nullptr;
    try {
        auto clip = std::make_unique<Clip>();
        clip->samples = vl::loadSoundFile(assetsDir_, name).samples;
        if (clip->samples.empty()) throw vl::SoundError("sound \"" + name + "\" is empty");
        // The chunk points at the samples instead of copying them, so the vector must not be
        // resized or destroyed while the chunk is in use. The length is in bytes: 44100 samples,
        // one second, make 88200.
        clip->chunk =
            Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(clip->samples.data()),
                              static_cast<Uint32>(clip->samples.size() * sizeof(std::int16_t)));
        if (!clip->chunk) throw vl::SoundError("sound \"" + name + "\": " + Mix_GetError());
        Mix_Chunk* c = clip->chunk;
        clips_.emplace(name, std::move(clip));
        return c;
    } catch (const std::exception& e) {
        failed_.insert(name);
        log_.warn(std::string("sound output: ") + e.what());
        return nullptr;
    }
}

int MixerOutput::play(const std::string& clip, float volume, bool loop) {
    Mix_Chunk* c = chunk(clip);
    if (!c) return -1;
    // Channel -1 asks for any free one; a loop count of -1 repeats without end and 0 plays once.
    const int ch = Mix_PlayChannel(-1, c, loop ? -1 : 0);
    if (ch < 0 || ch >= kChannels) return -1;  // every channel busy
    // MIX_MAX_VOLUME is 128, so 0.5 becomes 64. The volume belongs to the channel and would
    // otherwise carry over from the sound before.
    Mix_Volume(ch, static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
    const int voice = nextVoice_++;
    // Forget voices whose channel went to another sound since.
    for (auto it = voiceChannel_.begin(); it != voiceChannel_.end();)
        it = channelVoice_[static_cast<std::size_t>(it->second)] == it->first
                 ? std::next(it)
                 : voiceChannel_.erase(it);
    voiceChannel_[voice] = ch;
    // The voice displaced here passed the sweep above, since its channel entry changes only now;
    // the next successful play() drops it.
    channelVoice_[static_cast<std::size_t>(ch)] = voice;
    return voice;
}

void MixerOutput::stop(int voice) {
    auto it = voiceChannel_.find(voice);
    if (it == voiceChannel_.end()) return;
    const int ch = it->second;
    voiceChannel_.erase(it);
    // Only if the channel still plays this voice, not a later sound.
    if (channelVoice_[static_cast<std::size_t>(ch)] == voice) {
        Mix_HaltChannel(ch);
        // 0 stands for no voice, as numbering starts at 1.
        channelVoice_[static_cast<std::size_t>(ch)] = 0;
    }
}

void MixerOutput::setVolume(int voice, float volume) {
    auto it = voiceChannel_.find(voice);
    if (it == voiceChannel_.end()) return;
    const int ch = it->second;
    if (channelVoice_[static_cast<std::size_t>(ch)] != voice) return;  // a later sound's now
    // A volume that is not finite counts as silence; the clamp alone would let a NaN through.
    Mix_Volume(
        ch, static_cast<int>(std::lround(
                std::clamp(std::isfinite(volume) ? volume : 0.0f, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
}

void MixerOutput::setMasterVolume(float v) {
    // Here a value that is not finite means full volume, unlike for a single voice.
    Mix_MasterVolume(static_cast<int>(
        std::lround(std::clamp(std::isfinite(v) ? v : 1.0f, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
}

void MixerOutput::pauseAll(bool paused) {
    if (paused)
        Mix_Pause(-1);
    else
        Mix_Resume(-1);
}

}  // namespace vlapp
