// Asset names: one kept text per name, so equal names made apart are one
// and copying costs a pointer; a name reads, compares and joins as its
// text does; name fields take strings and names alike and dump as text.
#include "platform/name.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "support/harness.hpp"

namespace {

TEST(Name, EqualTextsAreOneNameAndTheEmptyNameIsEmpty) {
    std::string text = "a_long_sprite_name_past_the_small_buffer";
    const vl::Name a(text);
    text[0] = 'b';  // the name keeps its own text
    const vl::Name b = std::string_view("a_long_sprite_name_past_the_small_buffer");
    const vl::Name c(text);
    EXPECT_EQ(&a.str(), &b.str());
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_EQ(c.str(), text);
    vl::Name copy = a;
    EXPECT_EQ(&copy.str(), &a.str());

    const vl::Name none, fromEmpty("");
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(none == fromEmpty);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_STREQ(none.c_str(), "");
    copy.clear();
    EXPECT_TRUE(copy.empty());
}

TEST(Name, ReadsComparesAndJoinsAsItsText) {
    const vl::Name n("boss_twister_hot");
    const std::string s = "boss_twister_hot";
    EXPECT_TRUE(n == s && s == n);
    EXPECT_TRUE(n == "boss_twister_hot" && "boss_twister_hot" == n);
    EXPECT_TRUE(n == std::string_view(s));
    EXPECT_TRUE(n != "boss_twister");
    EXPECT_EQ(n.size(), s.size());
    const std::string& asString = n;
    const std::string_view asView = n;
    EXPECT_EQ(asString, s);
    EXPECT_EQ(asView, s);
    EXPECT_EQ("art/" + n + ".svg", "art/boss_twister_hot.svg");
    EXPECT_EQ(n + std::string("_2"), "boss_twister_hot_2");
    std::ostringstream os;
    os << n;
    EXPECT_EQ(os.str(), s);
}

TEST(Name, NameFieldsTakeStringsAndNamesAndDumpAsText) {
    vltest::Harness h;
    vl::Entity* e = h.engine.createEntity("Probe");
    auto* sr = e->addComponent<vl::SpriteRenderer>();
    const vl::FieldInfo* sprite = sr->typeInfo().field("sprite");
    ASSERT_NE(sprite, nullptr);

    EXPECT_TRUE(sprite->set(*sr, std::string("boss_twister_hot")));
    EXPECT_EQ(sr->sprite, "boss_twister_hot");
    EXPECT_TRUE(sprite->set(*sr, vl::Name("boss_twister")));
    EXPECT_EQ(sr->sprite, "boss_twister");
    std::string out;
    EXPECT_TRUE(sprite->get(*sr, out));
    EXPECT_EQ(out, "boss_twister");
    EXPECT_EQ(sprite->save(*sr), vl::json("boss_twister"));
    sr->sprite.clear();
    EXPECT_EQ(sprite->save(*sr), vl::json(""));
    float wrongKind = 0;
    EXPECT_FALSE(sprite->get(*sr, wrongKind));

    // A name written into a plain string field lands as its text.
    auto* text = e->addComponent<vl::Text>();
    const vl::FieldInfo* t = text->typeInfo().field("text");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->set(*text, vl::Name("a_name_into_a_string_field")));
    EXPECT_EQ(text->text, "a_name_into_a_string_field");
}

}  // namespace
