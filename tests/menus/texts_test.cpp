// The game's texts in both languages: every text the scenes, the templates
// and the game's code show has its entry in both tables, and what is drawn
// follows the language setting (falling back to the Chinese, said once).
#include "platform/texts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "hazards/zDoor.hpp"
#include "hazards/zKey.hpp"
#include "menus/zIntroController.hpp"
#include "platform/paths.hpp"
#include "platform/ui.hpp"
#include "support/harness.hpp"

namespace {

namespace fs = std::filesystem;
using vl::json;
using vl::Texts;

struct Use {
    std::string where;  // file and entity
    std::string text;
    std::string textId;
};

// Every Text in a scene or template document, overrides included.
void collect(const json& j, const std::string& where, std::vector<Use>& out) {
    if (j.is_object()) {
        std::string here = where;
        if (j.contains("name") && j["name"].is_string()) here += "/" + j["name"].get<std::string>();
        const bool isText = j.contains("type") && j["type"] == "Text";
        if (isText && j.contains("text") && j["text"].is_string())
            out.push_back({here, j["text"].get<std::string>(), j.value("textId", std::string())});
        for (auto it = j.begin(); it != j.end(); ++it) {
            // An override of a Text: { "Text": { "text": ... } }.
            if (it.key() == "Text" && it.value().is_object() && it.value().contains("text"))
                out.push_back({here + " (override)", it.value()["text"].get<std::string>(),
                               it.value().value("textId", std::string())});
            collect(it.value(), here, out);
        }
    } else if (j.is_array()) {
        for (const auto& v : j) collect(v, where, out);
    }
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(Texts, EveryTextTheGameShowsHasAnEntryInBothTables) {
    const fs::path assets = vl::findAssetsDir();
    const Texts::Table zh = Texts::loadTable(assets, "zh");
    const Texts::Table en = Texts::loadTable(assets, "en");
    // The tables hold the same ids, and no entry is empty.
    for (const auto& [id, text] : zh) {
        EXPECT_TRUE(en.contains(id)) << "en.json lacks \"" << id << "\"";
        EXPECT_FALSE(text.empty()) << id;
    }
    for (const auto& [id, text] : en) {
        EXPECT_TRUE(zh.contains(id)) << "zh.json lacks \"" << id << "\"";
        EXPECT_FALSE(text.empty()) << id;
    }
    std::map<std::string, std::string> idOf;
    for (const auto& [id, text] : zh) {
        EXPECT_FALSE(idOf.contains(text))
            << "\"" << text << "\" is both " << idOf[text] << " and " << id;
        idOf[text] = id;
    }

    std::vector<Use> uses;
    for (const char* dir : {"scenes", "templates"})
        for (const auto& f : fs::directory_iterator(assets / dir)) {
            if (f.path().extension() != ".json") continue;
            collect(vl::parseJson(readFile(f.path()), true), f.path().filename().string(), uses);
        }
    ASSERT_GT(uses.size(), 50u);  // the walk found the texts
    // Texts the game's code writes into a Text.
    for (const char* c : zIntroController::kCaptions) uses.push_back({"zIntroController", c, {}});
    for (const char* c : {zDoor::kLockedText, zDoor::kOpenedText, zKey::kTakenText})
        uses.push_back({"door and key", c, {}});

    for (const Use& u : uses) {
        if (!u.textId.empty()) {
            // A named entry must be this very Chinese text.
            ASSERT_TRUE(zh.contains(u.textId)) << u.where << ": no text id \"" << u.textId << "\"";
            EXPECT_EQ(zh.at(u.textId), u.text) << u.where;
            continue;
        }
        if (!Texts::hasChinese(u.text)) continue;  // numbers, the time, the title
        EXPECT_TRUE(idOf.contains(u.text))
            << u.where << ": \"" << u.text << "\" is in no text table";
    }
}

const char* kScene = R"({ "entities": [
  { "name": "Canvas", "components": [ { "type": "Canvas" } ], "children": [
    { "name": "Pause", "components": [ { "type": "Text", "text": "暂停" } ] },
    { "name": "Named", "components": [ { "type": "Text", "text": "开", "textId": "settings.on" } ] },
    { "name": "Number", "components": [ { "type": "Text", "text": "00 : 12" } ] },
    { "name": "Unknown", "components": [ { "type": "Text", "text": "没有这句话" } ] } ] } ]})";

TEST(Texts, WhatIsDrawnFollowsTheLanguageAndFallsBackToChineseOnce) {
    vltest::Harness h;
    ASSERT_TRUE(h.loadText(kScene));
    h.run(1);
    const Texts& texts = *h.engine.subsystem<Texts>();
    auto shown = [&](const std::string& path) {
        return texts.display(*h.find("Canvas/" + path)->getComponent<vl::Text>());
    };
    EXPECT_EQ(shown("Pause"), "暂停");  // Chinese by default
    EXPECT_EQ(texts.format("hud.runDeaths", "死亡 {0} 次", {"3"}), "死亡 3 次");

    h.engine.settings.set(vl::setting::kLanguage, std::string("en"));
    EXPECT_EQ(shown("Pause"), "Paused");
    EXPECT_EQ(shown("Named"), "On");
    EXPECT_EQ(shown("Number"), "00 : 12");
    EXPECT_EQ(texts.format("hud.runDeaths", "死亡 {0} 次", {"3"}), "Deaths 3");
    // Code wrote another text over a named one: it is looked up by itself.
    h.find("Canvas/Named")->getComponent<vl::Text>()->text = "关";
    EXPECT_EQ(shown("Named"), "Off");
    // No entry: the Chinese, and one warning however often it is drawn.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shown("Unknown"), "没有这句话");
    EXPECT_EQ(h.engine.log.count("texts: \"没有这句话\" has no text id; showing it in Chinese"),
              1u);
    EXPECT_EQ(texts.format("no.such.id", "第 {0} 关", {"2"}), "第 2 关");
    // The dump keeps the Chinese in `text` and shows what is drawn beside it.
    const json d = vl::dumpState(h.engine);
    for (const auto& e : d["entities"])
        if (e["path"] == "Canvas/Pause") {
            EXPECT_EQ(e["components"]["Text"]["text"], "暂停");
            EXPECT_EQ(e["components"]["Text"]["shown"], "Paused");
        }
}

}  // namespace
