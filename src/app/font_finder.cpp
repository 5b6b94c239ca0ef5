/*
 * Asks fontconfig for an installed font file that can draw the game's Chinese texts.
 * findGameFont() first matches the preferred family and checks that the answer really bears that
 * name, then goes through five language tags and takes the first font anyFontFor() returns. Both
 * ways end in fileOf(), which turns a pattern into path, face index and family. The deleters let
 * unique_ptr release fontconfig's objects, each type by its own destroy call.
 */
#include "app/font_finder.hpp"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace vlapp {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// The string belongs to the pattern, so it is copied out; a missing value becomes an empty string.
std::string text(FcPattern* p, const char* object) {
    FcChar8* s = nullptr;
    return FcPatternGetString(p, object, 0, &s) == FcResultMatch && s
               ? reinterpret_cast<const char*>(s)
               : "";
}

// A font can list several family names, for example one per language, so each is compared,
// ignoring case, until the index runs past the last.
bool hasFamily(FcPattern* p, const std::string& family) {
    FcChar8* s = nullptr;
    for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &s) == FcResultMatch; ++i)
        if (s && FcStrCmpIgnoreCase(s, reinterpret_cast<const FcChar8*>(family.c_str())) == 0)
            return true;
    return false;
}

std::optional<FontFile> fileOf(FcPattern* p) {
    FontFile f;
    f.path = text(p, FC_FILE);
    if (f.path.empty()) return std::nullopt;
    int index = 0;
    // Faces in one collection share a path and differ only in this index, which stays 0 when the
    // pattern has none.
    if (FcPatternGetInteger(p, FC_INDEX, 0, &index) == FcResultMatch) f.index = index;
    f.family = text(p, FC_FAMILY);
    return f;
}

// Every installed font that covers `lang` and is scalable, in fontconfig's
// own order; the first regular face wins over bold and italic ones.
std::optional<FontFile> anyFontFor(const char* lang) {
    Pattern pat(FcPatternCreate());
    if (!pat) return std::nullopt;
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(lang));
    FcPatternAddLangSet(pat.get(), FC_LANG, langs);
    // The pattern keeps its own copy of the language set.
    FcLangSetDestroy(langs);
    FcPatternAddBool(pat.get(), FC_SCALABLE, FcTrue);
    // The listed patterns carry only these properties, so whatever is read from them below has to
    // be named here.
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
        FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_WEIGHT, FC_SLANT, nullptr));
    std::unique_ptr<FcFontSet, FontSetDeleter> set(FcFontList(nullptr, pat.get(), objects.get()));
    if (!set) return std::nullopt;
    std::optional<FontFile> first;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        // A failed lookup leaves these values alone, so a font that states no weight or slant
        // counts as regular and upright.
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(p, FC_SLANT, 0, &slant);
        auto f = fileOf(p);
        if (!f) continue;
        // Medium is 100 on fontconfig's scale, semibold 180 and bold 200: light, regular and
        // medium faces are taken at once, while heavier or slanted ones serve only if nothing
        // better follows.
        if (weight <= FC_WEIGHT_MEDIUM && slant == FC_SLANT_ROMAN) return f;
        if (!first) first = f;
    }
    return first;
}

}  // namespace

std::optional<FontFile> findGameFont(std::string& error) {
    if (!FcInit()) {
        error = "cannot read the font configuration (fontconfig failed to start)";
        return std::nullopt;
    }
    // The preferred family, only if that is what fontconfig really has (a
    // match always comes back, substituted when the family is missing).
    Pattern pat(FcNameParse(reinterpret_cast<const FcChar8*>(kPreferredFontFamily)));
    if (pat) {
        // Matching expects both steps beforehand: the configuration's rules, then defaults for
        // whatever is still unset.
        FcConfigSubstitute(nullptr, pat.get(), FcMatchPattern);
        FcDefaultSubstitute(pat.get());
        FcResult result = FcResultNoMatch;
        Pattern match(FcFontMatch(nullptr, pat.get(), &result));
        if (match && result == FcResultMatch && hasFamily(match.get(), kPreferredFontFamily))
            if (auto f = fileOf(match.get())) return f;
    }
    // The order is the preference: simplified Chinese, then the traditional tags, then Japanese
    // and Korean. A later tag is tried only when the earlier ones found nothing.
    for (const char* lang : {"zh-cn", "zh-tw", "zh-hk", "ja", "ko"})
        if (auto f = anyFontFor(lang)) return f;
    error = std::string("no font for the game's Chinese texts is installed; install ") +
            kPreferredFontFamily +
            " (Debian: apt-get install fonts-wqy-microhei) or any other CJK font";
    return std::nullopt;
}

}  // namespace vlapp
