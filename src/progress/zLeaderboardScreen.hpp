#pragma once
// The leaderboard screen (assets/templates/prefab_LeaderboardScreen.json),
// an overlay over the current scene opened by LeaderBoardController:
//  - the list: a tab per kind (best time, deaths) and a row per declared
//    board with this device's best and the world rank when the service has
//    one; the status line says why world ranks are missing (offline, signed
//    out, no server);
//  - a board, opened from its row: the top 10, the player's rank and
//    neighbours, and the latest bests of this device with their dates.
// The rows come from small templates; the close button (also the back key)
// takes the screen away, the back button returns to the list.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/color.hpp"
#include "platform/component.hpp"
#include "platform/fields.hpp"
#include "platform/leaderboard.hpp"
#include "platform/ui.hpp"

class zLeaderboardScreen : public vl::Component {
    VL_COMPONENT(zLeaderboardScreen)
public:
    // Where rows go (their positions are from its top edge).
    vl::Ref<vl::Entity> body;
    vl::Ref<vl::Image> tabTime;
    vl::Ref<vl::Image> tabDeaths;
    std::string spriteTabOn = "hud_btn_primary";
    std::string spriteTabOff = "hud_btn_secondary";
    vl::Ref<vl::Text> status;
    // Shown with the list only, and with an opened board only.
    std::vector<vl::Ref<vl::Entity>> listOnly;
    std::vector<vl::Ref<vl::Entity>> boardOnly;
    vl::Ref<vl::Entity> empty;  // the list has no rows
    vl::Ref<vl::Text> boardTitle;
    vl::Ref<vl::Text> topHead;
    vl::Ref<vl::Entity> topEmpty;
    vl::Ref<vl::Text> meHead;
    vl::Ref<vl::Text> historyHead;

    vl::TemplateRef rowTemplate{"_LeaderboardRow"};          // Level, Best, Rank
    vl::TemplateRef entryTemplate{"_LeaderboardEntry"};      // Rank, Name, Score
    vl::TemplateRef historyTemplate{"_LeaderboardHistory"};  // Date, Score
    float statusListY = -310;                                // the status line above the list
    float listTop = -430;                                    // the first row's centre
    float rowStep = 54;
    float boardTop = -300;  // the status line or the top 10's head
    float entryStep = 54;
    float historyStep = 52;
    float historyBottom = -1440;  // no history line below this
    int historyLines = 5;
    vl::Color rowTint{0.56f, 0.95f, 1.0f, 0.08f};
    vl::Color rowTintAlt{1, 1, 1, 0.05f};
    vl::Color bestColor{1.0f, 0.86f, 0.55f, 1};
    vl::Color noBestColor{0.62f, 0.57f, 0.76f, 1};
    vl::Color meColor{1.0f, 0.86f, 0.55f, 1};
    vl::Color otherColor{0.90f, 0.87f, 0.99f, 1};

    ~zLeaderboardScreen() override;
    void LateUpdate() override;
    void OnDestroy() override;

    // Controls.
    void f_Tab(int kind);   // 0: best time, 1: deaths
    void f_Row(int index);  // a row of the current tab
    void f_Back();
    void f_Close();

    vl::BoardKind tab() const { return tab_; }
    const std::string& openedBoard() const { return board_; }
    // Fills the screen now (the list or the opened board).
    void rebuild();

private:
    vl::Leaderboards* boards() const;
    void showList(vl::Leaderboards& lb);
    void showBoard(vl::Leaderboards& lb);
    void requestWorld(vl::Leaderboards& lb, const std::string& board);
    vl::Entity* make(const vl::TemplateRef& tmpl, const std::string& name, float y);
    void clearRows();

    vl::BoardKind tab_ = vl::BoardKind::Time;
    std::string board_;  // the opened board; empty: the list
    bool dirty_ = true;
    std::map<std::string, std::optional<vl::WorldBoard>> world_;  // answers so far
    std::map<std::string, bool> asked_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<vl::Ref<vl::Entity>> rows_;
};
