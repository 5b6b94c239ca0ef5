#pragma once
// The ghost of the best run, on the soul's entity: it records where the soul
// is each frame, keeps the track of a won run that beat the kept one (or
// the first win) in the data directory, and on the next try of the level
// plays the kept track as a translucent soul beside the player.
//
// The ghost is drawing only: an entity made from `ghostTemplate` with
// sprites and no collider, body, tag or game component, so physics, the
// hazards, the triggers and the stores never see it. It plays while the
// player's setting `ghost` allows; the recording goes on either way, so
// a best run made with the ghost off still leaves its ghost. Nothing is
// kept without a data directory. See ghost_track.hpp for why a track of
// positions and not a replay of inputs.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "level/ghost_track.hpp"
#include "platform/component.hpp"
#include "platform/fields.hpp"
#include "platform/render.hpp"

class zGhost : public vl::Component {
    VL_COMPONENT(zGhost)
public:
    vl::TemplateRef ghostTemplate{"prefab_Ghost"};
    float alpha = 0.4f;        // of the ghost's sprites at full
    float fadeSeconds = 0.6f;  // fading in at the start, out past its end
    float clock_ = 0;          // level time (sum of the frames' scaled time)
    bool kept_ = false;        // this run's win has been looked at
    bool playing_ = false;     // a kept track plays

    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

    // The file a level's ghost lives in ("" without a data directory).
    std::string filePath() const;
    // The ghost entity of this try (null when none plays).
    vl::Entity* ghostEntity() const { return ghost_.get(); }
    const GhostTrack& kept() const { return best_; }

private:
    void record();
    void play();
    void keepIfBest();
    void setAlpha(float a);

    GhostTrack run_;   // this try, as it goes
    GhostTrack best_;  // the kept one, played
    std::size_t cursor_ = 0;
    vl::Ref<vl::Entity> ghost_;
    std::vector<std::pair<vl::Ref<vl::SpriteRenderer>, float>> sprites_;  // with their own alpha
};
