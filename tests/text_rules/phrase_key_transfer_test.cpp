/*
 * Tests the import of phrase keys from several JSON shapes, the validation of a single key, the
 * export, and the helpers that clean request fields. Import tests run against a file-backed store,
 * whose write count, file text and events show what an import did besides its return value. Export
 * tests compare exact text and then import it again, so a change to the format on one side shows
 * up here.
 */
#include "text_rules/phrase_key_transfer.h"

#include <chrono>

#include <gtest/gtest.h>

#include "settings/field/snippets.h"
#include "settings_store_fixture.h"
#include "text_rules/phrase_key_validation.h"
#include "text_rules/regex.h"

namespace wim_dax::text_rules {
namespace {

using settings::Snippet;
using test::FileSettingsStore;

// Builds settings that differ from the defaults in their phrase keys alone.
settings::SettingsCopy with_snippets(std::vector<Snippet> snippets) {
    settings::SettingsCopy settings;
    settings::field::snippets(*settings) = std::move(snippets);
    return settings;
}

// The mixed case of "My Email" and the disabled "gtg" serve the twin cases below: a stored trigger
// blocks an import whatever its case and even while it is disabled.
const std::vector<Snippet> kStored = {{"s1", "My Email", "me@example.com", true},
                                      {"s2", "gtg", "got to go", false}};

// One import into a store that holds kStored. With both `added` and `error` empty, the import must
// succeed and add nothing.
struct ImportCase {
    const char* name;
    std::string json;
    // Either the phrase keys appended to kStored, or the error text.
    std::vector<Snippet> added;
    std::string error;
};

TEST(PhraseKeyImport, TableOfEdgeCases) {
    const std::string sixty(60, 'a');
    // Sixty characters but 62 bytes, as each "é" takes two; a limit counted in bytes would wrongly
    // skip it.
    const std::string sixty_wide = std::string(58, 'b') + "éé";
    // Generated ids carry the entry's position, and entries dropped as blank or too long still use
    // up a number: in the blank case "ok" is third and gets snippet_import_2. Non-string members
    // of an object are left out before numbering, so "hi" gets 0 although "a" precedes it. Object
    // members are numbered in key order, which puts "afk" before "ty".
    const std::vector<ImportCase> cases = {
        {"trigger-to-expansion pairs",
         R"({"ty": "thank you", "afk": "away"})",
         {{"snippet_import_0", "afk", "away", true},
          {"snippet_import_1", "ty", "thank you", true}}},
        {"phraseKeys with key and text",
         R"({"phraseKeys": [{"key": "gm", "text": "good morning"}]})",
         {{"snippet_import_0", "gm", "good morning", true}}},
        {"phrase_keys with shortcut and replacement",
         R"({"phrase_keys": [{"id": " mine ", "shortcut": " gn ", "replacement": " good night ", "enabled": false}]})",
         {{"mine", "gn", "good night", false}}},
        {"entries with phrase and value",
         R"({"entries": [{"phrase": "cu", "value": "see you"}]})",
         {{"snippet_import_0", "cu", "see you", true}}},
        {"a snippets string is one pair",
         R"({"snippets": "x"})",
         {{"snippet_import_0", "snippets", "x", true}}},
        {"snippets holding an object",
         R"({"snippets": {"a": "b"}})",
         {},
         "Expected phrase-key object values to be text expansions"},
        {"object without string values",
         R"({"a": 1, "b": null})",
         {},
         "Expected phrase-key object values to be text expansions"},
        {"non-string members are skipped",
         R"({"a": 1, "hi": "hello"})",
         {{"snippet_import_0", "hi", "hello", true}}},
        {"two names of one field",
         R"([{"trigger": "a", "phrase": "b", "expansion": "c"}])",
         {},
         "Invalid phrase key format: duplicate field `trigger`"},
        {"null value",
         R"([{"trigger": "a", "expansion": null}])",
         {},
         "Invalid phrase key format: invalid type: null, expected a string"},
        {"enabled as text",
         R"([{"trigger": "a", "expansion": "b", "enabled": "yes"}])",
         {},
         "Invalid phrase key format: invalid type: string \"yes\", expected a boolean"},
        {"array of three strings",
         R"([["", "omw", "on my way"]])",
         {{"snippet_import_0", "omw", "on my way", true}}},
        {"array of four",
         R"([["k", "omw", "on my way", false]])",
         {{"k", "omw", "on my way", false}}},
        {"array of five",
         R"([["", "omw", "on my way", true, 1]])",
         {},
         "Invalid phrase key format: invalid length 5, expected fewer elements in array"},
        {"entry of the wrong kind",
         R"([3])",
         {},
         "Invalid phrase key format: invalid type: integer `3`, expected struct LooseSnippet"},
        {"case and space twins of stored triggers", R"({"  my email ": "x", "GTG": "y"})", {}},
        {"first of equal entries wins",
         R"([["", "Hey", "one"], ["", "hey ", "two"]])",
         {{"snippet_import_0", "Hey", "one", true}}},
        {"empty and blank entries skipped",
         R"([["", " ", "x"], ["", "a", ""], ["", "ok", "fine"]])",
         {{"snippet_import_2", "ok", "fine", true}}},
        {"sixty characters kept, sixty-one skipped",
         "[[\"\", \"" + sixty + "\", \"x\"], [\"\", \"" + sixty + "a\", \"y\"], [\"\", \"  " +
             sixty_wide + "  \", \"z\"], [\"\", \"" + sixty_wide + "é\", \"w\"]]",
         {{"snippet_import_0", sixty, "x", true}, {"snippet_import_2", sixty_wide, "z", true}}},
        {"unsupported variable fails the import",
         R"({"a": "{{date:%A}} {{ time }}", "b": "{{name}}"})",
         {},
         "Phrase key 'b' uses unsupported variable(s): name"},
        {"supported variables",
         R"({"a": "{{date:%A}} {{ time }} {{clipboard}} {{selected_text}} {{}}"})",
         {{"snippet_import_0", "a", "{{date:%A}} {{ time }} {{clipboard}} {{selected_text}} {{}}",
           true}}},
        {"empty object adds nothing", "{}", {}},
        {"not JSON", "{\"a\": ", {}, "Invalid JSON: EOF while parsing a value at line 1 column 6"},
        {"a JSON string",
         "\"x\"",
         {},
         "Expected a JSON array, an object with a snippets array, or a trigger-to-expansion "
         "object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case keeps the ids and counts of one import from affecting the
        // next.
        FileSettingsStore store(with_snippets(kStored));
        const std::string before = store.file_text();
        const auto imported = import_snippets(store, c.json);
        if (!c.error.empty()) {
            // An ASSERT, because error() may not be called on a result that holds a value.
            ASSERT_FALSE(imported);
            EXPECT_EQ(imported.error(), c.error);
            // A failed import must not write at all, even when some entries were good, as "a" is
            // in the unsupported variable case.
            EXPECT_EQ(store.stores(), 0u);
            EXPECT_EQ(store.file_text(), before);
            continue;
        }
        ASSERT_TRUE(imported) << imported.error();
        EXPECT_EQ(*imported, c.added.size());
        // Imported keys go after the stored ones, which keep their order, ids and enabled state.
        std::vector<Snippet> expected = kStored;
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(settings::field::snippets(*read_copy(store)), expected);
        // One event is expected even when nothing was added, as with the twins and the empty
        // object.
        EXPECT_EQ(store.events().count("settings-changed"), 1u);
    }
}

// Both JSON forms get 1001 entries with distinct triggers, so the count cannot drop below the
// limit by skipping duplicates.
TEST(PhraseKeyImport, LimitOfAThousandEntries) {
    nlohmann::json array = nlohmann::json::array();
    nlohmann::json object = nlohmann::json::object();
    for (int i = 0; i < 1001; ++i) {
        array.push_back({"", "t" + std::to_string(i), "e"});
        object["t" + std::to_string(i)] = "e";
    }
    FileSettingsStore store;
    EXPECT_EQ(import_snippets(store, array.dump()).error(), "Import limit is 1,000 phrase keys");
    EXPECT_EQ(import_snippets(store, object.dump()).error(), "Import limit is 1,000 phrase keys");
    // Leaves exactly 1,000 entries, the largest import accepted.
    array.erase(array.size() - 1);
    EXPECT_EQ(import_snippets(store, array.dump()), 1000u);
}

TEST(PhraseKeyImport, SecondImportAddsNothingAndTakenIdsAreRenamed) {
    // Takes the id that the first imported entry, "brb", would otherwise get.
    FileSettingsStore store(with_snippets({{"snippet_import_0", "old", "kept", true}}));
    const std::string file = R"({"brb": "be right back", "ty": "thank you"})";
    const auto before = std::chrono::system_clock::now();
    ASSERT_EQ(import_snippets(store, file), 2u);
    const auto after = std::chrono::system_clock::now();
    // The second import finds both triggers stored and adds nothing, yet it still counts as a
    // store: two in total.
    EXPECT_EQ(import_snippets(store, file), 0u);
    EXPECT_EQ(store.stores(), 2u);

    const auto snippets = settings::field::snippets(*read_copy(store));
    ASSERT_EQ(snippets.size(), 3u);
    const std::string& renamed = snippets[1].id;
    // Must hold before the number is read below, as stoll throws when the text does not start with
    // digits.
    ASSERT_TRUE(Regex::compile_fixed("^snippet_import_[0-9]+_0$").matches(renamed)) << renamed;
    const auto ms = [](auto time) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch())
            .count();
    };
    // stoll stops at the second underscore: "1700000000000_0" gives 1700000000000. That stamp in
    // milliseconds must lie between the clock readings taken around the import.
    const long long stamp = std::stoll(renamed.substr(std::string_view("snippet_import_").size()));
    EXPECT_GE(stamp, ms(before));
    EXPECT_LE(stamp, ms(after));
    EXPECT_EQ(snippets[1].trigger, "brb");
    // Only the clashing id is changed; "ty" keeps the plain form.
    EXPECT_EQ(snippets[2].id, "snippet_import_1");
}

TEST(PhraseKeyImport, ValidationOfOnePhraseKey) {
    const std::string sixty(60, 'x');
    struct ValidationCase {
        std::optional<std::string> id;
        std::string trigger;
        std::string expansion;
        std::string error;
    };
    // The lengths are one past each limit, 61 and 4001. In the last case "foo" occurs twice but is
    // named once, and "bar:1" is reported with its argument.
    const ValidationCase failures[] = {
        {std::nullopt, "  ", "text", "trigger is required."},
        {std::nullopt, "t", "\n", "expansion is required."},
        {std::nullopt, sixty + "x", "text", "trigger must be 60 characters or fewer."},
        {std::nullopt, "t", std::string(4001, 'e'), "expansion must be 4,000 characters or fewer."},
        {std::nullopt, "t", "{{foo}} {{bar:1}} {{foo}}",
         "Unsupported Phrase Key variables: foo, bar:1"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(validate_phrase_key(c.id, c.trigger, c.expansion, std::nullopt).error(), c.error);
    }
    // Both texts sit exactly on their limits. The trigger is 62 characters with its spaces, so it
    // passes only if trimming comes before counting.
    const auto kept =
        validate_phrase_key(" id7 ", " " + sixty + " ", std::string(4000, 'e'), false);
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(*kept, (Snippet{"id7", sixty, std::string(4000, 'e'), false}));
    // A blank id counts as none and is replaced by a generated one; a missing enabled flag means
    // true.
    const auto generated = validate_phrase_key(" ", "t", "e", std::nullopt);
    ASSERT_TRUE(generated);
    EXPECT_TRUE(Regex::compile_fixed("^snippet_[0-9a-f]{32}$").matches(generated->id));
    EXPECT_TRUE(generated->enabled);
    EXPECT_NE(generated->id, generate_snippet_id());

    // "clipboard" takes no argument, so "clipboard:x" is unsupported, while "date" accepts one
    // even with spaces inside the braces. Empty braces are not reported.
    EXPECT_EQ(
        find_unsupported_snippet_variables("{{foo}} {{foo}} {{clipboard:x}} {{}} {{ date:%x }}"),
        (std::vector<std::string>{"foo", "clipboard:x"}));
    // Braces that are never closed do not make a variable, so the text after them is ignored.
    EXPECT_EQ(find_unsupported_snippet_variables("{{ok}} {{never closed"),
              (std::vector<std::string>{"ok"}));
}

TEST(PhraseKeyImport, ExportMatchesTheGoldenText) {
    // The values need care in JSON: a newline, quotes and a tab must be escaped, while "é" and "/"
    // stay as they are.
    FileSettingsStore store(with_snippets(
        {{"a1", "sig", "Kind regards,\n\"Wim\"", true}, {"a2", "café", "{{date}}\t/", false}}));
    const std::string golden =
        "[\n"
        "  {\n"
        "    \"id\": \"a1\",\n"
        "    \"trigger\": \"sig\",\n"
        "    \"expansion\": \"Kind regards,\\n\\\"Wim\\\"\",\n"
        "    \"enabled\": true\n"
        "  },\n"
        "  {\n"
        "    \"id\": \"a2\",\n"
        "    \"trigger\": \"café\",\n"
        "    \"expansion\": \"{{date}}\\t/\",\n"
        "    \"enabled\": false\n"
        "  }\n"
        "]";
    EXPECT_EQ(export_snippets(store), golden);
    // The export travels as one string under "json", so its quotes and newlines are escaped a
    // second time.
    EXPECT_EQ(export_json_body(golden).dump(), nlohmann::ordered_json({{"json", golden}}).dump());
    // Fields keep their declared order; a JSON object with sorted keys would put "enabled" first.
    EXPECT_EQ(serialize_snippets({{"a", "b", "c", true}}).dump(),
              R"([{"id":"a","trigger":"b","expansion":"c","enabled":true}])");

    FileSettingsStore empty;
    EXPECT_EQ(export_snippets(empty), "[]");
    // The export reads back into the same phrase keys.
    FileSettingsStore target;
    // The target starts empty, so the ids "a1" and "a2" are free and the result can equal the
    // source in every field.
    ASSERT_EQ(import_snippets(target, golden), 2u);
    EXPECT_EQ(settings::field::snippets(*read_copy(target)),
              settings::field::snippets(*read_copy(store)));
}

TEST(PhraseKeyImport, ExportOfTextThatIsNoUtf8FailsWithAMessage) {
    // 0xff cannot be written as JSON text. The failure has to come back as an error value, not as
    // an exception.
    test::FixedSettings broken(with_snippets({{"a", "\xff", "x", true}}));
    const auto exported = export_snippets(broken);
    ASSERT_FALSE(exported);
    EXPECT_TRUE(exported.error().starts_with("Failed to serialize snippets: ")) << exported.error();
}

TEST(RequestTextFields, RequiredFieldsAreTrimmedAndOptionalOnesKeptWhenNotBlank) {
    EXPECT_EQ(require_text_field(" abc \n", "id"), "abc");
    // Compares with an unexpected value, which checks both that the call failed and the exact
    // message.
    EXPECT_EQ(require_text_field("  \t", "id"), std::unexpected(std::string("id is required.")));
    const struct {
        std::optional<std::string> value;
        std::optional<std::string> kept;
    } cases[] = {
        {"  word  ", "  word  "},     {"   ", std::nullopt},
        {"", std::nullopt},           {"\u3000\t", std::nullopt},  // ideographic space
        {std::nullopt, std::nullopt},
    };
    // Kept values are not trimmed: "  word  " comes back with its spaces, unlike in
    // require_text_field. The ideographic space counts as blank although it is three bytes in
    // UTF-8.
    for (const auto& c : cases) {
        EXPECT_EQ(non_blank_string(c.value), c.kept) << c.value.value_or("(none)");
    }
}

}  // namespace
}  // namespace wim_dax::text_rules
