/*
 * Builds the leaderboard or achievements overlay from UI entities and shows each change by
 * rebuilding its content. A tap runs an op on LeaderboardScreenControl, which finds the current
 * screen through the engine's Leaderboards subsystem and forwards to it. Switching tab, opening a
 * board and going back change only the screen's state and set dirty_, as do the world answers that
 * arrive later through callbacks. refresh() then replaces the body with the view that mode_ and
 * board_ select, so it has to run after a change for the change to show.
 */
#include "platform/leaderboard_screen.hpp"

#include <algorithm>
#include <utility>

#include "platform/texts.hpp"
#include "platform/ui.hpp"

namespace vl {

// These op names are the strings that button() stores in its OpBinding, so a renamed op must be
// renamed in the button() calls too.
void LeaderboardScreenControl::describe(Fields<LeaderboardScreenControl>& f) {
    f.op("close", &LeaderboardScreenControl::close)
        .op("tab", &LeaderboardScreenControl::tab)
        .op("row", &LeaderboardScreenControl::row)
        .op("back", &LeaderboardScreenControl::back);
}
VL_REGISTER(LeaderboardScreenControl)

namespace {

// Null when the subsystem is missing or has no screen. Each handler below checks for that, so a
// tap that comes without a screen does nothing.
LeaderboardScreen* screenOf(Engine& e) {
    auto* lb = e.subsystem<Leaderboards>();
    return lb ? lb->screen() : nullptr;
}

const Color kGold{1.0f, 0.86f, 0.55f, 1};
const Color kCyan{0.62f, 0.96f, 1.0f, 1};
const Color kPale{0.90f, 0.87f, 0.99f, 1};
const Color kDim{0.62f, 0.57f, 0.76f, 1};
const Color kWarn{1.0f, 0.72f, 0.55f, 1};

// Both anchors are the same point, so the rect keeps the given size whatever the parent's size,
// and pos is an offset from that point.
Entity* node(Engine& e, const std::string& name, Entity* parent, vec2 anchor, vec2 pos, vec2 size) {
    Entity* n = e.createEntity(name, parent);
    auto* r = n->addComponent<UIRect>();
    r->anchorMin = anchor;
    r->anchorMax = anchor;
    r->anchoredPosition = pos;
    r->sizeDelta = size;
    return n;
}

Text* text(Entity* n, const std::string& s, float size, Color c,
           TextAlign align = TextAlign::MiddleCenter, bool bold = false) {
    auto* t = n->addComponent<Text>();
    t->text = s;
    t->fontSize = size;
    t->color = c;
    t->alignment = align;
    t->bold = bold;
    t->wrap = false;
    return t;
}

// Anchored to the parent's top centre, so y is negative going down: {0, -215} lies 215 below the
// top edge.
Entity* label(Engine& e, Entity* parent, const std::string& name, vec2 pos, vec2 size,
              const std::string& s, float fontSize, Color c,
              TextAlign align = TextAlign::MiddleCenter, bool bold = false) {
    Entity* n = node(e, name, parent, {0.5f, 1.0f}, pos, size);
    text(n, s, fontSize, c, align, bold);
    return n;
}

// The click is bound to the button's own entity and finds its handler by component name, which is
// why a LeaderboardScreenControl is added to every button. arg stays null for ops that take no
// parameter; "tab" gets 0 or 1 and "row" gets an index. The caption is a child stretched over the
// whole button and shifted by 4.
Entity* button(Engine& e, Entity* parent, const std::string& name, vec2 anchor, vec2 pos, vec2 size,
               const std::string& sprite, const std::string& caption, const std::string& op,
               json arg = nullptr, float fontSize = 50) {
    Entity* b = node(e, name, parent, anchor, pos, size);
    b->addComponent<Image>()->sprite = sprite;
    auto* btn = b->addComponent<Button>();
    b->addComponent<LeaderboardScreenControl>();
    OpBinding bind;
    bind.target = b;
    bind.component = "LeaderboardScreenControl";
    bind.op = op;
    bind.arg = std::move(arg);
    btn->onClick.push_back(bind);
    btn->pressedTint = Color{0.78f, 0.74f, 0.9f, 1};
    Entity* l = e.createEntity("Label", b);
    auto* r = l->addComponent<UIRect>();
    r->anchorMin = {0, 0};
    r->anchorMax = {1, 1};
    r->sizeDelta = {0, 0};
    r->anchoredPosition = {0, 4};
    text(l, caption, fontSize, Color{1, 1, 1, 1}, TextAlign::MiddleCenter, true);
    return b;
}

Entity* band(Engine& e, Entity* parent, const std::string& name, float y, float h, Color c) {
    Entity* n = node(e, name, parent, {0.5f, 1.0f}, {0, y}, {840, h});
    auto* img = n->addComponent<Image>();
    img->color = c;
    // The strip is decoration and must not catch the pointer.
    img->raycastTarget = false;
    return n;
}

std::string rankText(const std::optional<WorldEntry>& e) {
    return e ? "#" + std::to_string(e->rank) : "—";
}

}  // namespace

void LeaderboardScreenControl::close() {
    if (auto* s = screenOf(engine())) s->close();
}
void LeaderboardScreenControl::tab(int kind) {
    // Only 1 selects Count; any other value falls back to Time. buildList() passes 0 and 1 to
    // match.
    if (auto* s = screenOf(engine())) s->selectTab(kind == 1 ? BoardKind::Count : BoardKind::Time);
}
void LeaderboardScreenControl::row(int index) {
    if (auto* s = screenOf(engine())) s->openBoard(index);
}
void LeaderboardScreenControl::back() {
    if (auto* s = screenOf(engine())) s->backToList();
}

// build() must come first: refresh() finds the card as the parent of body_, which build() sets.
LeaderboardScreen::LeaderboardScreen(Engine& engine, Leaderboards& owner, Mode mode)
    : engine_(engine), owner_(owner), mode_(mode), alive_(std::make_shared<bool>(true)) {
    build();
    refresh();
}

// The flag is cleared before anything is torn down, so a world answer that comes from here on
// returns without touching the screen. The root may already be gone, hence the check.
LeaderboardScreen::~LeaderboardScreen() {
    *alive_ = false;
    if (Entity* r = root_.get()) r->destroy();
}

// Clearing board_ makes the next refresh() show the list, not a single board.
void LeaderboardScreen::selectTab(BoardKind kind) {
    tab_ = kind;
    board_.clear();
    dirty_ = true;
}

// row counts only the boards of the current tab, in the order of owner_.boards(). buildList()
// numbers its rows with the same filter, and the two loops must stay in step. With boards Time,
// Count, Time, Count and the Count tab, row 1 is the fourth board. A row out of range changes
// nothing.
void LeaderboardScreen::openBoard(int row) {
    int i = 0;
    for (const auto& b : owner_.boards()) {
        if (b.kind != tab_) continue;
        if (i++ == row) {
            board_ = b.id;
            dirty_ = true;
            requestWorld(b.id);
            return;
        }
    }
}

void LeaderboardScreen::backToList() {
    board_.clear();
    dirty_ = true;
}

// Asks for a board once and remembers that in asked_. Without this, the list would loop: an answer
// sets dirty_, the rebuild calls this again for every row, and each new answer would cause another
// rebuild. An empty answer counts as asked too.
void LeaderboardScreen::requestWorld(const std::string& board) {
    if (asked_[board]) return;
    asked_[board] = true;
    std::weak_ptr<bool> alive = alive_;
    // The callback may outlive the screen, so it holds a weak reference to the flag and tests it
    // before using this. board is captured by value because the parameter is only a reference. The
    // flag is a plain bool, so the callback has to run on the thread that destroys the screen.
    owner_.service().fetchWorld(board, [this, alive, board](std::optional<WorldBoard> w) {
        const auto a = alive.lock();
        if (!a || !*a) return;
        // The map keeps three states apart: no key means no answer yet, a key with nullopt means
        // an answer without a board, and a value is the board. buildBoard() shows each
        // differently.
        world_[board] = std::move(w);
        dirty_ = true;
    });
}

// Creates what stays for the life of the screen: the backdrop, card, title and close button. The
// body made here is a placeholder that refresh() replaces.
void LeaderboardScreen::build() {
    Engine& e = engine_;
    Entity* root =
        e.createEntity(mode_ == Mode::Boards ? "LeaderboardScreen" : "AchievementsScreen");
    auto* canvas = root->addComponent<Canvas>();
    canvas->sortOrder = 9000;  // over the HUD, under an advert card
    auto* rr = root->addComponent<UIRect>();
    rr->anchorMin = {0, 0};
    rr->anchorMax = {1, 1};
    rr->sizeDelta = {0, 0};
    root->addComponent<Image>()->color = Color{0.02f, 0.01f, 0.05f, 0.86f};  // takes every pointer
    root_ = root;

    Entity* card = node(e, "Card", root, {0.5f, 0.5f}, {0, 0}, {960, 1760});
    card->addComponent<Image>()->sprite = "hud_panel";
    label(e, card, "Title", {0, -100}, {860, 110}, mode_ == Mode::Boards ? "排行榜" : "成就", 80,
          kCyan, TextAlign::MiddleCenter, true);
    Entity* body = node(e, "Body", card, {0.5f, 0.5f}, {0, 0}, {960, 1760});
    body_ = body;
    button(e, card, "btn_Close", {0.5f, 0.0f}, {0, 120}, {480, 130}, "hud_btn_primary", "关闭",
           "close");
}

// Cheap to call often, since it returns at once when nothing changed. If the body or its card is
// gone, it builds nothing and leaves dirty_ set.
void LeaderboardScreen::refresh() {
    if (!dirty_ || closed_) return;
    Entity* old = body_.get();
    // The card must be read before the old body is destroyed, as it is reached only through that
    // body.
    Entity* card = old ? old->parent() : nullptr;
    if (!card) return;
    // Cleared before building, because buildList() sends requests: an answer delivered during the
    // build sets it again and gets its own rebuild.
    dirty_ = false;
    old->destroy();
    Entity* body = node(engine_, "Body", card, {0.5f, 0.5f}, {0, 0}, {960, 1760});
    body_ = body;
    if (mode_ == Mode::Achievements)
        buildAchievements(body);
    else if (board_.empty())
        buildList(body);
    else
        buildBoard(body);
}

void LeaderboardScreen::buildList(Entity* body) {
    Engine& e = engine_;
    // The body spans the card; positions are from its top edge.
    const bool time = tab_ == BoardKind::Time;
    button(e, body, "tab_Time", {0.5f, 1.0f}, {-215, -225}, {400, 110},
           time ? "hud_btn_primary" : "hud_btn_secondary", "最佳时间", "tab", 0, 46);
    button(e, body, "tab_Deaths", {0.5f, 1.0f}, {215, -225}, {400, 110},
           time ? "hud_btn_secondary" : "hud_btn_primary", "死亡次数", "tab", 1, 46);
    // The world rank of every row (answers rebuild the list as they come).
    for (const auto& b : owner_.boards())
        if (b.kind == tab_) requestWorld(b.id);
    LeaderboardService& svc = owner_.service();
    label(e, body, "Status", {0, -310}, {840, 56}, svc.worldStatus(), 34, kWarn);

    label(e, body, "HeadLevel", {-300, -370}, {200, 50}, "关卡", 34, kDim, TextAlign::MiddleLeft);
    label(e, body, "HeadBest", {40, -370}, {300, 50}, "本机最佳", 34, kDim);
    label(e, body, "HeadRank", {320, -370}, {200, 50}, "世界排名", 34, kDim,
          TextAlign::MiddleRight);

    // Without local boards, every row is shown as not cleared.
    LocalBoards* local = svc.local();
    int row = 0;
    float y = -430;
    const float step = 54;
    for (const auto& b : owner_.boards()) {
        if (b.kind != tab_) continue;
        Entity* r = button(e, body, "row_" + b.id, {0.5f, 1.0f}, {0, y}, {840, step - 6}, "", "",
                           "row", row, 36);
        r->getComponent<Image>()->color =
            row % 2 ? Color{1, 1, 1, 0.05f} : Color{0.56f, 0.95f, 1, 0.08f};
        const auto best = local ? local->best(b.id) : std::nullopt;
        std::string bestText = best ? formatScore(b.kind, best->score) : "未通关";
        if (best && !best->ranked) bestText += tr("（测试）");
        auto it = world_.find(b.id);
        // Empty in three cases that all show as a dash: no answer yet, an answer without a board,
        // or a board without an entry for this player.
        const std::optional<WorldEntry> mine =
            it != world_.end() && it->second ? it->second->mine : std::nullopt;
        // The row is centred in the body, so -300, 40 and 320 line up with the three column
        // headings above.
        text(node(e, "Level", r, {0.5f, 0.5f}, {-300, 0}, {200, step}), b.label, 38, kPale,
             TextAlign::MiddleLeft, true);
        text(node(e, "Best", r, {0.5f, 0.5f}, {40, 0}, {320, step}), bestText, 38,
             best ? kGold : kDim);
        text(node(e, "Rank", r, {0.5f, 0.5f}, {320, 0}, {200, step}), rankText(mine), 38, kCyan,
             TextAlign::MiddleRight);
        y -= step;
        ++row;
    }
    if (row == 0) label(e, body, "Empty", {0, -600}, {840, 60}, "还没有排行榜", 40, kDim);
}

// y is a running cursor: each section moves it down by its own height, so the local history starts
// wherever the world part ends. For an unknown board, the current tab and the raw id stand in for
// its kind and label.
void LeaderboardScreen::buildBoard(Entity* body) {
    Engine& e = engine_;
    const BoardInfo* info = owner_.board(board_);
    const BoardKind kind = info ? info->kind : tab_;
    const std::string level = info ? info->label : board_;
    const std::string title = kind == BoardKind::Time
                                  ? trFormat("lb.boardTime", "关卡 {0} · 最佳时间", {level})
                                  : trFormat("lb.boardDeaths", "关卡 {0} · 死亡次数", {level});
    label(e, body, "Board", {0, -215}, {840, 70}, title, 50, kGold, TextAlign::MiddleCenter, true);

    LeaderboardService& svc = owner_.service();
    float y = -300;
    auto it = world_.find(board_);
    if (it == world_.end()) {
        label(e, body, "Status", {0, y}, {840, 56}, "正在读取世界排名……", 36, kDim);
        y -= 70;
    } else if (!it->second) {
        label(e, body, "Status", {0, y}, {840, 56}, svc.worldStatus(), 34, kWarn);
        y -= 70;
    } else {
        const WorldBoard& w = *it->second;
        label(e, body, "TopHead", {0, y}, {840, 50},
              trFormat("lb.topTen", "前十名（共 {0} 位）", {std::to_string(w.players)}), 36, kDim);
        y -= 56;
        // Takes y by reference and moves it down 54 per entry. The "top" and "near" prefixes keep
        // entity names distinct between the two lists.
        auto rowOf = [&](const std::string& name, const WorldEntry& we) {
            if (we.me) band(e, body, name + "_mark", y, 52, Color{1.0f, 0.86f, 0.55f, 0.16f});
            label(e, body, name + "_rank", {-330, y}, {140, 52}, "#" + std::to_string(we.rank), 36,
                  kCyan, TextAlign::MiddleLeft);
            label(e, body, name + "_name", {-60, y}, {380, 52},
                  we.me ? trFormat("lb.you", "{0}（你）", {we.name}) : we.name, 36,
                  we.me ? kGold : kPale, TextAlign::MiddleLeft);
            label(e, body, name + "_score", {300, y}, {240, 52}, formatScore(kind, we.score), 36,
                  kPale, TextAlign::MiddleRight);
            y -= 54;
        };
        int i = 0;
        for (const auto& we : w.top) rowOf("top" + std::to_string(i++), we);
        if (w.top.empty()) {
            label(e, body, "TopEmpty", {0, y}, {840, 52}, "还没有人上榜", 36, kDim);
            y -= 54;
        }
        y -= 16;
        label(e, body, "MeHead", {0, y}, {840, 50}, w.mine ? "你的排名与邻近" : "你还没有上榜", 36,
              kDim);
        y -= 56;
        i = 0;
        for (const auto& we : w.around) rowOf("near" + std::to_string(i++), we);
    }
    y -= 16;
    LocalBoards* local = svc.local();
    const auto hist = local ? local->history(board_) : std::vector<LocalBest>{};
    label(e, body, "HistHead", {0, y}, {840, 50}, hist.empty() ? "本机还没有记录" : "本机最佳记录",
          36, kDim);
    y -= 56;
    // The latest bests, newest first, as many as fit above the buttons.
    int shown = 0;
    // With ten top entries and five near ones, the first history row is at -1310, then -1362 and
    // -1414; -1466 is past the limit, so three rows fit. While the world board is still loading,
    // rows start at -442 and the cap of five applies.
    for (auto h = hist.rbegin(); h != hist.rend() && y > -1440 && shown < 5; ++h, ++shown) {
        // Keeps at most the first ten characters; a shorter string is taken whole.
        const std::string date = h->at.substr(0, 10);
        label(e, body, "hist" + std::to_string(shown) + "_date", {-200, y}, {400, 50}, date, 34,
              kPale, TextAlign::MiddleLeft);
        label(e, body, "hist" + std::to_string(shown) + "_score", {260, y}, {320, 50},
              formatScore(kind, h->score) + (h->ranked ? "" : tr("（测试）")), 34, kGold,
              TextAlign::MiddleRight);
        y -= 52;
    }
    button(e, body, "btn_Back", {0.5f, 0.0f}, {0, 270}, {400, 110}, "hud_btn_secondary", "返回",
           "back", nullptr, 46);
}

void LeaderboardScreen::buildAchievements(Entity* body) {
    Engine& e = engine_;
    const auto states = owner_.achievementStates();
    const auto& all = owner_.achievements();
    int got = static_cast<int>(std::count(states.begin(), states.end(), true));
    label(e, body, "Count", {0, -215}, {840, 60},
          trFormat("lb.achieved", "已达成 {0} / {1}",
                   {std::to_string(got), std::to_string(all.size())}),
          42, kGold);
    float y = -330;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // states is matched to the achievements by index, and one without a state counts as not
        // achieved.
        const bool done = i < states.size() && states[i];
        const std::string n = "ach_" + all[i].id;
        // y - 30 is halfway between the title at y and the description at y - 60. A height of 140
        // with a step of 160 leaves a gap of 20 between bands.
        band(e, body, n, y - 30, 140, done ? Color{0.56f, 0.95f, 1, 0.12f} : Color{1, 1, 1, 0.04f});
        label(e, body, n + "_title", {-60, y}, {680, 60}, all[i].title, 44, done ? kGold : kPale,
              TextAlign::MiddleLeft, true);
        label(e, body, n + "_desc", {-60, y - 60}, {680, 50}, all[i].description, 32, kDim,
              TextAlign::MiddleLeft);
        label(e, body, n + "_state", {330, y - 30}, {160, 60}, done ? "已达成" : "未达成", 36,
              done ? kCyan : kDim, TextAlign::MiddleRight, true);
        y -= 160;
    }
    if (all.empty()) label(e, body, "Empty", {0, -600}, {840, 60}, "还没有成就", 40, kDim);
}

}  // namespace vl
