#include "platform/render.hpp"

#include "platform/engine.hpp"

namespace vl {

void SpriteRenderer::describe(Fields<SpriteRenderer>& f) {
    f.field("sprite", &SpriteRenderer::sprite)
        .field("size", &SpriteRenderer::size)
        .field("pivot", &SpriteRenderer::pivot)
        .field("color", &SpriteRenderer::color)
        .field("sortingLayer", &SpriteRenderer::sortingLayer)
        .field("order", &SpriteRenderer::order)
        .field("additive", &SpriteRenderer::additive)
        .field("flipX", &SpriteRenderer::flipX)
        .field("flipY", &SpriteRenderer::flipY)
        .field("upright", &SpriteRenderer::upright);
}
VL_REGISTER(SpriteRenderer)

Ref<Camera> Camera::main;

void Camera::describe(Fields<Camera>& f) {
    f.field("worldWidth", &Camera::worldWidth).field("background", &Camera::background);
}
VL_REGISTER(Camera)

// The newest camera is the main one: a scene's camera wakes while the old
// scene's may still be alive during a switch.
void Camera::Awake() { main = this; }

void Camera::OnDestroy() {
    if (main.get() != this) return;
    main = nullptr;
    if (!Engine::hasCurrent()) return;
    for (Camera* c : engine().findComponents<Camera>())
        if (c != this && !c->destroyed()) main = c;
}

}  // namespace vl
