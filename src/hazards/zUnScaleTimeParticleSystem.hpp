#pragma once
// Keeps a particle effect (and the effects under it) playing at normal
// speed while the game is frozen (time scale below 0.01); at any other time
// scale the effect runs by itself.
#include "platform/component.hpp"
#include "platform/particles.hpp"

class zUnScaleTimeParticleSystem : public vl::Component {
    VL_COMPONENT(zUnScaleTimeParticleSystem)
private:
    vl::Ref<vl::ParticleSystem> explosion;  // taken before the first frame
public:
    void Start() override;
    void Update() override;
};
