/*
 * Calls the add, update, select and delete commands for post-processing prompts by name and
 * compares their answers with the settings stored afterwards. A test seeds the list and the
 * selection through keep_prompts, sends JSON arguments, then reads the outcome back through stored
 * and stored_ids. Seeding replaces both fields together, so one seed leaves nothing of the one
 * before it.
 */
#include "commands/prompts/prompt_commands.h"

#include <algorithm>

#include "commands/setting_commands_fixture.h"
#include "settings/field/post_process_prompts.h"
#include "settings/field/post_process_selected_prompt_id.h"

namespace wim_dax::commands::prompts {
namespace {

using nlohmann::json;
using settings::LLMPrompt;

class PromptCommands : public test::SettingCommandsTest {
protected:
    // EXPECT and not ASSERT, since the ASSERT macros return early and do not compile in a
    // constructor.
    PromptCommands() { EXPECT_TRUE(register_prompt_commands(dispatcher_, services_)); }

    void keep_prompts(std::vector<LLMPrompt> prompts, std::optional<std::string> selected) {
        change([&](settings::AppSettings& s) {
            settings::field::post_process_prompts(s) = prompts;
            settings::field::post_process_selected_prompt_id(s) = selected;
        });
    }

    std::vector<std::string> stored_ids() {
        std::vector<std::string> ids;
        const json prompts = stored()["post_process_prompts"];
        for (const auto& prompt : prompts) {
            ids.push_back(prompt.at("id"));
        }
        return ids;
    }

    PromptServices services_{settings_, events_, {}};
    const LLMPrompt a_{"a", "A", "first"}, b_{"b", "B", "second"}, c_{"c", "C", "third"};
};

TEST_F(PromptCommands, AddedPromptsGetATimeIdAndGoLast) {
    keep_prompts({a_}, "a");
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const auto added = ok("add_post_process_prompt", {{"name", ""}, {"prompt", ""}});
    const std::string id = added.at("id");
    // substr throws when its start lies past the end, so the start is clamped: an id shorter than
    // the 7 characters of "prompt_" gives no digits and fails the check below. Millisecond times
    // have 13 digits from 2001 until 2286.
    const std::string digits = id.substr(std::min<std::size_t>(id.size(), 7));
    EXPECT_TRUE(id.starts_with("prompt_") && digits.size() == 13 &&
                std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        << id;
    EXPECT_GE(std::stoll(id.substr(7)), before);
    // Comparing the dumped text makes key order count. The expected json writes its keys sorted,
    // and id, name, prompt is already in that order.
    EXPECT_EQ(added.dump(), json({{"id", id}, {"name", ""}, {"prompt", ""}}).dump())
        << "the record's keys in order";
    EXPECT_EQ(stored_ids(), (std::vector<std::string>{"a", id}));
    EXPECT_EQ(stored()["post_process_selected_prompt_id"], "a") << "the selection stays";
    EXPECT_EQ(setting_events(), std::vector<json>{nullptr});
    // Empty strings were accepted above, but a missing field is an argument error.
    argument_error("add_post_process_prompt", {{"name", "only a name"}});
}

TEST_F(PromptCommands, UpdateKeepsThePlaceAndSelectionNeedsAKnownId) {
    keep_prompts({a_, b_, c_}, "a");
    ok("update_post_process_prompt", {{"id", "b"}, {"name", " New "}, {"prompt", ""}});
    EXPECT_EQ(stored_ids(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(stored()["post_process_prompts"][1],
              (json{{"id", "b"}, {"name", " New "}, {"prompt", ""}}));
    // Ids match by exact case, so "B" does not find "b".
    refused("update_post_process_prompt", {{"id", "B"}, {"name", "x"}, {"prompt", "y"}},
            "Prompt with id 'B' not found");

    ok("set_post_process_selected_prompt", {{"id", "c"}});
    EXPECT_EQ(stored()["post_process_selected_prompt_id"], "c");
    refused("set_post_process_selected_prompt", {{"id", "nope"}},
            "Prompt with id 'nope' not found");
    EXPECT_EQ(stored()["post_process_selected_prompt_id"], "c");
}

TEST_F(PromptCommands, DeleteRulesAndReselection) {
    // Deleting the selected prompt selects the first one left: b out of a, b, c gives a. Another
    // selection, or none, stays as it was. Duplicate ids go together, so deleting b from a, b, b
    // leaves a. The last-prompt refusal comes before the id lookup, which is why "missing" in a
    // list of one gets that message and not "not found".
    const struct {
        std::vector<LLMPrompt> prompts;
        std::optional<std::string> selected;
        std::string deleted;
        std::string error;  // empty: deleted
        std::vector<std::string> left;
        json selected_after;
    } cases[] = {
        {{a_, b_, c_}, "b", "b", "", {"a", "c"}, "a"},
        {{a_, b_, c_}, "c", "a", "", {"b", "c"}, "c"},
        {{a_, b_}, std::nullopt, "a", "", {"b"}, nullptr},
        {{a_, b_, b_}, "b", "b", "", {"a"}, "a"},
        {{a_, b_}, "a", "x", "Prompt with id 'x' not found", {}, nullptr},
        {{a_}, "a", "a", "Cannot delete the last prompt", {}, nullptr},
        {{a_}, "a", "missing", "Cannot delete the last prompt", {}, nullptr},
        {{}, std::nullopt, "a", "Cannot delete the last prompt", {}, nullptr},
    };
    for (const auto& c : cases) {
        keep_prompts(c.prompts, c.selected);
        if (!c.error.empty()) {
            refused("delete_post_process_prompt", {{"id", c.deleted}}, c.error);
            continue;
        }
        EXPECT_EQ(ok("delete_post_process_prompt", {{"id", c.deleted}}), nullptr);
        EXPECT_EQ(stored_ids(), c.left) << c.deleted;
        EXPECT_EQ(stored()["post_process_selected_prompt_id"], c.selected_after) << c.deleted;
    }
    argument_error("delete_post_process_prompt", {{"id", 7}});
}

}  // namespace
}  // namespace wim_dax::commands::prompts
