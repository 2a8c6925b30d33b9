/*
 * Runs the write-rule commands against a file-backed settings store and checks the returned value
 * or error text, the stored rules, and the events and writes left behind. Rules seeded through
 * with_rules skip the conflict checks of upsert_write_rule, so a test can start from a conflicting
 * list. The browser-address test replaces the shell's main thread with MainLoop. The preview tests
 * run the real clean-up stages, with a fake HTTP server where a service has to answer.
 */
#include "text_rules/write_rule_commands.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "actions/llm_providers.h"
#include "actions/preview_text_stages.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/field/app_aware_tone_enabled.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/personal_dictionary.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "settings/field/post_process_selected_prompt_id.h"
#include "settings/field/write_rules.h"
#include "settings/field/write_rules_enabled_override.h"
#include "settings/field/write_rules_url_capture_enabled.h"
#include "settings_store_fixture.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"

namespace wim_dax::text_rules {
namespace {

using namespace std::chrono_literals;
using test::FileSettingsStore;

// Without bundle ids and patterns the result is an enabled Any-app rule, so two bare calls in one
// list conflict with each other when something is saved.
WriteRule rule(std::string id, std::string name, std::vector<std::string> bundle_ids = {},
               std::vector<std::string> patterns = {}, bool enabled = true) {
    WriteRule r{.id = std::move(id), .name = std::move(name), .enabled = enabled};
    r.matchers.bundle_ids = std::move(bundle_ids);
    r.matchers.url_patterns = std::move(patterns);
    return r;
}

settings::SettingsCopy with_rules(std::vector<WriteRule> rules) {
    settings::SettingsCopy settings;
    settings::field::write_rules(*settings) = std::move(rules);
    return settings;
}

std::vector<std::string> ids(const std::vector<WriteRule>& rules) {
    std::vector<std::string> out;
    for (const auto& r : rules) {
        out.push_back(r.id);
    }
    return out;
}

// An id already stored is replaced at its index and a new id goes to the end. The old version of
// "a" is not held against the new one, although both target "x".
TEST(WriteRuleCommands, UpsertReplacesInPlaceOrAppends) {
    FileSettingsStore store(with_rules({rule("a", "A", {"x"}), rule("b", "B", {"y"})}));
    WriteRule changed = rule("a", "A2", {"x"});
    changed.priority = 7;
    ASSERT_EQ(upsert_write_rule(store, changed), changed);
    ASSERT_TRUE(upsert_write_rule(store, rule("c", "C", {"z"})));
    const auto stored = *list_write_rules(store);
    EXPECT_EQ(ids(stored), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(stored[0], changed);
    EXPECT_EQ(store.events().count("settings-changed"), 2u);
    const WriteRulesStatus status = write_rules_status(store);
    EXPECT_EQ(status.rules, stored);
    EXPECT_TRUE(status.enabled);
    EXPECT_TRUE(status.url_capture_enabled);
}

// The checks look at the list as it would be after the save, and the later rule of a clashing pair
// is named first. With First at index 0 and Late at 1, saving First onto Late's app reports "Late"
// and "First", although First is the one being saved.
TEST(WriteRuleCommands, TableOfSaveConflicts) {
    struct Case {
        const char* name;
        std::vector<WriteRule> stored;
        WriteRule saved;
        std::string error;  // empty: saved
    };
    // Patterns are compared without scheme, letter case or trailing slashes, identifiers without
    // case or outer spaces; names are quoted with their spaces. A rule with patterns counts as a
    // URL rule, so it may share a browser's id with an app rule. Blank entries clash with nothing,
    // yet a list of them does not make an Any-app rule, or the last row would be refused.
    const std::vector<Case> cases = {
        {"blank name", {}, rule("n", " \t"), "Profile name is required."},
        {"URL patterns equal once normalised",
         {rule("old", "Docs", {}, {"https://Docs.Example.com//"})},
         rule("new", "Wiki", {}, {"http://docs.example.com"}),
         "\"Wiki\" and \"Docs\" both target URL pattern \"docs.example.com\". Each URL pattern can "
         "only belong to one Write profile."},
        {"bundle ids equal but for case and spaces",
         {rule("old", " Mail ", {"com.example.mail"})},
         rule("new", "Post", {" COM.Example.Mail "}),
         "\"Post\" and \" Mail \" both target the same app. Each app can only have one default "
         "Write profile."},
        {"two Any-app rules",
         {rule("old", "Everywhere")},
         rule("new", "Anywhere"),
         "\"Anywhere\" conflicts with \"Everywhere\". Only one enabled Any app profile is "
         "allowed."},
        {"two stored Any-app rules block an unrelated save",
         {rule("one", "One"), rule("two", "Two")},
         rule("new", "Mail", {"com.example.mail"}),
         "\"Two\" conflicts with \"One\". Only one enabled Any app profile is allowed."},
        {"an earlier rule saved again is named second",
         {rule("old", "First", {"a"}), rule("mid", "Mid")},
         rule("old", "First", {"b", "c"}),
         ""},
        {"replacement in place keeps the stored order for the message",
         {rule("old", "First", {"a"}), rule("late", "Late", {"b"})},
         rule("old", "First", {"b"}),
         "\"Late\" and \"First\" both target the same app. Each app can only have one default "
         "Write "
         "profile."},
        {"disabled Any-app rule never conflicts",
         {rule("off", "Off", {}, {}, false)},
         rule("new", "On"),
         ""},
        {"disabled rules are exempt",
         {rule("off", "Off", {"m"}, {}, false)},
         rule("new", "On", {"m"}),
         ""},
        {"URL rule for a browser and that browser's app rule",
         {rule("web", "Web", {"browser"}, {"a.com"})},
         rule("app", "App", {"browser"}),
         ""},
        {"one rule listing an identifier twice", {}, rule("twice", "Twice", {"m", "M "}), ""},
        {"one rule listing a pattern twice",
         {},
         rule("twice", "Twice", {}, {"a.com", "A.com/"}),
         ""},
        {"blank patterns and identifiers are ignored",
         {rule("old", "Old", {" "}, {" ", "/"})},
         rule("new", "New", {""}, {"///"}),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileSettingsStore store(with_rules(c.stored));
        const std::string before = store.file_text();
        const auto saved = upsert_write_rule(store, c.saved);
        if (c.error.empty()) {
            ASSERT_TRUE(saved) << saved.error();
            EXPECT_EQ(store.stores(), 1u);
            continue;
        }
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), c.error);
        // A refused save must leave no trace: neither a write nor a changed byte in the file.
        EXPECT_EQ(store.stores(), 0u);
        EXPECT_EQ(store.file_text(), before);
    }
}

// Deleting removes both copies of "a", not just the first. An unknown id is no error: the
// unchanged list is stored again and announced, which brings the event count to 2.
TEST(WriteRuleCommands, DeleteStoresAlsoWhenNothingMatches) {
    FileSettingsStore store(
        with_rules({rule("a", "A"), rule("b", "B", {"x"}), rule("a", "A again", {"y"})}));
    ASSERT_TRUE(delete_write_rule(store, "a"));
    EXPECT_EQ(ids(*list_write_rules(store)), (std::vector<std::string>{"b"}));
    ASSERT_TRUE(delete_write_rule(store, "unknown"));
    EXPECT_EQ(ids(*list_write_rules(store)), (std::vector<std::string>{"b"}));
    EXPECT_EQ(store.events().count("settings-changed"), 2u);
}

// With all three ids listed the priorities become 30, 20, 10; a single listed id gets 10. The
// rules are then sorted by falling priority, and equal ones keep their stored order, so {"b"} over
// three zeros gives b, a, c. Rules not listed keep their priority: with an empty list, 1, 5, 3 is
// merely re-sorted to 5, 3, 1.
TEST(WriteRuleCommands, ReorderAssignsPrioritiesAndSorts) {
    struct Case {
        const char* name;
        std::vector<int> priorities;  // of the stored rules a, b, c
        std::vector<std::string> ordered;
        std::vector<std::string> order;
        std::vector<int> result;  // priorities in the new order
    };
    // Naming "a" twice in a, b, a first gives it 30, then b 20, then "a" 10 over its earlier
    // value, which is why b ends up ahead.
    const std::vector<Case> cases = {
        {"all three", {0, 0, 0}, {"c", "a", "b"}, {"c", "a", "b"}, {30, 20, 10}},
        {"one over three zeros", {0, 0, 0}, {"b"}, {"b", "a", "c"}, {10, 0, 0}},
        {"empty list re-sorts", {1, 5, 3}, {}, {"b", "c", "a"}, {5, 3, 1}},
        {"unknown ids still count", {0, 0, 0}, {"x", "a"}, {"a", "b", "c"}, {20, 0, 0}},
        {"a rule named twice keeps the later value",
         {0, 0, 0},
         {"a", "b", "a"},
         {"b", "a", "c"},
         {20, 10, 0}},
        {"negative priorities", {-5, 0, 0}, {}, {"b", "c", "a"}, {0, 0, -5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WriteRule> rules = {rule("a", "A"), rule("b", "B", {"x"}),
                                        rule("c", "C", {"y"})};
        for (std::size_t i = 0; i < rules.size(); ++i) {
            rules[i].priority = c.priorities[i];
        }
        FileSettingsStore store(with_rules(rules));
        ASSERT_TRUE(reorder_write_rules(store, c.ordered));
        const auto stored = *list_write_rules(store);
        EXPECT_EQ(ids(stored), c.order);
        std::vector<int> priorities;
        for (const auto& r : stored) {
            priorities.push_back(r.priority);
        }
        EXPECT_EQ(priorities, c.result);
        EXPECT_EQ(store.events().count("settings-changed"), 1u);
    }
}

// Trying out a match must work while the feature is switched off, so the override is false and a
// rule is still expected. Nothing is written, as the store count at the end shows.
TEST(WriteRuleCommands, TestResolveIgnoresTheFeatureFlagAndBlankBundleIds) {
    auto settings = with_rules({rule("app", "App", {"com.example.mail"}), rule("any", "Any")});
    settings::field::write_rules_enabled_override(*settings) = false;
    FileSettingsStore store(settings);
    auto resolved = test_resolve_write_rule(store, "com.example.mail", std::nullopt, std::nullopt);
    ASSERT_TRUE(resolved && *resolved);
    EXPECT_EQ((*resolved)->rule_id, "app");
    // With a bundle id given, a missing app name is reported as an empty string. With a blank id
    // the name is dropped as well, so "Mail" comes back unset below.
    EXPECT_EQ((*resolved)->matched_app_name, "");
    resolved = test_resolve_write_rule(store, "  ", "Mail", "https://x.org");
    ASSERT_TRUE(resolved && *resolved);
    EXPECT_EQ((*resolved)->rule_id, "any");
    EXPECT_EQ((*resolved)->matched_bundle_id, std::nullopt);
    EXPECT_EQ((*resolved)->matched_app_name, std::nullopt);
    EXPECT_EQ((*resolved)->matched_url, "https://x.org");
    EXPECT_EQ(store.stores(), 0u);
}

// The browser is asked when capture is on and a rule with URL patterns names the app. In the other
// cases the result is empty and the callback is not reached, which asked makes visible.
TEST(WriteRuleCommands, FrontmostUrlOnlyWhenCaptureIsOnAndARuleWantsIt) {
    auto settings = with_rules({rule("web", "Web", {"com.example.Browser"}, {"a.com"})});
    FileSettingsStore store(settings);
    std::vector<std::string> asked;
    const FrontmostBrowserUrl browser = [&](const std::string& bundle_id) {
        asked.push_back(bundle_id);
        return std::optional<std::string>("https://a.com/page");
    };
    // The id is trimmed before the browser gets it, and in lower case it still matches the rule's
    // "com.example.Browser".
    EXPECT_EQ(*get_frontmost_url_for_write_rules(store, browser, " com.example.browser "),
              "https://a.com/page");
    EXPECT_EQ(*get_frontmost_url_for_write_rules(store, browser, " "), std::nullopt);
    EXPECT_EQ(*get_frontmost_url_for_write_rules(store, browser, std::nullopt), std::nullopt);
    EXPECT_EQ(*get_frontmost_url_for_write_rules(store, browser, "com.example.Other"),
              std::nullopt);
    // Of the four calls so far, one reached the browser: the blank, absent and unlisted ids
    // stopped earlier.
    EXPECT_EQ(asked, (std::vector<std::string>{"com.example.browser"}));

    ASSERT_TRUE(change_write_rules_url_capture_enabled_setting(store, false));
    EXPECT_FALSE(settings::field::write_rules_url_capture_enabled(*read_copy(store)));
    EXPECT_EQ(store.events().count("settings-changed"), 1u);
    // This id belongs to the rule, so the switch alone stops the request and asked stays at one
    // entry.
    EXPECT_EQ(*get_frontmost_url_for_write_rules(store, browser, "com.example.Browser"),
              std::nullopt);
    EXPECT_EQ(asked.size(), 1u);
}

// A stand-in for the shell's main loop: runs posted tasks in order on a thread of its own.
class MainLoop {
public:
    MainLoop() : thread_([this] { run(); }) {}
    // The flag is set under the lock, so run() cannot miss it between testing its condition and
    // going to sleep. Tasks still queued are run before join() returns, so whatever they refer to
    // has to be alive until then.
    ~MainLoop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    bool post(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_all();
        return true;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
            // Waking with nothing queued can only mean stopping. Testing the queue rather than the
            // flag makes the loop finish the tasks that are left before it ends.
            if (tasks_.empty()) {
                return;
            }
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            // The task runs unlocked, so that it or another thread can post meanwhile without a
            // deadlock. It was moved out of the deque first, since the deque may change during the
            // run.
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    // Has to stay the last member: its constructor starts run(), which uses the members above at
    // once.
    std::thread thread_;
};

TEST(WriteRuleCommands, BrowserAddressIsAskedOnTheMainThreadForAtMostHalfASecond) {
    MainLoop loop;
    const MainThreadPoster post = [&](std::function<void()> task) {
        return loop.post(std::move(task));
    };
    std::thread::id asked_on;
    const BrowserAddressProbe quick = [&](const std::string& bundle_id,
                                          const BrowserUrlSender& sender) {
        // Written on the loop's thread and read on the test's. The write comes before set_value,
        // and the caller returns with that value, so the read below is ordered after it.
        asked_on = std::this_thread::get_id();
        sender->set_value("https://" + bundle_id);
    };
    EXPECT_EQ(frontmost_browser_url(post, quick, " browser "), "https://browser");
    EXPECT_NE(asked_on, std::this_thread::get_id());
    EXPECT_EQ(frontmost_browser_url(post, quick, "  "), std::nullopt);

    // The slow answer comes only after the caller has given up, or after a minute.
    std::promise<void> given_up;
    const std::shared_future<void> gave_up = given_up.get_future().share();
    // The shared future is captured by value, so the probe keeps its own handle while it waits on
    // the loop's thread. Its late set_value needs a sender that is still alive after the caller
    // has left.
    const BrowserAddressProbe slow = [gave_up](const std::string&, const BrowserUrlSender& sender) {
        gave_up.wait_for(60s);
        sender->set_value("late");
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(frontmost_browser_url(post, slow, "browser"), std::nullopt);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Lets the slow probe finish. Without this, the loop's destructor would sit in join() until
    // the probe's 60 seconds were over.
    given_up.set_value();
    EXPECT_GE(waited, 450ms);
    EXPECT_LT(waited, 5s) << "a hang guard, ten times the half second";

    wim_dax::test::LogCapture logs;
    // Returning false means the task will not run, so no answer can come; the caller has to log
    // that and give up.
    const MainThreadPoster refused = [](std::function<void()>) { return false; };
    EXPECT_EQ(frontmost_browser_url(refused, quick, "browser"), std::nullopt);
    EXPECT_TRUE(logs.contains("Failed to ask the main thread for the browser address"));
    EXPECT_EQ(no_browser_address("com.example.Browser"), std::nullopt);
}

// The dictation's own stages over the real provider client.
struct DictationStages {
    // Members are built in this order, and stages needs the other three, so it has to stay last.
    // Secrets can still be added afterwards: the refinement test stores its key once stages exists
    // and finds it in the request.
    actions::ProviderLlmClient llm;
    actions::BridgePlatformLanguageModel platform;
    secrets::MemorySecretStore secrets;
    actions::BasicPreviewTextStages stages{{llm, platform, secrets, nullptr}};
};

// The keys of a JSON object, in order.
std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
    // ordered_json walks keys in the order they were inserted, where nlohmann::json would sort
    // them, so comparing the result checks field order too.
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// Both calls name a rule that does not exist. The blank text still gets the text error, which
// proves the order of the checks.
TEST(WriteRuleCommands, PreviewChecksTheTextFirstThenTheRule) {
    FileSettingsStore store(with_rules({rule("a", "A")}));
    DictationStages dictation;
    auto& stages = dictation.stages;
    EXPECT_EQ(preview_write_rule_text(store, stages, "missing", " \n ").error(),
              "Sample text is required.");
    EXPECT_EQ(preview_write_rule_text(store, stages, "missing", "hello").error(),
              "Dictation Mode was not found.");
}

// A rule is previewed by id even when disabled. Its bundle ids are blank, so the context falls
// back to "wimdax.preview-mode" with the rule's name as app name. At Raw the text is not refined:
// mode is Literal, context_impact stays unset and "um" is kept.
TEST(WriteRuleCommands, PreviewAtRawCleanupGoesThroughTheSanitiser) {
    WriteRule raw = rule("raw", "Raw notes", {" ", ""}, {"Notes.Example.com/x"}, false);
    raw.overrides.cleanup_level = settings::PostProcessCleanupLevel::Raw;
    raw.overrides.tone_id = "casual";
    auto settings = with_rules({raw});
    settings::field::personal_dictionary(*settings) = {{.spoken = "wim dax", .written = "Wim Dax"}};
    FileSettingsStore store(settings);
    const std::string before = store.file_text();
    DictationStages dictation;
    auto& stages = dictation.stages;

    const auto result = preview_write_rule_text(store, stages, "raw", "  ask wim dax,  um now ");
    ASSERT_TRUE(result) << result.error();
    // Only the ends are trimmed at this point. The double space and the dictionary word change in
    // normalized_text, which final_text repeats.
    EXPECT_EQ(result->raw_text, "ask wim dax,  um now");
    EXPECT_EQ(result->normalized_text, "ask Wim Dax, um now");
    EXPECT_EQ(result->final_text, "ask Wim Dax, um now");
    EXPECT_EQ(result->dictionary_hits, (std::vector<std::string>{"Wim Dax"}));
    EXPECT_EQ(result->context_impact, std::nullopt);
    EXPECT_EQ(result->mode, settings::PostProcessMode::Literal);
    EXPECT_EQ(result->cleanup_level, settings::PostProcessCleanupLevel::Raw);
    EXPECT_EQ(result->active_app_context, (ActiveAppContext{"wimdax.preview-mode", "Raw notes"}));
    EXPECT_EQ(result->applied_tone_id, "casual");
    EXPECT_FALSE(result->edits.removed_false_starts);

    const auto json = post_process_result_json(*result);
    EXPECT_EQ(keys_of(json),
              (std::vector<std::string>{"raw_text", "normalized_text", "final_text",
                                        "dictionary_hits", "context_impact", "edits", "mode",
                                        "cleanup_level", "active_app_context", "applied_tone_id"}));
    EXPECT_EQ(keys_of(json["edits"]),
              (std::vector<std::string>{"removed_false_starts", "removed_fillers", "added_bullets",
                                        "added_paragraphs"}));
    EXPECT_EQ(json["mode"], "literal");
    EXPECT_EQ(json["cleanup_level"], "raw");
    EXPECT_TRUE(json["context_impact"].is_null());

    // Previewing must not touch the user's state: no event, and the file stays as it was.
    EXPECT_TRUE(store.events().events().empty());
    EXPECT_EQ(store.file_text(), before);
}

TEST(WriteRuleCommands, PreviewRefinesThroughAnOpenAiCompatibleService) {
    wim_dax::test::FakeHttpServer server;
    // The reply opens with a zero-width space and ends in a newline; final_text has neither, so
    // the answer is tidied before use.
    server.on(
        "POST", "/v1/chat/completions",
        wim_dax::test::ScriptedResponse{
            .body =
                R"({"choices":[{"message":{"role":"assistant","content":"\u200bPlease email Wim Dax today.\n"}}]})"});
    // The blank first id is skipped and "com.example.Mail" becomes the context's bundle id. The
    // other rule targets the same app, but a preview picks by rule id, so it does not interfere.
    WriteRule mail = rule("mail", "Mail", {"", "com.example.Mail"});
    mail.overrides.cleanup_level = settings::PostProcessCleanupLevel::Medium;
    mail.overrides.tone_id = "professional";
    auto settings = with_rules({rule("other", "Other", {"com.example.Mail"}), mail});
    for (auto& provider : settings::field::post_process_providers(*settings)) {
        if (provider.id == "custom") {
            // The trailing slash must not be doubled: the fake server's answer is registered for
            // /v1/chat/completions.
            provider.base_url = server.base_url() + "/v1/";
        }
    }
    settings::field::post_process_provider_id(*settings) = "custom";
    settings::field::post_process_models(*settings)["custom"] = "tiny-model";
    settings::field::post_process_selected_prompt_id(*settings) =
        "default_improve_transcriptions_v2";
    settings::field::personal_dictionary(*settings) = {{.spoken = "wim dax", .written = "Wim Dax"}};
    // With app-aware tone off, the rule's own tone still has to reach the prompt and
    // applied_tone_id. Local privacy mode is on as well and must let the test server through.
    settings::field::app_aware_tone_enabled(*settings) = false;
    settings::field::local_privacy_mode(*settings) = true;
    FileSettingsStore store(settings);
    const std::string before = store.file_text();
    DictationStages dictation;
    ASSERT_TRUE(
        dictation.secrets.set("post_process_provider:custom", "key-for-custom").has_value());
    auto& stages = dictation.stages;

    const auto result =
        preview_write_rule_text(store, stages, "mail", " um please email wim dax today ");
    ASSERT_TRUE(result) << result.error();
    // Here the dictionary has already been applied to raw_text, unlike at Raw cleanup, while "um"
    // goes to the service untouched.
    EXPECT_EQ(result->raw_text, "um please email Wim Dax today");
    EXPECT_EQ(result->normalized_text, "um please email Wim Dax today");
    EXPECT_EQ(result->final_text, "Please email Wim Dax today.");
    EXPECT_EQ(result->dictionary_hits, (std::vector<std::string>{"Wim Dax"}));
    EXPECT_EQ(result->context_impact, ContextImpactMetadata{});
    EXPECT_EQ(result->mode, settings::PostProcessMode::Intent);
    EXPECT_EQ(result->cleanup_level, settings::PostProcessCleanupLevel::Medium);
    EXPECT_EQ(result->active_app_context, (ActiveAppContext{"com.example.Mail", "Mail"}));
    EXPECT_EQ(result->applied_tone_id, "professional");

    const auto requests = server.requests("POST", "/v1/chat/completions");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("authorization"), "Bearer key-for-custom");
    const auto body = nlohmann::json::parse(requests[0].body);
    EXPECT_EQ(body["model"], "tiny-model");
    const std::string user = body["messages"][1]["content"];
    EXPECT_TRUE(user.ends_with("\n\nTranscript:\num please email Wim Dax today")) << user;
    const std::string system = body["messages"][0]["content"];
    EXPECT_NE(system.find("polished, professional tone"), std::string::npos) << system;
    EXPECT_NE(system.find("Additional custom instructions:\nOptional extra instructions"),
              std::string::npos);

    EXPECT_EQ(keys_of(post_process_result_json(*result)["context_impact"]),
              (std::vector<std::string>{"dictionary_context_hits", "snippet_context_hits",
                                        "context_changed_output", "context_sent_externally"}));
    EXPECT_TRUE(store.events().events().empty());
    EXPECT_EQ(store.file_text(), before);
}

// A failing service must not lose the user's text: the preview still succeeds and returns it
// unrefined, "um" included. One request and one error line show that the 500 is not retried.
TEST(WriteRuleCommands, PreviewFallsBackWhenTheServiceFails) {
    wim_dax::test::FakeHttpServer server;
    server.on("POST", "/v1/chat/completions",
              wim_dax::test::ScriptedResponse{.status = 500, .body = R"({"error":"down"})"});
    auto settings = with_rules({rule("r", "R")});
    settings::field::post_process_providers(*settings).push_back(
        {.id = "local", .label = "Local", .base_url = server.base_url() + "/v1"});
    settings::field::post_process_provider_id(*settings) = "local";
    settings::field::post_process_models(*settings)["local"] = "m";
    settings::field::post_process_selected_prompt_id(*settings) =
        "default_improve_transcriptions_v2";
    FileSettingsStore store(settings);
    DictationStages dictation;
    auto& stages = dictation.stages;
    wim_dax::test::LogCapture logs;
    const auto result = preview_write_rule_text(store, stages, "r", "um hello there my friend");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->final_text, "um hello there my friend");
    EXPECT_EQ(result->active_app_context, (ActiveAppContext{"wimdax.preview-mode", "R"}));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(logs.count(log::Level::Error, "LLM post-processing failed for provider 'local'"), 1u);
}

// The provider is selected and has a model, so privacy mode is what keeps it out. The log line
// shows the block, and the text comes back as it went in.
TEST(WriteRuleCommands, PreviewKeepsRemoteServicesOutInLocalPrivacyMode) {
    auto settings = with_rules({rule("r", "R")});
    settings::field::post_process_provider_id(*settings) = "openai";
    settings::field::post_process_models(*settings)["openai"] = "gpt";
    settings::field::post_process_selected_prompt_id(*settings) =
        "default_improve_transcriptions_v2";
    settings::field::local_privacy_mode(*settings) = true;
    FileSettingsStore store(settings);
    DictationStages dictation;
    auto& stages = dictation.stages;
    wim_dax::test::LogCapture logs;
    const auto result = preview_write_rule_text(store, stages, "r", "um hello there my friend");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->final_text, "um hello there my friend");
    EXPECT_TRUE(logs.contains("Local privacy mode blocked non-local provider 'openai'"));
}

// zh-Hans selects the script, and the conversion also runs at Raw cleanup. It works on words, not
// single characters: 資訊 becomes 信息, where character by character it would be 资讯. raw_text keeps
// the traditional input.
TEST(WriteRuleCommands, PreviewConvertsChineseScript) {
    WriteRule simplified = rule("zh", "Chinese");
    simplified.overrides.stt_language = "zh-Hans";
    simplified.overrides.cleanup_level = settings::PostProcessCleanupLevel::Raw;
    FileSettingsStore store(with_rules({simplified}));
    DictationStages dictation;
    auto& stages = dictation.stages;
    const auto result = preview_write_rule_text(store, stages, "zh", "漢語資訊");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->raw_text, "漢語資訊");
    EXPECT_EQ(result->final_text, "汉语信息");
}

}  // namespace
}  // namespace wim_dax::text_rules
