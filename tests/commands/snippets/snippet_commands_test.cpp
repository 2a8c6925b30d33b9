/*
 * Runs the phrase key commands through the router against a real settings file and compares the
 * reply, the stored record and the recorded events. Lists that pass are read back from the file,
 * while lists that fail go through refused() or argument_error(), which also check that the file
 * and the event list are untouched. Import and export are tested on the list left by an earlier
 * update in the same case. The last test calls import_snippets directly from a thread while a
 * second thread edits another setting, to show that neither overwrites the other's work.
 */
#include "commands/snippets/snippet_commands.h"

#include <algorithm>
#include <thread>

#include "command_frame/settings_frame/setting_frame.h"
#include "commands/setting_commands_fixture.h"
#include "settings/field/history_limit.h"
#include "settings/field/snippets.h"

namespace wim_dax::commands::snippets {
namespace {

using nlohmann::json;

class SnippetCommands : public test::SettingCommandsTest {
protected:
    // The router built in the base class points at dispatcher_, so names registered here, after
    // the router was made, are still found by call().
    SnippetCommands() { EXPECT_TRUE(register_snippet_commands(dispatcher_, services_)); }

    SnippetServices services_{settings_, events_};
};

json snippet(const std::string& id, const std::string& trigger, const std::string& expansion,
             bool enabled = true) {
    // This object form is how the file keeps an entry, so it also serves as the expected value for
    // entries sent as arrays.
    return {{"id", id}, {"trigger", trigger}, {"expansion", expansion}, {"enabled", enabled}};
}

// Entries are in the short array form, such as ["s0", "t0", "e"], with distinct ids and triggers,
// so that nothing but the count can be at fault.
json many(std::size_t count) {
    json list = json::array();
    for (std::size_t i = 0; i < count; ++i) {
        list.push_back({"s" + std::to_string(i), "t" + std::to_string(i), "e"});
    }
    return list;
}

TEST_F(SnippetCommands, ListsAreCheckedEntryByEntryAndStoredAsSent) {
    // Exactly at the trigger limit, so one more character of whatever kind tips it over.
    const std::string sixty(60, 't');
    const struct {
        std::string label;
        json sent;
        std::string error;  // empty: stored as sent
    } cases[] = {
        {"1,000 entries", many(1000), ""},
        {"1,001 entries, the first one blank too",
         [] {
             auto list = many(1001);
             // Two faults in one list: the expected text is the one about the limit, so the count
             // has to be checked before the entries are looked at.
             list[0] = {"x", " ", " "};
             return list;
         }(),
         "Phrase Key limit is 1,000 entries."},
        {"a trigger of 60", json::array({{"a", sixty, "e"}}), ""},
        {"a trigger of 61 ending in a space", json::array({{"a", sixty + " ", "e"}}),
         "Phrase Key '" + sixty + " ' exceeds the supported length limit."},
        {"a trigger of 61 ending in a non-ASCII letter",
         json::array({{"a", sixty + "\u00e9", "e"}}),
         "Phrase Key '" + sixty + "\u00e9' exceeds the supported length limit."},
        {"60 characters of two bytes each",
         json::array({{"a",
                       [] {
                           std::string t;
                           for (int i = 0; i < 60; ++i) {
                               // Sixty letters of two UTF-8 bytes make 120 bytes, yet the trigger
                               // is accepted: the limit of 60 counts characters, not bytes.
                               t += "\u00e9";
                           }
                           return t;
                       }(),
                       "e"}}),
         ""},
        {"an expansion of 4,001", json::array({{"a", "long", std::string(4001, 'x')}}),
         "Phrase Key 'long' exceeds the supported length limit."},
        {"a blank trigger", json::array({{"a", "ok", "e"}, {"b", std::string(70, ' '), "e"}}),
         "Phrase Key triggers and expansions cannot be empty."},
        {"a blank expansion", json::array({{"a", "sig", "\t\n"}}),
         "Phrase Key triggers and expansions cannot be empty."},
        {"unsupported variables", json::array({{"a", "sig", "{{date}} {{nope}} {{bad}}"}}),
         "Phrase Key 'sig' uses unsupported variable(s): nope, bad"},
        {"twins and untrimmed texts",
         json::array({snippet("same", " sig ", " Best "), snippet("same", " sig ", "x", false)}),
         ""},
        {"an empty list", json::array(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.error.empty()) {
            refused("update_snippets", {{"snippets", c.sent}}, c.error);
            continue;
        }
        // ok() does not clear events, so without this the check for a single event below would
        // also see those of earlier rows.
        events_.clear();
        EXPECT_EQ(ok("update_snippets", {{"snippets", c.sent}}), nullptr);
        const json kept = stored()["snippets"];
        ASSERT_EQ(kept.size(), c.sent.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const auto& sent = c.sent[i];
            // Array entries carry no enabled value and are expected to be stored as enabled;
            // object entries keep what they sent, so the second twin stays false.
            const json expected = sent.is_array()
                                      ? snippet(sent[0], sent[1], sent[2])
                                      : snippet(sent["id"], sent["trigger"], sent["expansion"],
                                                sent.value("enabled", true));
            ASSERT_EQ(kept[i], expected);
        }
        EXPECT_EQ(setting_events(), std::vector<json>{nullptr});
    }
    // Wrong shapes fail as argument errors, unlike the refusals above: first an array of two
    // texts, then an object without an expansion.
    argument_error("update_snippets", {{"snippets", json::array({{"only", "two"}})}});
    argument_error("update_snippets",
                   {{"snippets", json::array({{{"id", "a"}, {"trigger", "t"}}})}});
}

TEST_F(SnippetCommands, ImportAddsNewPhraseKeysAndExportListsThem) {
    ok("update_snippets", {{"snippets", json::array({{"a", "sig", "Best"}})}});
    // "SIG" differs from the stored "sig" only in case and counts as already present, so one of
    // the two pairs is added and the reply is 1.
    EXPECT_EQ(ok("import_snippets", {{"json", R"({"SIG": "dup", "addr": "1 Main St"})"}}), 1);
    const json exported = json::parse(std::string(ok("export_snippets")));
    ASSERT_EQ(exported.size(), 2u);
    EXPECT_EQ(exported[0], snippet("a", "sig", "Best"));
    // The import text gives no id for the new entry, so its trigger is compared rather than the
    // whole object.
    EXPECT_EQ(exported[1]["trigger"], "addr");
    EXPECT_EQ(stored()["snippets"], exported);

    const std::string before = file_text();
    const auto too_many = call("import_snippets", {{"json", many(1001).dump()}});
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error(), "Import limit is 1,000 phrase keys");
    EXPECT_EQ(file_text(), before);
    // The wording for unreadable JSON is not fixed here: a first call supplies the text, and
    // refused() checks that a second call repeats it without a write or an event.
    refused("import_snippets", {{"json", "{not json"}},
            call("import_snippets", {{"json", "{not json"}}).error());
    argument_error("import_snippets", json::object());
}

TEST_F(SnippetCommands, ImportsAtTheSameTimeAsOtherChangesLoseNeither) {
    const auto limit_before = settings::field::history_limit(settings_);
    std::thread imports([&] {
        for (int i = 0; i < 200; ++i) {
            // A single pair in braces becomes an object, here {"import-0":"x"}, with a fresh
            // trigger on each pass, so each import has to report 1.
            const auto json = nlohmann::json{{"import-" + std::to_string(i), "x"}}.dump();
            EXPECT_EQ(import_snippets(services_, json), 1u);
        }
    });
    std::thread counts([&] {
        for (int i = 0; i < 200; ++i) {
            // The increment works on the record handed to the callback; adding to a copy read
            // earlier could drop an import made in between.
            command_frame::settings_frame::update_settings(
                settings_, [](settings::AppSettings& s) { ++settings::field::history_limit(s); });
        }
    });
    imports.join();
    counts.join();
    const auto after = settings::read_copy(settings_);
    // Both sums have to be exact: one lost update on either side leaves a count below 200.
    EXPECT_EQ(settings::field::history_limit(*after), limit_before + 200);
    EXPECT_EQ(std::ranges::count_if(settings::field::snippets(*after),
                                    [](const auto& s) { return s.trigger.starts_with("import-"); }),
              200);
}

}  // namespace
}  // namespace wim_dax::commands::snippets
