#pragma once
// The results on a win panel: this run's time and deaths beside the level's
// stored bests, and a line saying which best was beaten ("新的最佳时间！",
// "首次通关！", ...). Filled when the panel opens, which the win flow does
// before it stores the better results, so the bests shown are those the run
// was measured against, by the same comparisons (a time below the stored
// one, fewer deaths than stored). A level started on its own (no progress
// store) shows the run alone.
#include "platform/component.hpp"
#include "platform/ui.hpp"

class zWinResults : public vl::Component {
    VL_COMPONENT(zWinResults)
public:
    vl::Ref<vl::Text> timeLine;
    vl::Ref<vl::Text> deathsLine;
    vl::Ref<vl::Text> recordLine;
    vl::Color recordColor{1.0f, 0.86f, 0.55f, 1};  // a best was beaten
    vl::Color plainColor{0.7f, 0.66f, 0.8f, 1};    // none was

    // What was shown (the dump and tests read them).
    bool beatTime = false;
    bool beatDeaths = false;
    bool firstClear = false;

    void OnEnable() override;
};
