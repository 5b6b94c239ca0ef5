#pragma once
// Static configuration of the game: the leaderboard identifiers of every
// level and a few fixed texts. Never instantiated.
#include <array>
#include <string>

class GameInfo {
public:
    GameInfo() = delete;

    static constexpr const char* GameName = "";
    static constexpr const char* URL_img = "";

    // Store links and advert identifiers per phone platform (unused).
    struct Android {
        static constexpr const char* StoreLink = "";
        static constexpr const char* BannerId = "";
        static constexpr const char* InterstitialId = "";
        static constexpr const char* RewardedId = "";
    };
    struct IOS {
        static constexpr const char* StoreLink = "";
        static constexpr const char* BannerId = "";
        static constexpr const char* InterstitialId = "";
        static constexpr const char* RewardedId = "";
    };

    // Index = level index.
    static const std::array<std::string, 5> C0_leaderboard_BestTime;
    static const std::array<std::string, 5> C0_leaderboard_Deaths;
    // Levels 1 to 15 of circle 1 (index 0 is level 1).
    static const std::array<std::string, 15> C1_leaderboard_BestTime;
    static const std::array<std::string, 15> C1_leaderboard_Deaths;

    struct Notification {
        static constexpr int TimeShowNotification = 12;
        static constexpr const char* Title = "Vorlanth";
        static constexpr const char* Message = "Rise up and save your soul!!!";
        static constexpr const char* Button = "Play";
    };
};
