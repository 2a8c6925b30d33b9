// Every interface language's translation resource against the English one: the same keys in the
// same order (English's "<key>"/"<key>_plural" pairs written as the language's own plural
// categories), each leaf a text with English's placeholders and markers, lists as long as
// English's, few leaves left in English, and for a language of another script, most leaves in it.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/build_paths.h"

namespace wim_dax::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The script that a language's texts are expected in. Latin is the case without a script check, as
// its letters would not tell a translation from English.
enum class Script { Latin, Han, Japanese, Hangul, Cyrillic, Arabic };

// One language under test. The order of the plural categories matters: expected_leaves writes the
// keys in that order and the key test compares it with the file's.
struct Language {
    // Also the name of the language's folder under WIM_DAX_LOCALES, and the source of its test
    // name.
    const char* code;
    // Intl.PluralRules(code).resolvedOptions().pluralCategories
    std::vector<std::string> plurals;
    Script script;
};

void PrintTo(const Language& language, std::ostream* out) {
    *out << language.code;
}

// Leaves by their dotted path ("a.b.c", a list's items as "a.0"), in the file's order.
using Leaves = std::vector<std::pair<std::string, const Json*>>;

// Appends pointers into the given tree, so the tree must outlive the leaves and stay unchanged.
// For {"a": {"b": ["x", "y"]}} the result is "a.b" (the list), "a.b.0" and "a.b.1". An empty
// object leaves no entry.
void collect(const Json& node, const std::string& path, Leaves& into) {
    if (node.is_object()) {
        for (const auto& [key, value] : node.items()) {
            collect(value, path.empty() ? key : path + "." + key, into);
        }
    } else if (node.is_array()) {
        into.emplace_back(path, &node);  // the list itself, for its length
        for (std::size_t i = 0; i < node.size(); ++i) {
            collect(node[i], path + "." + std::to_string(i), into);
        }
    } else {
        into.emplace_back(path, &node);
    }
}

Json read_resource(const std::string& code) {
    // A file that is missing or is not valid JSON gives a discarded value instead of an exception,
    // because the last argument of parse is false. SetUp then reports it through its is_object
    // checks.
    std::ifstream file(fs::path(WIM_DAX_LOCALES) / code / "translation.json");
    return Json::parse(file, nullptr, false);
}

// Takes the first capture group if the pattern has one, else the whole match. The result is sorted
// because a translation may put the parts in another order; repeats are kept, so a part used twice
// in English must appear twice.
std::vector<std::string> matches(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    for (auto at = std::sregex_iterator(text.begin(), text.end(), pattern);
         at != std::sregex_iterator(); ++at) {
        found.push_back(at->size() > 1 ? (*at)[1].str() : at->str());
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> placeholders(const std::string& text) {
    // Captures the name only, up to a space, a comma or a closing brace: "{{ count, number }}"
    // gives "count". What follows the name is not compared.
    static const std::regex pattern(R"(\{\{\s*([^},\s]+))");
    return matches(text, pattern);
}

std::vector<std::string> markers(const std::string& text) {
    // Matches plain opening and closing tags such as "<b>" and "</b>". There is no capture group,
    // so matches returns the whole tag and the two stay distinct.
    static const std::regex pattern(R"(</?[a-zA-Z][a-zA-Z0-9]*>)");
    return matches(text, pattern);
}

// The code points of UTF-8 text; a broken sequence ends it.
std::vector<char32_t> code_points(const std::string& text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length of the sequence, and the shifted mask keeps its payload
        // bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. E4 B8 AD starts as 4, grows to
        // 0x138 and ends as 0x4E2D.
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        // The second condition keeps a sequence cut off at the end of the text from being read
        // past it.
        for (int k = 1; k < length && i + k < text.size(); ++k) {
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        points.push_back(point);
        i += length;
    }
    return points;
}

using Range = std::pair<char32_t, char32_t>;

// Both ends of a range belong to it. The block 0x3000 to 0x303F is left out, so a text with only
// CJK punctuation such as "。" does not count as Han.
const std::vector<Range> kHan{{0x2E80, 0x2EFF}, {0x31C0, 0x31EF}, {0x3400, 0x4DBF},
                              {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0x20000, 0x3FFFF}};

// The letters of each script other than Latin, by Unicode block.
std::vector<Range> letters_of(Script script) {
    switch (script) {
        case Script::Han:
            return kHan;
        case Script::Japanese: {
            // Japanese text may be all kanji, all kana or a mix, so the Han ranges are kept and
            // the kana ranges are added to a copy.
            auto kana = kHan;
            kana.insert(kana.end(), {{0x3040, 0x30FF}, {0x31F0, 0x31FF}, {0xFF65, 0xFF9F}});
            return kana;
        }
        case Script::Hangul:
            return {{0x1100, 0x11FF},
                    {0x3130, 0x318F},
                    {0xA960, 0xA97F},
                    {0xAC00, 0xD7FF},
                    {0xFFA0, 0xFFDC}};
        case Script::Cyrillic:
            return {{0x0400, 0x052F}, {0x1C80, 0x1C8F}, {0x2DE0, 0x2DFF}, {0xA640, 0xA69F}};
        case Script::Arabic:
            return {{0x0600, 0x06FF},
                    {0x0750, 0x077F},
                    {0x0870, 0x08FF},
                    {0xFB50, 0xFDFF},
                    {0xFE70, 0xFEFF}};
        // Latin gets no ranges, so written_in is false for every text. The caller must not apply
        // the script threshold to such languages.
        case Script::Latin:
            break;
    }
    return {};
}

// Whether a character of the text is one of the script's own letters.
bool written_in(const std::string& text, Script script) {
    // One letter is enough, so a text that mixes in a Latin name or a placeholder still counts,
    // while one made of digits and signs alone does not.
    const auto letters = letters_of(script);
    const auto points = code_points(text);
    return std::any_of(points.begin(), points.end(), [&](char32_t c) {
        return std::any_of(letters.begin(), letters.end(), [c](const Range& range) {
            return c >= range.first && c <= range.second;
        });
    });
}

constexpr std::string_view kPlural = "_plural";

// English's leaves as the language must write them: each pair "<key>"/"<key>_plural" becomes
// "<key>_<category>" for every plural category of the language, the "one" form taking the
// English singular and the others the plural, in the place of the pair.
Leaves expected_leaves(const Leaves& english, const std::vector<std::string>& plurals) {
    // Lets a singular find its plural and a plural its singular wherever they stand in the file.
    std::map<std::string, const Json*> by_path(english.begin(), english.end());
    Leaves expected;
    for (const auto& [path, value] : english) {
        // The plural of a pair is written out where its singular stands, so it is skipped here. A
        // "_plural" key without a singular partner is no pair and passes through as an ordinary
        // key.
        if (path.ends_with(kPlural) &&
            by_path.contains(path.substr(0, path.size() - kPlural.size())))
            continue;
        const auto plural = by_path.find(path + std::string(kPlural));
        if (plural == by_path.end()) {
            expected.emplace_back(path, value);
            continue;
        }
        // With "file" and "file_plural" and the categories one, few, many and other, this gives
        // "file_one" with the singular, then "file_few", "file_many" and "file_other" with the
        // plural. A language that has only "other" never uses the English singular.
        for (const auto& category : plurals) {
            expected.emplace_back(path + "_" + category,
                                  category == "one" ? value : plural->second);
        }
    }
    return expected;
}

// Loads both resources anew for each test and leaves the tests two flat lists to compare: what the
// language must have and what it has.
class LocaleResources : public testing::TestWithParam<Language> {
protected:
    void SetUp() override {
        english_ = read_resource("en");
        translated_ = read_resource(GetParam().code);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on both
        // trees being objects.
        ASSERT_TRUE(english_.is_object()) << "the English resource is not a JSON object";
        ASSERT_TRUE(translated_.is_object())
            << "the " << GetParam().code << " resource is not a JSON object";
        // Only the list is local. Its pointers lead into english_, so expected_ stays valid after
        // this list is gone.
        Leaves english;
        collect(english_, "", english);
        expected_ = expected_leaves(english, GetParam().plurals);
        collect(translated_, "", leaves_);
    }

    // At most this many faults of one kind are listed in a failure.
    static constexpr std::size_t kShown = 40;

    // With 43 faults this lists 40 and ends with "... and 3 more"; with exactly 40 there is no
    // closing line.
    static std::string listed(const std::vector<std::string>& faults) {
        std::string text;
        for (std::size_t i = 0; i < faults.size() && i < kShown; ++i) {
            text += "\n  " + faults[i];
        }
        if (faults.size() > kShown) {
            text += "\n  ... and " + std::to_string(faults.size() - kShown) + " more";
        }
        return text;
    }

    // These two own the values that expected_ and leaves_ point into; assigning to them again
    // after SetUp would leave those pointers dangling.
    Json english_;
    Json translated_;
    Leaves expected_;
    Leaves leaves_;
};

TEST_P(LocaleResources, HasEnglishKeysInEnglishOrderWithTheLanguagesPluralForms) {
    // The maps serve only for lookup by path; the order is taken from the lists, as a map would
    // sort it away.
    std::map<std::string, const Json*> have(leaves_.begin(), leaves_.end());
    std::map<std::string, const Json*> want(expected_.begin(), expected_.end());
    std::vector<std::string> missing;
    std::vector<std::string> extra;
    for (const auto& [path, value] : expected_) {
        if (!have.contains(path))
            missing.push_back(path);
    }
    for (const auto& [path, value] : leaves_) {
        if (!want.contains(path))
            extra.push_back(path);
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " keys missing:" << listed(missing);
    EXPECT_TRUE(extra.empty()) << extra.size() << " keys English does not have:" << listed(extra);
    // Order is compared over the paths both sides have, so one missing or extra key is reported
    // above and does not also shift everything after it.
    std::vector<std::string> order_want;
    std::vector<std::string> order_have;
    for (const auto& [path, value] : expected_)
        order_want.push_back(path);
    for (const auto& [path, value] : leaves_) {
        if (want.contains(path))
            order_have.push_back(path);
    }
    // After this both lists hold the same paths. As long as each path occurs once, they are
    // equally long, which the three-iterator form of std::mismatch below relies on.
    std::erase_if(order_want, [&](const std::string& path) { return !have.contains(path); });
    const auto differ = std::mismatch(order_want.begin(), order_want.end(), order_have.begin());
    // The message is evaluated only on failure, when differ.first points at a real element, so the
    // end iterator is not dereferenced.
    EXPECT_TRUE(differ.first == order_want.end())
        << "keys are not in the English order from " << *differ.first;
}

TEST_P(LocaleResources, EveryLeafKeepsEnglishsPlaceholdersMarkersAndListLengths) {
    std::map<std::string, const Json*> have(leaves_.begin(), leaves_.end());
    std::vector<std::string> faults;
    for (const auto& [path, english] : expected_) {
        const auto found = have.find(path);
        if (found == have.end())
            continue;  // the key test names it
        const Json& text = *found->second;
        // Only the length is compared here, since the items of a list have leaves of their own.
        // The dump is cut to 80 bytes to keep the message short.
        if (english->is_array()) {
            if (!text.is_array() || text.size() != english->size())
                faults.push_back(path + ": a list of " + std::to_string(english->size()) +
                                 " in English, here " + text.dump().substr(0, 80));
            continue;
        }
        if (!text.is_string()) {
            faults.push_back(path + ": not a text");
            continue;
        }
        // Every English leaf that is not a list must be a text, or get throws. For a plural form
        // this is the English singular or plural that expected_leaves chose for the category.
        const auto want = english->get<std::string>();
        const auto got = text.get<std::string>();
        // A translation of blanks only counts as empty. Where English itself is empty, an empty
        // translation is accepted.
        if (!want.empty() && got.find_first_not_of(" \t\n") == std::string::npos)
            faults.push_back(path + ": empty");
        if (placeholders(want) != placeholders(got))
            faults.push_back(path + ": placeholders differ: " + got);
        if (markers(want) != markers(got))
            faults.push_back(path + ": markers differ: " + got);
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " faulty leaves:" << listed(faults);
}

TEST_P(LocaleResources, IsWrittenInTheLanguage) {
    std::map<std::string, const Json*> have(leaves_.begin(), leaves_.end());
    std::size_t texts = 0;
    std::size_t english = 0;
    std::size_t scripted = 0;
    for (const auto& [path, want] : expected_) {
        const auto found = have.find(path);
        // Leaves that are missing or of the wrong kind are left to the other two tests, and a
        // list's own entry is passed over. Its items do count, as does each plural form
        // separately.
        if (!want->is_string() || found == have.end() || !found->second->is_string())
            continue;
        const auto got = found->second->get<std::string>();
        ++texts;
        // Adds 1 when the comparison holds. The whole text must equal the English one, so a
        // translation that merely contains an English word is not counted.
        english += got == want->get<std::string>();
        scripted += written_in(got, GetParam().script);
    }
    // Stops before the divisions below when there is nothing to compare.
    ASSERT_GT(texts, 0U);
    const double english_share = static_cast<double>(english) / texts;
    const double script_share = static_cast<double>(scripted) / texts;
    // Printed for passing languages too, so that one close to a limit can be seen before it fails.
    std::cout << "[ MEASURE  ] " << GetParam().code << ": " << texts << " leaves, " << english
              << " equal to English";
    if (GetParam().script != Script::Latin) {
        std::cout << ", " << scripted << " in its script";
    }
    std::cout << "\n";
    // Some texts are rightly the same in both languages, so a small share is allowed: of 200
    // leaves, 10 may equal English and the 11th fails.
    EXPECT_LE(english_share, 0.05)
        << english << " of " << texts << " leaves are the English text (names and codes only)";
    if (GetParam().script != Script::Latin) {
        // Leaves without a single letter of the script are tolerated up to 15 percent: of 200
        // leaves at least 170 must have one.
        EXPECT_GE(script_share, 0.85)
            << "only " << scripted << " of " << texts << " leaves are in the language's script";
    }
}

// The plural sets shared by the languages below. Each must match the suffixes in the resource
// files: a category left out here turns its keys into extra ones, and one added turns them into
// missing ones.
const std::vector<std::string> kOneOther{"one", "other"};
const std::vector<std::string> kOneManyOther{"one", "many", "other"};
const std::vector<std::string> kSlavic{"one", "few", "many", "other"};
const std::vector<std::string> kArabic{"zero", "one", "two", "few", "many", "other"};
// Without a "one" category, a key such as "file_one" in these languages is reported as a key
// English does not have.
const std::vector<std::string> kOther{"other"};

// English is the reference and so is not in the list. A new language needs its resource folder,
// its plural categories in file order and its script.
INSTANTIATE_TEST_SUITE_P(
    Languages, LocaleResources,
    testing::Values(
        Language{"de", kOneOther, Script::Latin}, Language{"fr", kOneManyOther, Script::Latin},
        Language{"es", kOneManyOther, Script::Latin}, Language{"it", kOneManyOther, Script::Latin},
        Language{"pt", kOneManyOther, Script::Latin}, Language{"pl", kSlavic, Script::Latin},
        Language{"cs", kSlavic, Script::Latin}, Language{"tr", kOneOther, Script::Latin},
        Language{"vi", kOther, Script::Latin}, Language{"ru", kSlavic, Script::Cyrillic},
        Language{"uk", kSlavic, Script::Cyrillic}, Language{"ar", kArabic, Script::Arabic},
        Language{"zh", kOther, Script::Han}, Language{"zh-TW", kOther, Script::Han},
        Language{"ja", kOther, Script::Japanese}, Language{"ko", kOther, Script::Hangul}),
    [](const testing::TestParamInfo<Language>& info) {
        // GoogleTest allows only letters, digits and underscores in parameter names, so "zh-TW"
        // becomes "zh_TW". The names must also stay distinct after the replacement.
        std::string name = info.param.code;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
}  // namespace wim_dax::test
