/*
 * Finds what to draw for a text that the game writes in Chinese. display() handles a Text and
 * translate() a bare string; both either return the Chinese unchanged or settle on an id, the
 * Text's own or one from the reverse index of the zh table, and pass it to lookup(). format() goes
 * straight from an id to a pattern and fills in arguments. The tables, the index and the set of
 * logged warnings are mutable because const methods fill them on demand.
 */
#include "platform/texts.hpp"

#include <stdexcept>

#include "platform/fields.hpp"
#include "platform/files.hpp"
#include "platform/ui.hpp"

namespace vl {

Texts::Texts(Engine& engine) : engine_(engine) {}

const std::vector<std::string>& Texts::languages() {
    static const std::vector<std::string> all = {"zh", "en"};
    return all;
}

Texts::Table Texts::loadTable(const std::filesystem::path& assetsDir, const std::string& language) {
    const std::filesystem::path file = assetsDir / "text" / (language + ".json");
    std::string body;
    const ReadResult r = readRegularFile(file, 4 << 20, body);
    if (!r.ok()) throw std::runtime_error(file.string() + ": " + r.why);
    json doc;
    try {
        doc = parseJson(body);
    } catch (const std::exception& e) {
        throw std::runtime_error(file.string() + ": not JSON (" + e.what() + ")");
    }
    if (!doc.is_object()) throw std::runtime_error(file.string() + ": not a JSON object");
    Table t;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        // One value of another type discards the whole table; load() then logs the error and
        // carries on with an empty one.
        if (!it.value().is_string())
            throw std::runtime_error(file.string() + ": \"" + it.key() + "\" is not a string");
        t[it.key()] = it.value().get<std::string>();
    }
    return t;
}

void Texts::load() const {
    if (loaded_) return;
    // Set before reading, so a broken file is reported once and not read again at every lookup.
    loaded_ = true;
    for (const std::string& lang : languages()) {
        try {
            tables_[lang] = loadTable(engine_.assetsDir(), lang);
        } catch (const std::exception& e) {
            engine_.log.error(std::string("texts: ") + e.what());
            tables_[lang];
        }
    }
    // emplace keeps the first id for a repeated Chinese text, and the table iterates in id order:
    // if "a.ok" and "b.ok" read the same, "a.ok" wins.
    for (const auto& [id, chinese] : tables_["zh"]) idByChinese_.emplace(chinese, id);
}

const Texts::Table& Texts::table(const std::string& language) const {
    load();
    static const Table none;
    auto it = tables_.find(language);
    return it == tables_.end() ? none : it->second;
}

std::string Texts::language() const { return engine_.settings.getString(setting::kLanguage); }

bool Texts::hasChinese(std::string_view text) {
    // Any code point of the CJK blocks or the full-width forms (3-byte UTF-8
    // sequences from U+2E80 to U+FFEF).
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Only a lead byte 1110xxxx starts a three-byte sequence, so continuation bytes and other
        // lengths are skipped. The bytes E4 B8 AD combine to 0x4E2D, which is in range.
        if ((c & 0xF0) != 0xE0) continue;
        const unsigned cp = ((c & 0x0Fu) << 12) |
                            ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                            (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
        if (cp >= 0x2E80 && cp <= 0xFFEF) return true;
    }
    return false;
}

const std::string* Texts::idOf(const std::string& chinese) const {
    load();
    auto it = idByChinese_.find(chinese);
    return it == idByChinese_.end() ? nullptr : &it->second;
}

// The result refers either to a table entry or to the caller's own chinese, so that argument must
// outlive the use of the result. Warning keys join language and id, as in "en:hud.pause", so each
// pair is logged once.
const std::string& Texts::lookup(const std::string& id, const std::string& chinese) const {
    const std::string lang = language();
    const Table& t = table(lang);
    if (auto it = t.find(id); it != t.end()) return it->second;
    if (logged_.insert(lang + ":" + id).second)
        engine_.log.warn("texts: no " + lang + " text for \"" + id + "\"; showing the Chinese");
    return chinese;
}

const std::string& Texts::translate(const std::string& chinese) const {
    if (language() == "zh" || !hasChinese(chinese)) return chinese;
    if (const std::string* id = idOf(chinese)) return lookup(*id, chinese);
    // The "?" keeps these keys apart from the language and id keys of lookup().
    if (logged_.insert("?" + chinese).second)
        engine_.log.warn("texts: \"" + chinese + "\" has no text id; showing it in Chinese");
    return chinese;
}

const std::string& Texts::display(const Text& t) const {
    if (language() == "zh" || !hasChinese(t.text)) return t.text;
    // The Text's own id goes first because several ids can share one Chinese text, while the
    // reverse index holds a single id for it.
    if (!t.textId.empty()) {
        const Table& zh = table("zh");
        // Code may have written another text since: then it is looked up by itself.
        if (auto it = zh.find(t.textId); it != zh.end() && it->second == t.text)
            return lookup(t.textId, t.text);
    }
    return translate(t.text);
}

std::string Texts::fill(std::string_view pattern, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(pattern.size() + 16);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Placeholders have a single digit, so "{10}" stays as written. Inserted arguments aren't
        // scanned again, and an index past the end of args inserts nothing: "{0}/{1}" with only
        // "3" gives "3/".
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' &&
            pattern[i + 1] >= '0' && pattern[i + 1] <= '9') {
            const auto n = static_cast<std::size_t>(pattern[i + 1] - '0');
            if (n < args.size()) out += args[n];
            i += 2;
            continue;
        }
        out += pattern[i];
    }
    return out;
}

std::string Texts::format(std::string_view id, std::string_view chinese,
                          const std::vector<std::string>& args) const {
    const std::string lang = language();
    if (lang == "zh") return fill(chinese, args);
    const Table& t = table(lang);
    auto it = t.find(id);
    if (it == t.end()) {
        if (logged_.insert(lang + ":" + std::string(id)).second)
            engine_.log.warn("texts: no " + lang + " text for \"" + std::string(id) +
                             "\"; showing the Chinese");
        return fill(chinese, args);
    }
    return fill(it->second, args);
}

void Texts::dumpEntity(const Entity& e, json& j) const {
    const Text* t = e.getComponent<Text>();
    if (!t || !j.contains("components") || !j["components"].contains("Text")) return;
    const std::string& shown = display(*t);
    // display() returns t->text itself when nothing was translated, so comparing addresses settles
    // that case without comparing characters.
    if (&shown != &t->text && shown != t->text) j["components"]["Text"]["shown"] = shown;
}

VL_SUBSYSTEM(Texts)

const std::string& tr(const std::string& chinese) {
    // Without an engine the argument itself comes back, so here too the reference lasts only as
    // long as the string passed in.
    if (!Engine::hasCurrent()) return chinese;
    const Texts* t = engine().subsystem<Texts>();
    return t ? t->translate(chinese) : chinese;
}

std::string trFormat(std::string_view id, std::string_view chinese,
                     const std::vector<std::string>& args) {
    const Texts* t = Engine::hasCurrent() ? engine().subsystem<Texts>() : nullptr;
    return t ? t->format(id, chinese, args) : Texts::fill(chinese, args);
}

}  // namespace vl
