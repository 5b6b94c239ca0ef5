#pragma once
// The leaderboard service's own screens, an overlay canvas over everything:
//  - boards: a tab per kind (best time, deaths), a row per declared board
//    with this device's best and the world rank when the service has one;
//    a row opens the board: the top 10, the player's rank and neighbours,
//    and the history of this device's bests. A status line says why world
//    ranks are missing (offline, signed out).
//  - achievements: each declared achievement with its state.
// Both close with their close button or the back key (Escape).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/component.hpp"
#include "platform/leaderboard.hpp"

namespace vl {

class LeaderboardScreen {
public:
    enum class Mode { Boards, Achievements };
    LeaderboardScreen(Engine& engine, Leaderboards& owner, Mode mode);
    ~LeaderboardScreen();

    Mode mode() const { return mode_; }
    bool open() const { return root_.get() != nullptr && !closed_; }
    Entity* root() const { return root_.get(); }

    // Controls.
    void selectTab(BoardKind kind);
    void openBoard(int row);  // index into the rows of the current tab
    void backToList();
    void close() { closed_ = true; }
    BoardKind tab() const { return tab_; }
    const std::string& openedBoard() const { return board_; }

    // Rebuilds the content when world data arrived.
    void refresh();

private:
    void build();
    void buildList(Entity* body);
    void buildBoard(Entity* body);
    void buildAchievements(Entity* body);
    void requestWorld(const std::string& board);

    Engine& engine_;
    Leaderboards& owner_;
    Mode mode_;
    BoardKind tab_ = BoardKind::Time;
    std::string board_;  // opened board, empty: the list
    bool closed_ = false;
    bool dirty_ = true;
    std::map<std::string, std::optional<WorldBoard>> world_;  // arrived answers
    std::map<std::string, bool> asked_;
    std::shared_ptr<bool> alive_;  // answers after the screen is gone are dropped
    Ref<Entity> root_;
    Ref<Entity> body_;
};

// The controls of the screens (engine side).
class LeaderboardScreenControl : public Component {
    VL_COMPONENT(LeaderboardScreenControl)
public:
    void close();
    void tab(int kind);
    void row(int index);
    void back();
};

}  // namespace vl
