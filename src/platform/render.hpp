#pragma once
// What the renderer draws: sprites and the world camera. The drawing itself
// lives in the program (src/app), which reads these components.
#include <string>

#include "platform/color.hpp"
#include "platform/component.hpp"
#include "platform/name.hpp"

namespace vl {

// An SVG sprite from assets/art/<sprite>.svg, drawn `size` world units big
// around `pivot` (0..1, from the bottom left), tinted by `color`.
// A negative local scale flips it. Draw order: sortingLayer, then order.
// `upright`: drawn unturned whatever its entity's turn, at the entity's place
// and size (a mirroring transform flips it left to right): for round art a
// turn would leave looking the same, copied as it is rather than resampled.
class SpriteRenderer : public Component {
    VL_COMPONENT(SpriteRenderer)
public:
    Name sprite;
    vec2 size{1, 1};
    vec2 pivot{0.5f, 0.5f};
    Color color;
    int sortingLayer = 0;  // background < 0 < foreground
    int order = 0;
    bool additive = false;  // glows
    bool flipX = false;
    bool flipY = false;
    bool upright = false;
};

// The world camera: shows `worldWidth` units across and as much height as
// the window's aspect gives, centred on its entity's position.
class Camera : public Component {
    VL_COMPONENT(Camera)
public:
    float worldWidth = 9.0f;
    Color background{0.05f, 0.04f, 0.08f, 1};
    static Ref<Camera> main;
    void Awake() override;
    void OnDestroy() override;
    // Visible height for a screen of this aspect (height / width).
    float worldHeight(float aspect) const { return worldWidth * aspect; }
};

}  // namespace vl
