/*
 * Sends dictionary entries, tone definitions and plain word lists through the router in the shapes
 * the commands accept, and reads them back from the settings file. Entries may come as objects or
 * as arrays in field order, and both are expected to be stored as full objects. Malformed lists go
 * through argument_error(), and a final look at the file shows that the earlier list survived
 * them.
 */
#include "commands/word_lists/word_list_commands.h"

#include "commands/setting_commands_fixture.h"

namespace wim_dax::commands::word_lists {
namespace {

using nlohmann::json;

class WordListCommands : public test::SettingCommandsTest {
protected:
    WordListCommands() { EXPECT_TRUE(register_word_list_commands(dispatcher_, services_)); }

    WordListServices services_{settings_, events_};
};

// The defaults are the values expected in the file when a sender leaves these fields out, so
// entry("wim", "Wim") matches a bare pair.
json entry(const char* spoken, const char* written, int priority = 0, bool case_sensitive = false,
           bool exact_only = false) {
    return {{"spoken", spoken},
            {"written", written},
            {"priority", priority},
            {"case_sensitive", case_sensitive},
            {"exact_only", exact_only}};
}

// json::array is spelled out because plain braces around a pair of texts would build an object,
// {"wim":"Wim"}, instead of a list holding one array. Unknown keys such as "extra" are dropped,
// and two entries may share the same spoken text.
TEST_F(WordListCommands, DictionaryEntriesAsObjectsOrArraysOfTwoToFive) {
    const struct {
        json sent;
        json kept;
    } cases[] = {
        {json::array({{{"spoken", "wim"}, {"written", "Wim"}}}),
         json::array({entry("wim", "Wim")})},
        {json::array({{"wim", "Wim"}}), json::array({entry("wim", "Wim")})},
        {json::array({{"a", "A", 3}, {"b", "B", 255, true}, {"c", "C", 0, false, true}}),
         json::array(
             {entry("a", "A", 3), entry("b", "B", 255, true), entry("c", "C", 0, false, true)})},
        {json::array({{{"spoken", "x"}, {"written", "X"}, {"extra", 1}}, {"x", "Y"}}),
         json::array({entry("x", "X"), entry("x", "Y")})},
        {json::array(), json::array()},
    };
    for (const auto& c : cases) {
        events_.clear();
        EXPECT_EQ(ok("update_personal_dictionary", {{"entries", c.sent}}), nullptr);
        EXPECT_EQ(stored()["personal_dictionary"], c.kept) << c.sent.dump();
        EXPECT_EQ(setting_events(), std::vector<json>{nullptr});
    }
    // Stores a known entry first, so the check after the loop can tell whether one of the bad
    // lists replaced it.
    ok("update_personal_dictionary", {{"entries", json::array({{"keep", "Keep"}})}});
    // Priority has to fit 0 to 255. The value 256 comes twice because the library holds an int
    // literal as a signed number and parsed digits as an unsigned one, and both must be turned
    // down. The arrays have one value too few or too many for the two to five allowed.
    for (const json& bad : {
             json::array({{{"spoken", "a"}, {"written", "A"}, {"priority", 256}}}),
             json::parse(R"([{"spoken": "a", "written": "A", "priority": 256}])"),
             json::array({{{"spoken", "a"}, {"written", "A"}, {"priority", -1}}}),
             json::array({{"only spoken"}}),
             json::array({{"a", "A", 1, false, false, "sixth"}}),
             json::array({{{"spoken", "a"}}}),
             json::array({{{"spoken", "a"}, {"written", 5}}}),
             json("not a list"),
         }) {
        argument_error("update_personal_dictionary", {{"entries", bad}});
    }
    EXPECT_EQ(stored()["personal_dictionary"], json::array({entry("keep", "Keep")}));
}

TEST_F(WordListCommands, ToneDefinitionsNeedAllThreeTexts) {
    const json tones =
        json::array({{{"id", "warm"}, {"label", "Warm"}, {"instruction", "Be warm."}},
                     {"dry", "Dry", "Be dry."}});
    ok("update_tone_definitions", {{"definitions", tones}});
    const json kept = json::array({{{"id", "warm"}, {"label", "Warm"}, {"instruction", "Be warm."}},
                                   {{"id", "dry"}, {"label", "Dry"}, {"instruction", "Be dry."}}});
    EXPECT_EQ(stored()["tone_definitions"], kept);
    // Tone definitions have no optional part: two texts are too few and four too many, in contrast
    // to dictionary entries.
    for (const json& bad : {json::array({{{"id", "x"}, {"label", "X"}}}), json::array({{"x", "X"}}),
                            json::array({{"x", "X", "i", "more"}})}) {
        argument_error("update_tone_definitions", {{"definitions", bad}});
    }
    EXPECT_EQ(stored()["tone_definitions"], kept);
}

TEST_F(WordListCommands, WordListsAreStoredAsSent) {
    // Spaces and repeats survive, so the three texts are stored as three.
    ok("update_custom_words", {{"words", {" Wim ", "Wim ", " Wim "}}});
    EXPECT_EQ(stored()["custom_words"], json({" Wim ", "Wim ", " Wim "}));
    // Null is an error for this list, whereas the filler words below accept it.
    argument_error("update_custom_words", {{"words", nullptr}});

    const struct {
        json arguments;
        json kept;
    } fillers[] = {
        {{{"words", json::array()}}, json::array()},
        {{{"words", nullptr}}, nullptr},
        {{{"words", {"um", "uh"}}}, {"um", "uh"}},
        {json::object(), nullptr},
    };
    // An empty list and null stay distinct in the file. The last row runs after ["um", "uh"] was
    // stored, so its null shows that a missing argument clears the list rather than leaving it.
    for (const auto& c : fillers) {
        ok("change_custom_filler_words_setting", c.arguments);
        EXPECT_EQ(stored()["custom_filler_words"], c.kept) << c.arguments.dump();
    }
}

}  // namespace
}  // namespace wim_dax::commands::word_lists
