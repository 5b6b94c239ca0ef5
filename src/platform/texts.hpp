#pragma once
// The game's texts in the player's language.
//
// One table per language, assets/text/<language>.json, each a JSON object of
// text ids to texts ("hud.pause": "暂停"); zh.json holds the game's own
// Chinese texts and is the fallback of every other table. Scene files and
// code keep writing the Chinese text itself into a Text's `text`; what is
// drawn is looked up at display time (display()):
//   - Chinese selected (the default), or a text without a Chinese character
//     (numbers, the time, "Vorlanth"): the text as it is;
//   - otherwise the text's id is its `textId` when the Text names one and
//     its text is still that entry's Chinese, else the id whose Chinese is
//     exactly the text; the selected table's entry for that id is drawn.
// A text with no id, or an id the selected table lacks, is drawn in Chinese
// and logged once. Texts put together by code (a rank, a count) use
// format(): an id whose entries hold {0}, {1}, ... for the arguments.
//
// So the Chinese stays exactly where the scene or the code puts it, the
// state dump's `text` fields keep it, and the dump shows what is drawn in
// another language as the Text's `shown` (only where it differs).
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine.hpp"

namespace vl {

class Text;

class Texts : public Subsystem {
public:
    explicit Texts(Engine& engine);

    using Table = std::map<std::string, std::string, std::less<>>;
    // Reads assets/text/<language>.json; throws std::runtime_error naming
    // the file and what is wrong.
    static Table loadTable(const std::filesystem::path& assetsDir, const std::string& language);
    static const std::vector<std::string>& languages();  // "zh" first

    // The language of the settings ("zh" or "en").
    std::string language() const;
    // What a Text draws now.
    const std::string& display(const Text& t) const;
    // A whole Chinese text in the selected language (itself when Chinese is
    // selected or nothing matches).
    const std::string& translate(const std::string& chinese) const;
    // The entry `id` of the selected table with {0}, {1}, ... replaced by
    // the arguments; `chinese` (the zh entry, as the code writes it) when
    // Chinese is selected or the table lacks the entry.
    std::string format(std::string_view id, std::string_view chinese,
                       const std::vector<std::string>& args = {}) const;
    static std::string fill(std::string_view pattern, const std::vector<std::string>& args);

    const Table& table(const std::string& language) const;
    // The id whose Chinese is exactly `chinese`, or nullptr.
    const std::string* idOf(const std::string& chinese) const;

    static bool hasChinese(std::string_view text);

    void dumpEntity(const Entity& e, json& j) const override;

private:
    const std::string& lookup(const std::string& id, const std::string& chinese) const;
    // The tables are read at the first lookup in another language than
    // Chinese (a game played in Chinese never reads them).
    void load() const;
    Engine& engine_;
    mutable std::map<std::string, Table, std::less<>> tables_;
    mutable std::unordered_map<std::string, std::string> idByChinese_;
    mutable std::set<std::string, std::less<>> logged_;
    mutable bool loaded_ = false;
};

// Shorthand for code: the running engine's Texts (the Chinese itself when
// there is none).
const std::string& tr(const std::string& chinese);
std::string trFormat(std::string_view id, std::string_view chinese,
                     const std::vector<std::string>& args = {});

}  // namespace vl
