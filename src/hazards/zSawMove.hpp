#pragma once
// A saw blade running along a path of marker points without end: back and
// forth (the straight path) or around a closed loop (the circle path,
// TypeMove 1). The points are the active descendants of `parent`, taken on
// creation; `parent` is then hidden.
#include <vector>

#include "platform/component.hpp"
#include "platform/tween.hpp"

class zSawMove : public vl::Component {
    VL_COMPONENT(zSawMove)
public:
    vl::Ref<vl::Entity> Saw;     // the moving blade
    vl::Ref<vl::Entity> parent;  // holds the path points
private:
    std::vector<vl::Ref<vl::Entity>> childs;  // the path, in hierarchy order
public:
    int TypeMove = 0;  // 1: circle path; anything else: straight
    float speed = 1;   // duration of each leg (seconds)

    void Awake() override;
    void OnEnable() override;

    void MoveStraight();
    void MoveCircle();

    const std::vector<vl::Ref<vl::Entity>>& points() const { return childs; }

private:
    void getChildObjects();
    // Builds one lap through `route` (the blade is put on route[0] first);
    // at its end `again` builds the next.
    void startLap(const std::vector<vl::vec3>& route, void (zSawMove::*again)());
    bool enoughPoints();

    // The lap under way. A new enable ends it, so two laps never drive the
    // blade at once; a deactivation leaves it running.
    vl::TweenSequence lap_;
    std::vector<vl::vec3> route_;  // the lap's points, kept so each lap reuses the buffer
};
