#pragma once
// What the leaderboard and achievements screens share: the score and status
// texts, and opening, closing and finding the screens (one at a time, an
// overlay over the current scene; a scene change takes it away).
#include <cstdint>
#include <string>

#include "platform/engine.hpp"
#include "platform/fields.hpp"
#include "platform/leaderboard.hpp"

// A board's score as the screens show it: "47 秒", "2:05", "3 次".
std::string formatScore(vl::BoardKind kind, std::int64_t score);
// Why world ranks are missing, or who is signed in.
std::string worldStatusText(const vl::LeaderboardService& service);

// Opens a screen from its template over the current scene, closing any
// screen already open; false (with a log line) when it cannot be made.
bool openLeaderboardScreen(vl::Engine& engine, const vl::TemplateRef& screen);
// Closes every open screen (at the end of the frame).
void closeLeaderboardScreens(vl::Engine& engine);
// The open screen's root, or nullptr.
vl::Entity* openLeaderboardScreenRoot(const vl::Engine& engine);
