/*
 * Shows either a list of levels for one kind of score or the details of one board, chosen by
 * whether board_ is empty. Button handlers and arriving world answers change the state and set
 * dirty_; LateUpdate then rebuilds the rows once. World boards are fetched once per board and
 * cached in world_, while local records are read again at each rebuild. Answers may come after the
 * screen is closed, so the callbacks check a shared alive flag before touching it.
 */
#include "progress/zLeaderboardScreen.hpp"

#include <utility>

#include "platform/engine.hpp"
#include "platform/texts.hpp"
#include "progress/leaderboard_screens.hpp"

void zLeaderboardScreen::describe(vl::Fields<zLeaderboardScreen>& f) {
    // The name "f_Row" is also used as a string in showList, where the row buttons are bound to
    // it; the two must stay the same.
    f.field("body", &zLeaderboardScreen::body)
        .field("tabTime", &zLeaderboardScreen::tabTime)
        .field("tabDeaths", &zLeaderboardScreen::tabDeaths)
        .field("spriteTabOn", &zLeaderboardScreen::spriteTabOn)
        .field("spriteTabOff", &zLeaderboardScreen::spriteTabOff)
        .field("status", &zLeaderboardScreen::status)
        .field("listOnly", &zLeaderboardScreen::listOnly)
        .field("boardOnly", &zLeaderboardScreen::boardOnly)
        .field("empty", &zLeaderboardScreen::empty)
        .field("boardTitle", &zLeaderboardScreen::boardTitle)
        .field("topHead", &zLeaderboardScreen::topHead)
        .field("topEmpty", &zLeaderboardScreen::topEmpty)
        .field("meHead", &zLeaderboardScreen::meHead)
        .field("historyHead", &zLeaderboardScreen::historyHead)
        .field("rowTemplate", &zLeaderboardScreen::rowTemplate)
        .field("entryTemplate", &zLeaderboardScreen::entryTemplate)
        .field("historyTemplate", &zLeaderboardScreen::historyTemplate)
        .field("statusListY", &zLeaderboardScreen::statusListY)
        .field("listTop", &zLeaderboardScreen::listTop)
        .field("rowStep", &zLeaderboardScreen::rowStep)
        .field("boardTop", &zLeaderboardScreen::boardTop)
        .field("entryStep", &zLeaderboardScreen::entryStep)
        .field("historyStep", &zLeaderboardScreen::historyStep)
        .field("historyBottom", &zLeaderboardScreen::historyBottom)
        .field("historyLines", &zLeaderboardScreen::historyLines)
        .field("rowTint", &zLeaderboardScreen::rowTint)
        .field("rowTintAlt", &zLeaderboardScreen::rowTintAlt)
        .field("bestColor", &zLeaderboardScreen::bestColor)
        .field("noBestColor", &zLeaderboardScreen::noBestColor)
        .field("meColor", &zLeaderboardScreen::meColor)
        .field("otherColor", &zLeaderboardScreen::otherColor)
        .op("f_Tab", &zLeaderboardScreen::f_Tab)
        .op("f_Row", &zLeaderboardScreen::f_Row)
        .op("f_Back", &zLeaderboardScreen::f_Back)
        .op("f_Close", &zLeaderboardScreen::f_Close);
}
VL_REGISTER(zLeaderboardScreen)

namespace {

// Like the two helpers below, it does nothing when the entity, child or component is missing, so
// templates may omit parts.
void setText(vl::Entity* e, const std::string& path, const std::string& s) {
    vl::Entity* n = e ? e->find(path) : nullptr;
    if (auto* t = n ? n->getComponent<vl::Text>() : nullptr) t->text = s;
}

void setColor(vl::Entity* e, const std::string& path, const vl::Color& c) {
    vl::Entity* n = e ? e->find(path) : nullptr;
    if (auto* t = n ? n->getComponent<vl::Text>() : nullptr) t->color = c;
}

void setY(vl::Entity* e, float y) {
    if (auto* r = e ? e->getComponent<vl::UIRect>() : nullptr) r->anchoredPosition.y = y;
}

void show(const std::vector<vl::Ref<vl::Entity>>& list, bool on) {
    for (const auto& e : list) vl::setActive(e, on);
}

}  // namespace

// Covers destruction without a preceding OnDestroy or f_Close, so the flag is false by the time
// the object goes.
zLeaderboardScreen::~zLeaderboardScreen() { *alive_ = false; }

void zLeaderboardScreen::OnDestroy() { *alive_ = false; }

vl::Leaderboards* zLeaderboardScreen::boards() const {
    return engine().subsystem<vl::Leaderboards>();
}

// Several changes in one frame, such as a burst of world answers, cost a single rebuild.
void zLeaderboardScreen::LateUpdate() {
    if (dirty_) rebuild();
}

// 1 selects deaths and any other value selects times. Clearing board_ leads from an open board
// back to the list.
void zLeaderboardScreen::f_Tab(int kind) {
    tab_ = kind == 1 ? vl::BoardKind::Count : vl::BoardKind::Time;
    board_.clear();
    dirty_ = true;
}

// The index counts only boards of the current kind, just as showList numbers its rows: 2 means the
// third board whose kind is tab_. An index past the end changes nothing.
void zLeaderboardScreen::f_Row(int index) {
    vl::Leaderboards* lb = boards();
    if (!lb) return;
    int i = 0;
    for (const auto& b : lb->boards()) {
        if (b.kind != tab_) continue;
        if (i++ == index) {
            board_ = b.id;
            dirty_ = true;
            requestWorld(*lb, b.id);
            return;
        }
    }
}

void zLeaderboardScreen::f_Back() {
    board_.clear();
    dirty_ = true;
}

// The flag is cleared at once because the entity lives on until the end of the frame, and an
// answer arriving before then must not mark the screen for another rebuild.
void zLeaderboardScreen::f_Close() {
    if (entity().pendingDestroy()) return;
    *alive_ = false;
    // A screen opened in the same frame is the one found by its name.
    entity().setName(entity().name() + " (closed)");
    entity().destroy();
}

// Asks for a board's world ranks at most once in the life of the screen, even if the answer is
// empty. Without this, each rebuild would ask again, and each answer causes a rebuild.
void zLeaderboardScreen::requestWorld(vl::Leaderboards& lb, const std::string& board) {
    if (asked_[board]) return;
    // Set before the fetch, so the board already counts as asked if the answer comes during the
    // call.
    asked_[board] = true;
    // A weak pointer does not keep the flag alive; `this` is used only after the check finds the
    // flag present and true.
    std::weak_ptr<bool> alive = alive_;
    lb.service().fetchWorld(board, [this, alive, board](std::optional<vl::WorldBoard> w) {
        const auto a = alive.lock();
        if (!a || !*a) return;  // the screen is gone
        // An empty answer is stored as well: an entry without a value means the fetch has ended,
        // no entry means it is still under way.
        world_[board] = std::move(w);
        dirty_ = true;
    });
}

// Makes a row under the body and records it in rows_, which is how clearRows finds it again.
// Returns null if the body or the template instance is missing; callers still advance their y.
vl::Entity* zLeaderboardScreen::make(const vl::TemplateRef& tmpl, const std::string& name,
                                     float y) {
    vl::Entity* parent = body.get();
    if (!parent) return nullptr;
    vl::Entity* e = engine().instantiate(tmpl, parent);
    if (!e) return nullptr;
    e->setName(name);
    setY(e, y);
    rows_.emplace_back(e);
    return e;
}

// Destroyed rows stay in the tree until the end of the frame, so old and new ones exist side by
// side for a while.
void zLeaderboardScreen::clearRows() {
    for (const auto& r : rows_)
        if (vl::Entity* e = r.get()) {
            e->setName("");  // the new rows take the names at once
            e->destroy();
        }
    rows_.clear();
}

void zLeaderboardScreen::rebuild() {
    // Cleared first, so a world answer that arrives while the rows are being built sets it again
    // and gets its own rebuild.
    dirty_ = false;
    vl::Leaderboards* lb = boards();
    if (!lb || entity().pendingDestroy()) return;
    clearRows();
    if (board_.empty())
        showList(*lb);
    else
        showBoard(*lb);
}

// Fills the list view, one row for each board of the current tab, with the local best and the
// world rank where known.
void zLeaderboardScreen::showList(vl::Leaderboards& lb) {
    show(boardOnly, false);
    show(listOnly, true);
    const bool time = tab_ == vl::BoardKind::Time;
    if (vl::Image* i = tabTime.get()) i->sprite = time ? spriteTabOn : spriteTabOff;
    if (vl::Image* i = tabDeaths.get()) i->sprite = time ? spriteTabOff : spriteTabOn;
    // The world rank of every row (answers rebuild the list as they come).
    for (const auto& b : lb.boards())
        if (b.kind == tab_) requestWorld(lb, b.id);
    vl::LeaderboardService& svc = lb.service();
    if (vl::Text* t = status.get()) {
        t->text = worldStatusText(svc);
        t->entity().setActive(true);
        setY(&t->entity(), statusListY);
    }

    // Null when the service keeps no local boards; the rows then show the level as not finished.
    vl::LocalBoards* local = svc.local();
    int row = 0;
    float y = listTop;
    for (const auto& b : lb.boards()) {
        if (b.kind != tab_) continue;
        vl::Entity* r = make(rowTemplate, "row_" + b.id, y);
        y -= rowStep;
        // Position and number advance before the null check, so a failed row leaves a gap and
        // later rows still pass f_Row the right index.
        const int index = row++;
        if (!r) continue;
        if (auto* img = r->getComponent<vl::Image>()) img->color = index % 2 ? rowTintAlt : rowTint;
        if (auto* btn = r->getComponent<vl::Button>()) {
            // Binds the row's click to f_Row on this screen, with the row's number as the
            // argument. The fresh instance gets the binding added to any it has from its template.
            vl::OpBinding bind;
            bind.target = &entity();
            bind.component = "zLeaderboardScreen";
            bind.op = "f_Row";
            bind.arg = index;
            btn->onClick.push_back(std::move(bind));
        }
        const auto best = local ? local->best(b.id) : std::nullopt;
        std::string bestText = best ? formatScore(b.kind, best->score) : "未通关";
        if (best && !best->ranked) bestText += vl::tr("（测试）");
        // The rank needs three things: an answer, a value in it and an entry of the player's own.
        // If one is missing the row shows a dash.
        const auto it = world_.find(b.id);
        const std::optional<vl::WorldEntry> mine =
            it != world_.end() && it->second ? it->second->mine : std::nullopt;
        setText(r, "Level", b.label);
        setText(r, "Best", bestText);
        setColor(r, "Best", best ? bestColor : noBestColor);
        setText(r, "Rank", mine ? "#" + std::to_string(mine->rank) : "—");
    }
    vl::setActive(empty, row == 0);
}

// Lays out one board from boardTop downwards, with y as the running position: the status line or
// the world ranks first, then the local history.
void zLeaderboardScreen::showBoard(vl::Leaderboards& lb) {
    show(listOnly, false);
    show(boardOnly, true);
    vl::setActive(empty, false);
    // If the board is unknown to the subsystem, the current tab's kind and the raw identifier
    // stand in.
    const vl::BoardInfo* info = lb.board(board_);
    const vl::BoardKind kind = info ? info->kind : tab_;
    const std::string level = info ? info->label : board_;
    if (vl::Text* t = boardTitle.get())
        t->text = kind == vl::BoardKind::Time
                      ? vl::trFormat("lb.boardTime", "关卡 {0} · 最佳时间", {level})
                      : vl::trFormat("lb.boardDeaths", "关卡 {0} · 死亡次数", {level});

    vl::LeaderboardService& svc = lb.service();
    float y = boardTop;
    const auto it = world_.find(board_);
    // True only for an answer with a value. No entry shows the loading text; an entry without a
    // value shows the reason from worldStatusText.
    const bool haveWorld = it != world_.end() && it->second;
    if (vl::Text* t = topHead.get()) t->entity().setActive(haveWorld);
    if (vl::Text* t = meHead.get()) t->entity().setActive(haveWorld);
    vl::setActive(topEmpty, false);
    if (vl::Text* t = status.get()) {
        t->entity().setActive(!haveWorld);
        t->text = it == world_.end() ? "正在读取世界排名……" : worldStatusText(svc);
        setY(&t->entity(), y);
    }
    if (!haveWorld) {
        // Leaves room for the status line, which takes the place of the world sections.
        y -= 70;
    } else {
        const vl::WorldBoard& w = *it->second;
        if (vl::Text* t = topHead.get()) {
            t->text = vl::trFormat("lb.topTen", "前十名（共 {0} 位）", {std::to_string(w.players)});
            setY(&t->entity(), y);
        }
        y -= 56;
        // Adds one ranked row and moves y, which it captures by reference. The row's background
        // image is enabled only for the player's own entry.
        auto entry = [&](const std::string& name, const vl::WorldEntry& we) {
            vl::Entity* r = make(entryTemplate, name, y);
            y -= entryStep;
            if (!r) return;
            if (auto* img = r->getComponent<vl::Image>()) img->setEnabled(we.me);
            setText(r, "Rank", "#" + std::to_string(we.rank));
            setText(r, "Name", we.me ? vl::trFormat("lb.you", "{0}（你）", {we.name}) : we.name);
            setColor(r, "Name", we.me ? meColor : otherColor);
            setText(r, "Score", formatScore(kind, we.score));
        };
        int i = 0;
        for (const auto& we : w.top) entry("top" + std::to_string(i++), we);
        // The placeholder takes up the height of one entry, so the next heading does not overlap
        // it.
        if (w.top.empty()) {
            vl::setActive(topEmpty, true);
            setY(topEmpty.get(), y);
            y -= entryStep;
        }
        y -= 16;
        if (vl::Text* t = meHead.get()) {
            t->text = w.mine ? "你的排名与邻近" : "你还没有上榜";
            setY(&t->entity(), y);
        }
        y -= 56;
        // The count restarts, but the "near" prefix keeps these names apart from the "top" rows; a
        // player may appear in both.
        i = 0;
        for (const auto& we : w.around) entry("near" + std::to_string(i++), we);
    }
    // Without world ranks the history heading sits at boardTop - 86 and its first row at boardTop
    // - 142.
    y -= 16;
    vl::LocalBoards* local = svc.local();
    const auto hist = local ? local->history(board_) : std::vector<vl::LocalBest>{};
    if (vl::Text* t = historyHead.get()) {
        t->text = hist.empty() ? "本机还没有记录" : "本机最佳记录";
        setY(&t->entity(), y);
    }
    y -= 56;
    // The latest bests, newest first, as many as fit above the buttons.
    int shown = 0;
    // Read backwards because the newest record is last. The loop ends at the oldest record, at
    // historyLines rows or once y is no longer above historyBottom, whichever comes first.
    for (auto h = hist.rbegin(); h != hist.rend() && y > historyBottom && shown < historyLines;
         ++h, ++shown) {
        vl::Entity* r = make(historyTemplate, "hist" + std::to_string(shown), y);
        y -= historyStep;
        if (!r) continue;
        // Keeps the first ten characters of the time stamp; a shorter one is shown whole.
        setText(r, "Date", h->at.substr(0, 10));
        setText(r, "Score", formatScore(kind, h->score) + (h->ranked ? "" : vl::tr("（测试）")));
    }
}
