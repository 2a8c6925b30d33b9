/*
 * Tests SettingsService against a real file in a temporary home, with an in-memory secret store
 * and a recorder for its events. A test typically prepares the store file, builds a service, and
 * lets the first read load and normalise the record; later reads come from the cache. Changes go
 * through write_settings, and the file is then parsed again to compare it with the record in
 * effect. Building a second service on the same file stands for the next run of the program. Much
 * of the suite covers failure: locked keyrings, unreadable or oversized files, and disks that
 * refuse a write.
 */
#include "settings/settings_service.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/secrets/secrets.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/field/app_theme.h"
#include "settings/field/bindings.h"
#include "settings/field/history_limit.h"
#include "settings/field/http_api_port.h"
#include "settings/field/http_api_token.h"
#include "settings/field/paste_delay_ms.h"
#include "settings/field/paste_method.h"
#include "settings/field/post_process_api_key_status.h"
#include "settings/field/post_process_api_keys.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_copy.h"
#include "settings/settings_reader.h"
#include "settings/settings_writer.h"
#include "support/event_recorder.h"
#include "support/eventually.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::settings {
namespace {

using namespace std::chrono_literals;

using test::read_file;

// Holds what the services of one test share. The services get plain pointers to token_ and
// events_, so they must be gone before the fixture is; as locals or temporaries of the test body
// they are. Several services in one test see the same file and the same keyring.
class SettingsServiceTest : public ::testing::Test {
protected:
    std::filesystem::path store_path() const { return home_.data_dir() / "settings_store.json"; }

    // Each call builds a new service with an empty cache on the same path. The short autosave
    // delays keep the tests quick; cases that need a size bound or retry delays pass their own
    // options.
    std::unique_ptr<SettingsService> service(kv_store::StoreOptions store = {
                                                 .autosave_delay = 1ms,
                                                 .max_autosave_delay = 1ms}) {
        return std::make_unique<SettingsService>(SettingsServiceOptions{
            .store_path =
                [this] { return std::expected<std::filesystem::path, std::string>(store_path()); },
            .secrets = keyring_,
            .loopback_token = &token_,
            .events = &events_,
            .store_options = store,
        });
    }

    // The stored record as the file holds it.
    nlohmann::json stored() const {
        // Reads the disk and not the cache, so a test calls this once the write it looks for has
        // finished, usually after flush().
        return nlohmann::json::parse(read_file(store_path()))["settings"];
    }

    void write_store(const nlohmann::json& settings) const {
        // The extra "other" member plays the part of data that isn't the service's own, so tests
        // can check that it survives a save. The temporary stream closes at the end of the
        // statement, so the file is complete before a service opens it.
        std::ofstream(store_path()) << nlohmann::json{{"settings", settings}, {"other", 1}}.dump();
    }

    nlohmann::json legacy_record() const {
        auto value = settings_to_json_value(default_settings()).value();
        // One key has spaces around it and one is empty, which shows both rules of the move: "
        // sk-openai " is stored as "sk-openai", and the empty groq key is not stored at all.
        value["post_process_api_keys"] = {{"openai", "  sk-openai "}, {"groq", ""}};
        value["post_process_provider_id"] = "openai";
        return value;
    }

    test::TempHome home_;
    std::shared_ptr<secrets::MemorySecretStore> keyring_ =
        std::make_shared<secrets::MemorySecretStore>();
    // Built from *keyring_, so keyring_ has to stay declared above it: members are initialised in
    // the order of their declaration.
    core::LoopbackToken token_{*keyring_};
    test::EventRecorder events_;
};

TEST_F(SettingsServiceTest, FirstUseStoresTheNormalisedDefaultsAndAnnouncesThem) {
    auto settings = service();
    // The folder holds no store file yet, so this read creates the record, and the flush puts it
    // on disk before stored() parses it.
    const AppSettings loaded = settings->get_settings();
    settings->flush();

    // A name in front of :: is looked up among namespaces and types only, so settings::field still
    // means the namespace although a local variable is called settings.
    EXPECT_EQ(settings::field::selected_tts_provider_id(loaded), "system_builtin");
    ASSERT_EQ(settings::field::tts_voice_presets(loaded).size(), 1u);
    EXPECT_EQ(settings::field::tts_voice_presets(loaded)[0].id, "tts-preset-default");
    EXPECT_EQ(settings::field::tts_active_preset_id(loaded), "tts-preset-default");
    EXPECT_EQ(deserialize_app_settings(stored()).value(), loaded);
    // One event with a null payload: it says that something changed, and listeners have to read
    // the record themselves.
    EXPECT_EQ(events_.payloads("settings-changed"), std::vector<nlohmann::json>{nullptr});
    EXPECT_EQ(settings->get_settings(), loaded) << "later reads come from the cache";
    EXPECT_EQ(events_.count("settings-changed"), 1u);
}

TEST_F(SettingsServiceTest, PlaintextKeysMoveToTheSecretStoreAndLeaveTheFile) {
    write_store(legacy_record());
    const AppSettings loaded = service()->get_settings();
    EXPECT_EQ(keyring_->get("post_process_provider:openai").value(), "sk-openai");
    // An empty optional inside a successful result: the lookup worked and found nothing, which is
    // different from a failing store.
    EXPECT_EQ(keyring_->get("post_process_provider:groq").value(), std::nullopt);
    EXPECT_TRUE(settings::field::post_process_api_keys(loaded).empty());
    EXPECT_TRUE(settings::field::post_process_api_key_status(loaded).at("openai"));
    EXPECT_EQ(settings::field::post_process_provider_id(loaded), "openai")
        << "a configured provider stays";

    service()->flush();
    const std::string file = read_file(store_path());
    // Searches the raw text and not one member, so a key left anywhere in the file would be found.
    EXPECT_EQ(file.find("sk-openai"), std::string::npos);
    EXPECT_FALSE(stored().contains("post_process_api_keys"));
    EXPECT_EQ(nlohmann::json::parse(file)["other"], 1) << "other members are left alone";
}

TEST_F(SettingsServiceTest, KeysStayInTheFileWhileTheSecretStoreFails) {
    write_store(legacy_record());
    keyring_->fail_with("the keyring is locked");
    test::LogCapture logs;
    {
        auto settings = service();
        const AppSettings loaded = settings->get_settings();
        // The status tells whether the secret store holds the key. A key that is still in the file
        // doesn't count.
        EXPECT_FALSE(settings::field::post_process_api_key_status(loaded).at("openai"));
        settings->flush();
    }
    // The key has to stay, because the file is its only home while the keyring fails. It is
    // already trimmed here, and the empty groq entry is gone.
    EXPECT_EQ(stored()["post_process_api_keys"], (nlohmann::json{{"openai", "sk-openai"}}));
    EXPECT_EQ(logs.count(log::Level::Error, "the keyring is locked"), 1u);
    for (const auto& record : logs.records()) {
        EXPECT_EQ(record.message.find("sk-openai"), std::string::npos) << "keys are never logged";
    }

    // Ends the failure. The next service finds the key still in the file and finishes the move, so
    // a locked keyring delays it by a run and loses nothing.
    keyring_->fail_with(std::nullopt);
    {
        auto settings = service();
        EXPECT_TRUE(settings::field::post_process_api_key_status(*settings).at("openai"));
        settings->flush();
    }
    EXPECT_EQ(keyring_->get("post_process_provider:openai").value(), "sk-openai");
    EXPECT_FALSE(stored().contains("post_process_api_keys"));
}

TEST_F(SettingsServiceTest, LegacyApiTokenMovesToTheSecretStoreAndNeverReachesReaders) {
    auto record = settings_to_json_value(default_settings()).value();
    record["http_api_token"] = " old-token ";
    write_store(record);
    auto settings = service();
    EXPECT_EQ(settings::field::http_api_token(*settings), "");
    settings->flush();
    EXPECT_EQ(keyring_->get(core::kLoopbackTokenAccount).value(), "old-token");
    // Unlike the provider keys, whose member disappears from the file, the token's member stays
    // and is emptied.
    EXPECT_EQ(stored()["http_api_token"], "");
    // token_ is the object the service was given by pointer, so it knows the moved token without
    // another look at the keyring.
    EXPECT_EQ(token_.cached(), "old-token");
}

// A stored record whose theme holds these bytes as they stand.
std::string with_raw_theme(const std::string& bytes) {
    auto value = settings_to_json_value(default_settings()).value();
    // dump() throws on strings that aren't valid UTF-8, so the bytes can't be put into the JSON
    // value. A marker is written instead and replaced in the finished text; 7 is the length of
    // "@theme@".
    value["app_theme"] = "@theme@";
    std::string text = nlohmann::json{{"settings", value}}.dump(2);
    return text.replace(text.find("@theme@"), 7, bytes);
}

TEST_F(SettingsServiceTest, UnreadableStoresAreKeptAsideBeforeTheDefaultsReplaceThem) {
    const struct {
        const char* name;
        std::string content;
        const char* logged;
    } cases[] = {
        {"not JSON", "{\"settings\": {", "could not be read"},
        {"a newer enum name",
         nlohmann::json{{"settings",
                         [] {
                             // Begins with a complete, valid record, so the unknown name is the
                             // one thing the reader can object to.
                             auto v = settings_to_json_value(default_settings()).value();
                             v["paste_method"] = "telepathy";
                             return v;
                         }()}}
             .dump(),
         "unknown variant `telepathy`"},
        {"a record without bindings", R"({"settings":{"push_to_talk":true}})",
         "missing field `bindings`"},
        {"a Latin-1 byte", with_raw_theme("caf\xE9"), "invalid unicode code point at line"},
        {"a cut sequence", with_raw_theme("\xE2\x82"), "invalid unicode code point at line"},
        {"an overlong form", with_raw_theme("\xC0\xAF"), "invalid unicode code point at line"},
        {"a surrogate", with_raw_theme("\xED\xA0\x80"), "invalid unicode code point at line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts in an empty folder, because the copies are counted below and one left
        // by the previous case would add to them.
        std::filesystem::remove_all(home_.data_dir());
        std::filesystem::create_directories(home_.data_dir());
        std::ofstream(store_path()) << c.content;
        test::LogCapture logs;
        auto settings = service();
        // The first read: it fails on the file, sets the copy aside and serves the defaults, so
        // the paste method is the default one.
        EXPECT_EQ(settings::field::paste_method(*settings), PasteMethod::CtrlV);
        settings->flush();
        std::vector<std::filesystem::path> copies;
        for (const auto& entry : std::filesystem::directory_iterator(home_.data_dir())) {
            if (entry.path().filename().string().starts_with("settings_store.json.unreadable-")) {
                copies.push_back(entry.path());
            }
        }
        ASSERT_EQ(copies.size(), 1u);
        // The copy has to match byte for byte, including the invalid bytes, since the original is
        // about to be replaced by the defaults.
        EXPECT_EQ(read_file(copies[0]), c.content);
        EXPECT_EQ(logs.count(log::Level::Warn, c.logged), 1u);
        EXPECT_TRUE(deserialize_app_settings(stored())) << "the defaults are stored";
    }
}

TEST_F(SettingsServiceTest, ConcurrentWritersLeaveTheFileEqualToTheCache) {
    auto settings = service();
    // Loads the record before the writers start. Storing the normalised defaults sends one event,
    // the first of the 401 counted at the end.
    const AppSettings base = settings->get_settings();
    {
        std::vector<std::jthread> writers;
        for (int t = 0; t < 2; ++t) {
            // t is captured by value because the loop changes it while the threads run. Reading,
            // changing and writing is not one atomic step, so a writer may overwrite the other's
            // change; the test asks only that cache and file agree on the last one.
            writers.emplace_back([&, t] {
                for (int i = 0; i < 200; ++i) {
                    AppSettings changed = settings->get_settings();
                    settings::field::app_theme(changed) =
                        "theme-" + std::to_string(t) + "-" + std::to_string(i);
                    // Tied to the theme, so each write is recognisable: thread 1 at step 5 writes
                    // "theme-1-5" together with 1005.
                    settings::field::history_limit(changed) =
                        static_cast<std::uint64_t>(t * 1000 + i);
                    settings->write_settings(changed);
                }
            });
        }
    }
    // The jthreads joined when their vector went out of scope, so no write is still running here.
    settings->flush();
    AppSettings cached = settings->get_settings();
    // The plaintext key map is never stored, so it reads back as its per-field default.
    settings::field::post_process_api_keys(cached) = AppSettings{}.post_process_api_keys;
    EXPECT_EQ(deserialize_app_settings(stored()).value(), cached);
    // 2 threads with 200 writes each, plus the one from the first load.
    EXPECT_EQ(events_.count("settings-changed"), 401u);
}

TEST_F(SettingsServiceTest, ConcurrentFirstReadsLoadOnce) {
    write_store(legacy_record());
    auto settings = service();
    // Sized up front and never resized, so each thread can safely hold a reference to its own
    // slot.
    std::vector<AppSettings> seen(6);
    {
        std::vector<std::jthread> readers;
        for (auto& slot : seen) {
            readers.emplace_back([&] { slot = settings->get_settings(); });
        }
    }
    for (const auto& record : seen) {
        EXPECT_EQ(record, seen.front());
    }
    EXPECT_EQ(events_.count("settings-changed"), 1u) << "one load, one normalising write";
}

TEST_F(SettingsServiceTest, WritesStripSecretsAndKeepKeyStatusInStepWithProviders) {
    auto settings = service();
    AppSettings changed = settings->get_settings();
    // The secrets are set through write_settings this time, not found in an old file: the write
    // itself must keep them out of the file.
    settings::field::post_process_api_keys(changed)["openai"] = "sk-secret";
    settings::field::http_api_token(changed) = "token";
    settings::field::post_process_providers(changed).erase(
        settings::field::post_process_providers(changed).begin());  // openai
    settings::field::post_process_providers(changed).push_back(
        {"mine", "Mine", "http://127.0.0.1:9000/v1"});
    settings->write_settings(changed);
    settings->flush();

    const auto file = stored();
    EXPECT_FALSE(file.contains("post_process_api_keys"));
    EXPECT_EQ(file["http_api_token"], "");
    EXPECT_FALSE(file["post_process_api_key_status"].contains("openai"));
    // The status map is rebuilt from the provider list: the removed provider loses its entry and
    // the new one gets false, as no key is stored for it.
    EXPECT_EQ(file["post_process_api_key_status"]["mine"], false);
    EXPECT_EQ(file["post_process_api_key_status"].size(),
              settings::field::post_process_providers(changed).size());
    EXPECT_EQ(settings::field::http_api_token(*settings), "");
}

TEST_F(SettingsServiceTest, ShortcutSetUpAddsMissingDefaultBindings) {
    auto record = settings_to_json_value(default_settings()).value();
    // Leaves the record as if it were written before this binding existed, while the changed
    // transcribe binding stands for a choice of the user.
    record["bindings"].erase("translate_selection");
    record["bindings"]["transcribe"]["current_binding"] = "ctrl+space";
    write_store(record);
    auto settings = service();
    EXPECT_FALSE(settings::field::bindings(*settings).contains("translate_selection"))
        << "a plain load adds nothing";

    // Capturing starts after the plain load, so the counts below cover load_or_create_app_settings
    // alone.
    test::LogCapture logs;
    const AppSettings loaded = settings->load_or_create_app_settings();
    EXPECT_TRUE(settings::field::bindings(loaded).contains("translate_selection"));
    EXPECT_EQ(settings::field::bindings(loaded).at("transcribe").current_binding, "ctrl+space");
    EXPECT_EQ(logs.count(log::Level::Debug, "Adding missing binding: translate_selection"), 1u);
    EXPECT_EQ(logs.count(log::Level::Debug, "Settings updated with new bindings"), 1u);
    EXPECT_EQ(logs.count(log::Level::Debug, "Found existing settings in store"), 1u);
}

// A file of an earlier version: what the user never changed moves off the combinations the
// desktops hold; what the user chose stays, and its reset now gives today's default.
TEST_F(SettingsServiceTest, BindingsOnEarlierFactoryCombinationsMoveToTodaysOnLoad) {
    auto record = settings_to_json_value(default_settings()).value();
    auto& bindings = record["bindings"];
    // Writes the pair that decides the outcome. Where both are the same old combination the user
    // never chose one, so both move; where they differ, only the default moves and the current one
    // stays.
    const auto earlier = [&](const char* id, const char* factory, const char* current) {
        bindings[id]["default_binding"] = factory;
        bindings[id]["current_binding"] = current;
    };
    earlier("transcribe", "option+space", "option+space");
    earlier("transcribe_with_post_process", "option+shift+space", "ctrl+shift+d");
    earlier("toggle_command_menu", "command+k", "command+k");
    earlier("speak_selection", "option+command+s", "option+command+s");
    // The default is already today's, so the differing current combination counts as a choice and
    // is kept.
    bindings["stop_speaking"]["current_binding"] = "option+command+x";  // chosen today
    // An id the program doesn't define, on the combination that transcribe gives up. It must stay,
    // which shows that the move goes by id and not by combination alone.
    bindings["foo"] = {{"id", "foo"},
                       {"name", "Foo"},
                       {"description", ""},
                       {"default_binding", "option+space"},
                       {"current_binding", "option+space"}};
    write_store(record);

    // The service is a temporary and ends with this statement. There is no flush, yet the moved
    // bindings must be in the file when it is parsed below.
    const AppSettings loaded = service()->get_settings();
    const struct {
        const char* id;
        const char* factory;
        const char* current;
    } expected[] = {
        {"transcribe", "ctrl+alt+space", "ctrl+alt+space"},
        {"transcribe_with_post_process", "ctrl+alt+shift+space", "ctrl+shift+d"},
        {"toggle_command_menu", "ctrl+alt+shift+k", "ctrl+alt+shift+k"},
        {"speak_selection", "ctrl+alt+shift+s", "ctrl+alt+shift+s"},
        {"stop_speaking", "ctrl+alt+shift+x", "option+command+x"},
        {"foo", "option+space", "option+space"},  // not a binding of ours
        {"cancel", "escape", "escape"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(settings::field::bindings(loaded).at(e.id).default_binding, e.factory);
        EXPECT_EQ(settings::field::bindings(loaded).at(e.id).current_binding, e.current);
    }
    EXPECT_EQ(stored()["bindings"]["transcribe"]["current_binding"], "ctrl+alt+space")
        << "the move is stored";
}

TEST_F(SettingsServiceTest, WithoutAStoreDefaultsAreServedAndWritesStayInMemory) {
    // Built by hand and not with service(), because here the path lookup itself has to fail.
    SettingsService settings(SettingsServiceOptions{
        .store_path =
            [] {
                return std::expected<std::filesystem::path, std::string>(
                    std::unexpected(std::string("no data folder")));
            },
        .secrets = keyring_,
        .events = &events_,
    });
    test::LogCapture logs;
    EXPECT_EQ(settings::field::tts_voice_presets(settings).size(), 1u);
    settings.get_settings();
    // The two reads are the accessor call and the plain get_settings() above; without a store,
    // neither leaves a cached record behind.
    EXPECT_EQ(logs.count(log::Level::Error, "Failed to initialize settings store: no data folder"),
              2u)
        << "each read tries again";
    AppSettings changed = settings.get_settings();
    settings::field::app_theme(changed) = "midnight";
    settings.write_settings(changed);
    // After the write the record in memory answers, so the change can be read back although no
    // file exists.
    EXPECT_EQ(settings::field::app_theme(settings), "midnight");
    EXPECT_EQ(logs.count(log::Level::Error,
                         "Settings change could not be persisted; keeping it in memory only"),
              1u);
    // The one event belongs to the write. Serving defaults without a store announces nothing.
    EXPECT_EQ(events_.count("settings-changed"), 1u);
}

// Lists the copies set aside for the store file in this folder. The folder must exist, or the
// iterator throws.
std::vector<std::filesystem::path> unreadable_copies(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> copies;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("settings_store.json.unreadable-")) {
            copies.push_back(entry.path());
        }
    }
    return copies;
}

// A file that cannot be read at all is not the defaults' to replace: no write reaches it, not
// even once it becomes readable during the run, nor one beyond the bound.
TEST_F(SettingsServiceTest, AFileThatCannotBeReadIsNeverWrittenInThatRun) {
    auto own = settings_to_json_value(default_settings()).value();
    // Differs from the default, so the history_limit check below would notice if the service took
    // its values from the file after all.
    own["history_limit"] = 42;
    const std::string kept = nlohmann::json{{"settings", own}}.dump();
    const struct {
        const char* name;
        std::uint64_t bound;
        std::function<void(const std::filesystem::path&)> make;
        // Turns the path into a readable file while the service is already running, to check that
        // its first verdict holds for the whole run.
        std::function<void(const std::filesystem::path&)> mend;
        const char* reason;
    } cases[] = {
        {"beyond the bound", 64, [&](const auto& p) { std::ofstream(p) << kept; },
         [](const auto&) {}, "it is larger than 64 bytes, and so is what this program keeps in it"},
        {"a FIFO", 1 << 20, [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         [&](const auto& p) {
             std::filesystem::remove(p);
             std::ofstream(p) << kept;
         },
         "it is not a regular file"},
        {"a folder", 1 << 20, [](const auto& p) { std::filesystem::create_directory(p); },
         [&](const auto& p) {
             std::filesystem::remove(p);
             std::ofstream(p) << kept;
         },
         "it is a folder, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home_.data_dir());
        std::filesystem::create_directories(home_.data_dir());
        c.make(store_path());
        auto settings =
            service({.autosave_delay = 1ms, .max_autosave_delay = 1ms, .max_file_bytes = c.bound});
        // Asked before any read of the settings, so this call alone has to find out about the
        // file.
        const auto why = settings->unreadable_file();
        ASSERT_TRUE(why);
        EXPECT_TRUE(why->starts_with("The settings file '" + store_path().string() +
                                     "' cannot be read: " + c.reason + ". "))
            << *why;
        EXPECT_EQ(settings::field::history_limit(*settings),
                  settings::field::history_limit(default_settings()));
        c.mend(store_path());
        // Only a regular file is opened: reading a FIFO that has no writer would block the test.
        const std::string before = std::filesystem::is_regular_file(store_path())
                                       ? read_file(store_path())
                                       : std::string("(not a file)");
        AppSettings changed = settings->get_settings();
        settings::field::app_theme(changed) = "midnight";
        const auto written = settings->write_settings(changed);
        ASSERT_FALSE(written);
        // The refusal repeats the reason given at the start, so the user learns why the change
        // isn't saved.
        EXPECT_NE(written.error().find(*why), std::string::npos) << written.error();
        settings->flush();
        // Ends the service before the second look, so a save made while it shuts down would be
        // noticed too.
        settings.reset();
        const std::string after = std::filesystem::is_regular_file(store_path())
                                      ? read_file(store_path())
                                      : std::string("(not a file)");
        EXPECT_EQ(after, before);
        EXPECT_TRUE(unreadable_copies(home_.data_dir()).empty());
    }
}

// Beyond the bound only because of another program's member: the own settings are used, the
// member is named as set aside, and a change is refused rather than saved in a smaller file.
TEST_F(SettingsServiceTest, AFileBeyondTheBoundForOtherMembersStartsOnItsOwnAndIsNeverWritten) {
    auto own = settings_to_json_value(default_settings()).value();
    own["history_limit"] = 42;
    const auto own_size = own.dump().size();
    // As {"settings":...} the own record takes own_size + 13 bytes and fits the bound of own_size
    // + 16. The other member adds more than own_size again, so the whole file does not fit.
    std::ofstream(store_path())
        << nlohmann::json{{"settings", own}, {"other", std::string(own_size, 'o')}}.dump();
    const std::string before = read_file(store_path());
    auto settings = service(
        {.autosave_delay = 1ms, .max_autosave_delay = 1ms, .max_file_bytes = own_size + 16});
    // Not unreadable in the sense of the previous test: the own settings did load, which the 42
    // confirms.
    EXPECT_FALSE(settings->unreadable_file());
    EXPECT_EQ(settings::field::history_limit(*settings), 42u);
    AppSettings changed = settings->get_settings();
    settings::field::app_theme(changed) = "midnight";
    const auto written = settings->write_settings(changed);
    ASSERT_FALSE(written);
    // The size is that of the member's value as JSON: own_size letters and two quotes.
    EXPECT_NE(written.error().find(fmt::format(
                  "is left as it is and nothing is saved to it; 1 of its members ({} bytes) were "
                  "set aside: \"other\"",
                  own_size + 2)),
              std::string::npos)
        << written.error();
    // No later save can succeed, so none is promised, in the answer or in the pages' notice.
    constexpr std::string_view kForTheRun = ". The change is in effect until Wim Dax quits.";
    EXPECT_TRUE(written.error().ends_with(kForTheRun)) << written.error();
    settings->flush();
    const auto notices = settings->notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices.front().ends_with(kForTheRun)) << notices.front();
    EXPECT_EQ(settings::field::app_theme(*settings), "midnight") << "the change is in effect";
    settings->flush();
    // Once the service is gone the file must still be identical, so neither the flushes nor the
    // shutdown wrote a shortened version.
    settings.reset();
    EXPECT_EQ(read_file(store_path()), before);
    EXPECT_TRUE(unreadable_copies(home_.data_dir()).empty());
}

TEST_F(SettingsServiceTest, AStoredFieldOfTheWrongKindIsNamedInTheNoticesAndTheRestIsKept) {
    auto record = settings_to_json_value(default_settings()).value();
    // nlohmann turns this list into an array, which can't be read as a number. The two fields
    // changed next differ from their defaults, so losing them along with the bad one would show.
    record["paste_delay_ms"] = {1, 2};
    record["http_api_port"] = 7777;
    record["bindings"]["transcribe"]["current_binding"] = "ctrl+shift+d";
    write_store(record);
    const std::string original = read_file(store_path());
    test::LogCapture logs;
    auto settings = service();
    const AppSettings loaded = settings->get_settings();

    EXPECT_EQ(settings::field::paste_delay_ms(loaded),
              settings::field::paste_delay_ms(default_settings()));
    EXPECT_EQ(settings::field::http_api_port(loaded), 7777);
    EXPECT_EQ(settings::field::bindings(loaded).at("transcribe").current_binding, "ctrl+shift+d");
    const std::vector<std::string> notice{
        "The stored value of paste_delay_ms could not be read; its default is used."};
    EXPECT_EQ(settings->notices(), notice);
    // One event whose payload is the whole list of notices, not just the new one.
    EXPECT_EQ(events_.payloads("settings-notices-changed"), std::vector<nlohmann::json>{notice});
    EXPECT_EQ(logs.count(log::Level::Warn, "paste_delay_ms could not be read (invalid type"), 1u);
    const auto copies = unreadable_copies(home_.data_dir());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read_file(copies[0]), original) << "the file as it was read is kept aside";

    settings->flush();
    // The default has replaced the array in the file, so the next load has nothing left to
    // complain about.
    EXPECT_EQ(stored()["paste_delay_ms"], settings::field::paste_delay_ms(default_settings()));
    EXPECT_EQ(stored()["http_api_port"], 7777);
    EXPECT_EQ(settings::field::http_api_port(settings->load_or_create_app_settings()), 7777);
    EXPECT_EQ(settings->notices(), notice) << "a later read of the mended file keeps the notice";
}

TEST_F(SettingsServiceTest, AWriteTheDiskRefusesAnswersWhyIsNoticedAndIsSavedOnceItCanBe) {
    auto settings = service({.autosave_delay = 1ms, .retry_delay = 20ms, .max_retry_delay = 50ms});
    AppSettings changed = settings->get_settings();
    // Finishes the first save before the file is swapped for a folder. Otherwise a late save could
    // fail or recreate the file and upset the counts below.
    settings->flush();
    events_.clear();
    std::filesystem::remove(store_path());
    std::filesystem::create_directories(store_path() / "occupied");  // the rename fails

    settings::field::app_theme(changed) = "ocean";
    test::LogCapture logs;
    const auto written = settings->write_settings(changed);
    ASSERT_FALSE(written);
    // Just the beginning is compared, as the rest is the reason for the failure, which isn't
    // spelled out here.
    const std::string refusal =
        "The settings could not be saved: Failed to write '" + store_path().string() + "': ";
    EXPECT_TRUE(written.error().starts_with(refusal)) << written.error();
    EXPECT_EQ(settings::field::app_theme(*settings), "ocean") << "the change is in effect";
    EXPECT_EQ(events_.count("settings-changed"), 1u) << "windows follow the record in effect";
    EXPECT_EQ(settings->notices(), std::vector<std::string>{written.error()});
    EXPECT_EQ(events_.payloads("settings-notices-changed"),
              std::vector<nlohmann::json>{{written.error()}})
        << "retries that fail alike say nothing new";

    // Clears the way without another write_settings call: the save that follows has to come from
    // the service's own retry, hence the waiting.
    std::filesystem::remove_all(store_path());
    EXPECT_TRUE(test::eventually([&] { return settings->notices().empty(); }));
    EXPECT_EQ(stored()["app_theme"], "ocean");
    // The payload is the full list, so an empty array tells listeners that the notice is gone.
    EXPECT_EQ(events_.payloads("settings-notices-changed").back(), nlohmann::json::array());
    EXPECT_TRUE(settings->write_settings(changed));
}

TEST_F(SettingsServiceTest, OtherProgramsMembersAreKeptUpToAMebibyteAndTheRestDropped) {
    const auto record = settings_to_json_value(default_settings()).value();
    nlohmann::json file{{"settings", record}};
    const std::string filler(30'000, 'x');  // 30,002 bytes as JSON text
    for (int i = 0; i < 200; ++i) {
        // Counting from 1000 gives all names four digits, so their sorted order is also their
        // numeric order and "the first ones" is well defined.
        file["foreign-" + std::to_string(1000 + i)] = filler;
    }
    std::ofstream(store_path()) << file.dump();
    test::LogCapture logs;
    auto settings = service();
    AppSettings changed = settings->get_settings();
    settings::field::app_theme(changed) = "ocean";
    ASSERT_TRUE(settings->write_settings(changed));

    // No flush comes first: a write that reports success must already be in the file.
    const auto saved = nlohmann::json::parse(read_file(store_path()));
    const auto kept = std::ranges::count_if(
        saved.items(), [](const auto& item) { return item.key().starts_with("foreign-"); });
    // 1,048,576 / 30,002 gives 34 whole members, which leaves 200 - 34 = 166 for the warning
    // below.
    EXPECT_EQ(kept, (1 << 20) / 30'002);
    EXPECT_TRUE(saved.contains("foreign-1000")) << "the first ones are kept";
    EXPECT_LT(std::filesystem::file_size(store_path()), 1'200'000u);
    EXPECT_EQ(saved["settings"]["app_theme"], "ocean");
    EXPECT_EQ(logs.count(log::Level::Warn, "166 of them"), 1u);
}

// A copy held apart from the record's definition is a whole record of its own: editing one copy
// leaves the other and the service alone, and writing it stores every field it holds.
TEST_F(SettingsServiceTest, ACopyIsAWholeRecordOfItsOwnThatTheServiceStores) {
    auto settings = service();
    SettingsCopy first = read_copy(*settings);
    SettingsCopy second = first;
    field::history_limit(*second) = field::history_limit(*first) + 7;
    EXPECT_FALSE(first == second);
    EXPECT_EQ(field::history_limit(*settings), field::history_limit(*first));

    // Repeats the check for assignment, after copy construction above: the later edit of second
    // must not show up in first.
    first = second;
    field::paste_delay_ms(*second) = field::paste_delay_ms(*first) + 5;
    EXPECT_NE(field::paste_delay_ms(*first), field::paste_delay_ms(*second));

    ASSERT_TRUE(write_copy(*settings, second).has_value());
    // The same service could answer from its cache, so a new one reads the file as well. Both have
    // to show the two edited fields.
    for (const SettingsCopy& stored : {read_copy(*settings), read_copy(*service())}) {
        EXPECT_EQ(field::history_limit(*stored), field::history_limit(*second));
        EXPECT_EQ(field::paste_delay_ms(*stored), field::paste_delay_ms(*second));
    }
}

}  // namespace
}  // namespace wim_dax::settings
