#pragma once
// Best results per level in the preference store: the shortest winning
// time in whole seconds and the fewest deaths. 2147483647 marks a level not
// yet won. Long-lived like the progress store.
#include <climits>
#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/scene_instance.hpp"

class zHighScoreController : public vl::Component {
    VL_COMPONENT(zHighScoreController)
public:
    zHighScoreController();

    static vl::SceneInstance<zHighScoreController> instance;

    std::vector<std::string> C0_BestTime;  // 5 keys, "C0_BestTime_" + i
    std::vector<std::string> C0_Deaths;    // 5 keys
    std::vector<std::string> C1_BestTime;  // 25 keys
    std::vector<std::string> C1_Deaths;    // 25 keys
    std::string Endless_BestTime = "Endless_BestTime";
    std::string Endless_BestScore = "Endless_BestScore";

    static constexpr int kNotWon = INT_MAX;          // 2147483647
    static constexpr int kNoEndlessScore = INT_MIN;  // -2147483648
    static constexpr int kCircle0Levels = 5;
    static constexpr int kCircle1Levels = 25;

    void Awake() override;

    // Circle 0 selects the circle-0 keys, any other circle the circle-1 keys.
    // A level outside the table reads 0 and writes nothing.
    int GetHighScore_BestTime(int circleId, int mapId) const;
    void SetHighScore_BestTime(int circleId, int mapId, int value);
    int GetHighScore_Deaths(int circleId, int mapId) const;
    void SetHighScore_Deaths(int circleId, int mapId, int value);

    int GetBestTimeOfEndless() const;
    void SetBestTimeOfEndless(int value);
    int GetBestScoreOfEndless() const;
    void SetBestScoreOfEndless(int value);

private:
    // The key of a level in a table, or nullptr outside it.
    const std::string* key(const std::vector<std::string>& table, int level) const;
    const std::vector<std::string>& timeTable(int circle) const {
        return circle == 0 ? C0_BestTime : C1_BestTime;
    }
    const std::vector<std::string>& deathTable(int circle) const {
        return circle == 0 ? C0_Deaths : C1_Deaths;
    }
};
