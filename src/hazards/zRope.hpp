#pragma once
// A hanging rope: a chain of physics links under its anchor, drawn as one
// line through them. The end piece's placement in the scene fixes the
// rope's length; the links are made once, before the first frame, hanging
// straight down from the anchor, and physics swings them from then on.
//
// Each piece's distance joint ties it to the piece above it: anchor <- link
// 1 <- link 2 <- ... <- end piece. The anchor carries the line renderer and
// a (usually static or kinematic) rigid body.
#include <vector>

#include "platform/component.hpp"
#include "platform/particles.hpp"
#include "platform/physics.hpp"

class zRope : public vl::Component {
    VL_COMPONENT(zRope)
public:
    std::vector<vl::Ref<vl::Entity>> pos;     // the links from the anchor down, the end piece last
    vl::Ref<vl::LineRenderer> line;           // the anchor's line, taken before the first frame
    vl::TemplateRef prefab_Rope;              // one link: a rigid body and a distance joint
    vl::Ref<vl::Entity> LastRope;             // the end piece; its placement fixes the length
    vl::Ref<vl::Rigidbody2D> previous_Rigid;  // the body the next piece is tied to
    float distanceBetweenDot = 0.15f;         // link spacing and joint length (world units)
    float distance = 0;                       // anchor to end piece, measured in x and y
    int AmountOfRope = 0;                     // links made

    // A rope longer than this many links is refused: a misplaced end piece
    // or a zero spacing would otherwise make the scene build without end.
    static constexpr int kMaxLinks = 1000;

    void Start() override;
    void Update() override;

    // Ties piece o under previous_Rigid and appends it to pos.
    void SetupDot(vl::Entity& o);
};
