#pragma once
// A light flying without end along a looped chain of quadratic curves
// through the path points (the active descendants of `parent`, taken on
// creation; `parent` is then hidden). Each segment runs from one point to
// the next but one, pulled towards the point between, and takes 1 / speed
// seconds; the next segment starts where it ended and the chain wraps
// around the list.
#include <vector>

#include "platform/component.hpp"

class zFlyLight : public vl::Component {
    VL_COMPONENT(zFlyLight)
public:
    vl::Ref<vl::Entity> flylight;  // the light that moves
    vl::Ref<vl::Entity> parent;    // holds the path points
private:
    std::vector<vl::Ref<vl::Entity>> childs;  // the path, in hierarchy order
public:
    float minRandomRange = 2;
    float maxRandomRange = 5;
    float speed = 1;  // segments per second
    float time = 0;   // curve parameter of the current segment
    int FirstPos = 0;
    int SecondPos = 1;
    int ThirdPos = 2;

    void Awake() override;
    void Update() override;

    const std::vector<vl::Ref<vl::Entity>>& points() const { return childs; }

private:
    // Each coordinate drawn between minRandomRange and maxRandomRange. Kept
    // for a wandering flight; the path flight does not use it.
    vl::vec3 randomNewPos();
    int nextIndex(int index) const;
    bool warned_ = false;
};
