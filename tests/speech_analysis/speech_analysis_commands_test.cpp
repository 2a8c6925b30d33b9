// The catalogue, entry and selection commands as a page calls them: each body on its own named
// thread with a 64 MiB stack, the thread's failures answered with their texts, and the
// selection stored, refused or read back through real settings.
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "command_frame/router/command_router.h"
#include "commands/speech_analysis/speech_analysis_model_removal.h"
#include "file_transcription/models_in_use.h"
#include "settings/field/file_transcription_asr_model_id.h"
#include "settings/field/file_transcription_diarization_model_id.h"
#include "settings/field/file_transcription_emotion_model_id.h"
#include "settings/settings_copy.h"
#include "speech_analysis/speech_analysis_catalog.h"
#include "speech_analysis/speech_analysis_model_paths.h"
#include "speech_analysis_command_fixture.h"
#include "support/file_bytes.h"

namespace wim_dax::speech_analysis {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
// Arguments use camelCase keys, while the replies and the stored form use snake_case ones such as
// asr_model_id. The tests that need a variant copy this object and change the copy.
const json kSelection = {{"asrModelId", "mlx-qwen3-asr"},
                         {"diarizationModelId", "pyannote-3-1"},
                         {"emotionModelId", "emotion2vec-plus-large"}};

// The download, cancel and delete rows use the unknown id "nope": the command still gets its
// thread, then fails at the id check, so no model is fetched or removed.
TEST_F(SpeechAnalysisCommands, EachCommandRunsOnItsOwnNamedThreadWithAFullStack) {
    open();
    const struct {
        std::string_view command;
        json arguments;
        std::string_view thread;
    } cases[] = {
        {"get_speech_analysis_catalog", json::object(), "get-speech-analysis-catalog"},
        {"get_speech_analysis_model", {{"modelId", "pyannote-3-1"}}, "get-speech-analysis-model"},
        {"get_speech_analysis_selection", json::object(), "get-speech-analysis-selection"},
        {"set_speech_analysis_selection", kSelection, "set-speech-analysis-selection"},
        {"download_speech_analysis_model", {{"modelId", "nope"}}, "download-speech-analysis-model"},
        {"cancel_speech_analysis_download",
         {{"modelId", "nope"}},
         "cancel-speech-analysis-download"},
        {"delete_speech_analysis_model", {{"modelId", "nope"}}, "delete-speech-analysis-model"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        {
            // seen_ is also written on the command threads, hence the lock. It is released before
            // the call, because the starter takes the same mutex on the new thread while the call
            // waits for its answer; holding it across both would deadlock.
            std::lock_guard lock(mutex_);
            seen_.clear();
        }
        const auto answer = call(c.command, c.arguments);
        // Only the rows with "nope" should fail, and any failure must carry exactly this text, so
        // an error from one of the other commands is caught here too.
        if (!answer) {
            EXPECT_EQ(answer.error(), "Unknown speech analysis model 'nope'.");
        }
        std::lock_guard lock(mutex_);
        // The starter records the thread before it runs the body, so the entry is present once the
        // answer is back. Exactly one entry means the command started one thread, and the assert
        // guards the indexing below.
        ASSERT_EQ(seen_.size(), 1u);
        EXPECT_EQ(seen_[0].name, c.thread);
        // A larger stack than requested passes. current_stack_size() gives 0 when the attributes
        // cannot be read, which fails the check instead of hiding the problem.
        EXPECT_GE(seen_[0].stack_size, threads::kCommandStackSize);
    }
}

TEST_F(SpeechAnalysisCommands, ThreadFailuresAnswerTheirTextsAndLeaveTheNextCommandWorking) {
    // The two flags switch one starter between three behaviours without registering the commands
    // again: refuse the thread, start it but lose the body, or run normally. refuse is tested
    // first, so it wins while both are set.
    std::atomic<bool> refuse{true};
    std::atomic<bool> drop_body{false};
    open([&](threads::ThreadOptions options,
             std::function<void()> body) -> std::expected<void, std::string> {
        if (refuse) {
            return std::unexpected("Resource temporarily unavailable");
        }
        if (drop_body) {
            // The thread ends without sending, as when the body throws.
            return threads::spawn_detached(std::move(options), [body = std::move(body)]() mutable {
                // Moving the body into a local destroys it, with all it captured, as the exception
                // unwinds; that is how the waiting side can learn that no answer will come. The
                // lambda is mutable because moving from a const capture would only copy. The
                // exception then leaves the thread function, so the test also depends on
                // spawn_detached catching it.
                auto dropped = std::move(body);
                throw std::runtime_error("body failed");
            });
        }
        return threads::spawn_detached(std::move(options), std::move(body));
    });
    // stored_settings() flushes pending saves before reading, so comparing the text later shows
    // whether the refused command changed the file.
    const auto before = stored_settings();

    const auto refused = call("set_speech_analysis_selection", kSelection);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "Failed to start speech-analysis command thread: Resource temporarily unavailable");
    EXPECT_EQ(stored_settings(), before);

    refuse = false;
    drop_body = true;
    const auto stopped = call("get_speech_analysis_selection");
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), "Speech-analysis command thread stopped before returning data.");

    drop_body = false;
    // The same dispatcher is used after both failures, which shows that neither left a lock or a
    // registration behind that blocks later commands. No selection was stored, so the default ASR
    // id comes back.
    const auto next = call("get_speech_analysis_selection");
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->value("asr_model_id", ""), "current_dictation_engine");
}

// Through the router on a runtime of one worker: a download still running on its own thread
// leaves that worker free, so the next command is answered meanwhile.
TEST_F(SpeechAnalysisCommands, ARunningDownloadHoldsNoWorkerOfTheSharedRuntime) {
    // The promise is a gate the test opens by hand. A shared_future is used because every started
    // thread carries its own copy.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    open([released](threads::ThreadOptions options, std::function<void()> body) {
        // The name is compared before options is moved into spawn_detached; afterwards it could be
        // empty and no thread would be held.
        const bool held = options.name == "download-speech-analysis-model";
        return threads::spawn_detached(std::move(options), [held, released, body] {
            if (held) {
                released.wait();
            }
            body();
        });
    });
    // The shared_ptr has an empty owner and merely points at the dispatcher, so it does not keep
    // it alive. That works because commands_ belongs to the fixture, which outlives this local
    // router. Tasks go to runtime_, whose single worker would be stuck if a command waited on it.
    wim_dax::command_frame::router::CommandRouter router({
        .handlers = std::shared_ptr<const platform::CommandDispatcher>(std::shared_ptr<void>(),
                                                                       &*commands_),
        .spawn_task =
            [this](std::function<void()> task) { return runtime_->spawn(std::move(task)); },
    });
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, platform::CommandResult> answers;
    // A failed assert inside this lambda only returns from the lambda; the test then goes on and
    // fails at wait_for. The callback copies name because it can run after send has returned, when
    // the parameter is gone.
    const auto send = [&](std::string name, json arguments) {
        ASSERT_TRUE(
            router.invoke_handler({name, std::move(arguments), "main"},
                                  wim_dax::command_frame::router::ReplyHandle(
                                      name, [&, name](const platform::CommandResult& result) {
                                          std::lock_guard lock(mutex);
                                          answers.emplace(name, result);
                                          changed.notify_all();
                                      })));
    };
    const auto wait_for = [&](const std::string& name) {
        std::unique_lock lock(mutex);
        // The predicate is checked before sleeping, so an answer that arrived before the wait is
        // not missed. The result is false if the minute passes without one.
        return changed.wait_for(lock, 60s, [&] { return answers.contains(name); });
    };

    // The download goes first, so it has the first claim on the only worker. If it kept that
    // worker, the selection below could not be answered and the wait would time out.
    send("download_speech_analysis_model", {{"modelId", "nope"}});
    send("get_speech_analysis_selection", json::object());
    ASSERT_TRUE(wait_for("get_speech_analysis_selection"));
    {
        std::lock_guard lock(mutex);
        // The download must still be open at this point; had it been answered early, the
        // selection's reply would prove nothing about a busy download.
        EXPECT_FALSE(answers.contains("download_speech_analysis_model"));
        EXPECT_TRUE(answers.at("get_speech_analysis_selection"));
    }
    // The held thread now runs its body, which ends at the unknown id. Waiting for that answer
    // also keeps the locals captured by the callback alive until it has used them.
    release.set_value();
    ASSERT_TRUE(wait_for("download_speech_analysis_model"));
    std::lock_guard lock(mutex);
    EXPECT_EQ(answers.at("download_speech_analysis_model").error(),
              "Unknown speech analysis model 'nope'.");
}

TEST_F(SpeechAnalysisCommands, SelectionIsCheckedInOrderStoredAnnouncedAndReadBack) {
    open();
    const auto before = stored_settings();
    // Each row fails at a different step. The first has three bad ids and must name the ASR one,
    // the second has two and must name the diarization one, and the third has only an empty
    // emotion id, which is refused like any unknown one.
    const struct {
        json arguments;
        std::string error;
    } refusals[] = {
        {{{"asrModelId", "MLX-Qwen3-ASR"},
          {"diarizationModelId", "gone"},
          {"emotionModelId", "gone"}},
         "Unknown speech analysis ASR model 'MLX-Qwen3-ASR'."},
        {{{"asrModelId", "current_dictation_engine"},
          {"diarizationModelId", "not-a-model"},
          {"emotionModelId", "also-not"}},
         "Unknown speech analysis diarization model 'not-a-model'."},
        {{{"asrModelId", "current_dictation_engine"},
          {"diarizationModelId", "no_speaker_labels"},
          {"emotionModelId", ""}},
         "Unknown speech analysis emotion model ''."},
    };
    for (const auto& r : refusals) {
        events_.clear();
        const auto refused = call("set_speech_analysis_selection", r.arguments);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), r.error);
        // A refusal must come before any write: even ids that were found valid earlier in the same
        // request are not stored.
        EXPECT_EQ(stored_settings(), before);
        EXPECT_EQ(events_.count("settings-changed"), 0u);
    }

    // A missing key is the decoder's text, before any thread.
    const int started = starts_.load();
    auto partial = kSelection;
    partial.erase("emotionModelId");
    const auto undecoded = call("set_speech_analysis_selection", partial);
    ASSERT_FALSE(undecoded);
    EXPECT_NE(undecoded.error().find("emotionModelId"), std::string::npos) << undecoded.error();
    EXPECT_EQ(starts_.load(), started);
    EXPECT_EQ(stored_settings(), before);

    // The emotion model is also a known ASR id: only existence is checked, not the role.
    auto chosen = kSelection;
    chosen["asrModelId"] = "emotion2vec-plus-large";
    events_.clear();
    const auto stored = call("set_speech_analysis_selection", chosen);
    ASSERT_TRUE(stored) << stored.error();
    const json expected = {{"asr_model_id", "emotion2vec-plus-large"},
                           {"diarization_model_id", "pyannote-3-1"},
                           {"emotion_model_id", "emotion2vec-plus-large"}};
    EXPECT_EQ(json(*stored), expected);
    // Converting to plain json above drops the reply's key order, so the first key is checked on
    // the reply itself.
    EXPECT_EQ(stored->begin().key(), "asr_model_id");
    // At least one, because a single stored change can be announced by both the settings service
    // and the history.
    EXPECT_GE(events_.count("settings-changed"), 1u);
    EXPECT_EQ(settings::field::file_transcription_diarization_model_id(settings_), "pyannote-3-1");
    const auto read_back = call("get_speech_analysis_selection");
    ASSERT_TRUE(read_back) << read_back.error();
    EXPECT_EQ(json(*read_back), expected);
}

TEST_F(SpeechAnalysisCommands, CatalogueAndSingleEntryAgreeAndUnknownIdsAreNull) {
    open();
    // Two at once each answer from their own thread.
    auto first =
        std::async(std::launch::async, [&] { return call("get_speech_analysis_catalog"); });
    auto second =
        std::async(std::launch::async, [&] { return call("get_speech_analysis_catalog"); });
    const auto a = first.get();
    const auto b = second.get();
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(json(*a), json(*b));
    ASSERT_EQ(a->size(), 2u);
    EXPECT_EQ(a->begin().key(), "models");
    EXPECT_EQ(std::next(a->begin()).key(), "selection");
    const auto& models = (*a)["models"];
    // The command must list the same rows in the same order as the table, so ids are compared by
    // position.
    const auto rows = speech_analysis_catalog_rows();
    ASSERT_EQ(models.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(models[i]["id"], rows[i].id);
    }
    for (const char* key : {"asr_model_id", "diarization_model_id", "emotion_model_id"}) {
        EXPECT_TRUE((*a)["selection"][key].is_string()) << key;
    }

    for (const auto& element : models) {
        // Every listed id is fed back into the single lookup, which must give an equal entry.
        const std::string id = element["id"];
        const auto entry = call("get_speech_analysis_model", {{"modelId", id}});
        ASSERT_TRUE(entry) << entry.error();
        EXPECT_EQ(*entry, element) << id;
    }
    // An unknown id is a successful null here, unlike in the delete and cancel commands, where it
    // is an error. A caller has to check for null as well as for failure.
    for (const char* unknown : {"", "Pyannote-3-1", "pyannote-3-1 "}) {
        const auto entry = call("get_speech_analysis_model", {{"modelId", unknown}});
        ASSERT_TRUE(entry) << entry.error();
        EXPECT_TRUE(entry->is_null()) << unknown;
    }

    // With nothing running the reply is an empty array, not null.
    const auto active = call("get_active_speech_analysis_downloads");
    ASSERT_TRUE(active) << active.error();
    EXPECT_EQ(json(*active), json::array());
}

// Deletion and cancel over real folders under the temporary data folder.
using SpeechAnalysisStorage = SpeechAnalysisCommands;

// value() throws for an unknown id, so a mistyped id in a test fails there instead of giving an
// empty label.
std::string label_of(std::string_view id) {
    return find_speech_analysis_model(id).value().label;
}

// Puts one small file in the folder the id resolves to, which is enough for the delete command to
// find something to remove.
std::filesystem::path installed_dir(std::string_view id) {
    const auto dir = resolve_speech_analysis_model_dir(id).value();
    test::write_file(dir / "config.yaml", "model: x\n");
    return dir;
}

TEST_F(SpeechAnalysisStorage, OnlyUnusedDownloadsAreDeletedAndTheSelectionLetsGoOfThem) {
    open();
    for (const auto& row : speech_analysis_catalog_rows()) {
        // Only rows that are both downloadable and hosted on Hugging Face can be deleted. They are
        // skipped, and every other row must be refused by its label.
        if (row.downloadable && row.source_kind == SpeechAnalysisSourceKind::HuggingFace) {
            continue;
        }
        const auto refused = call("delete_speech_analysis_model", {{"modelId", row.id}});
        ASSERT_FALSE(refused) << row.id;
        EXPECT_EQ(refused.error(), row.label + " is not stored as a deletable download.");
    }
    const auto unknown = call("delete_speech_analysis_model", {{"modelId", "Pyannote-3-1"}});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "Unknown speech analysis model 'Pyannote-3-1'.");

    const auto pyannote = installed_dir("pyannote-3-1");
    {
        // The guard marks the model as used for the length of this block. The same delete is
        // repeated after the block and succeeds, so the mark goes away with the guard.
        file_transcription::ModelsInUseGuard in_use({"pyannote-3-1"});
        const auto busy = call("delete_speech_analysis_model", {{"modelId", "pyannote-3-1"}});
        ASSERT_FALSE(busy);
        EXPECT_EQ(busy.error(), label_of("pyannote-3-1") +
                                    " is currently being used by a file transcription. Try "
                                    "deleting it again after that transcription finishes.");
        // The refusal comes before any file is touched.
        EXPECT_TRUE(std::filesystem::exists(pyannote / "config.yaml"));
    }

    // The selected diarization model: only its key falls back, in one announced write.
    change_settings([](auto& s) {
        settings::field::file_transcription_asr_model_id(s) = "mlx-qwen3-asr";
        settings::field::file_transcription_diarization_model_id(s) = "pyannote-3-1";
        settings::field::file_transcription_emotion_model_id(s) = "emotion2vec-plus-large";
    });
    events_.clear();
    const auto deleted = call("delete_speech_analysis_model", {{"modelId", "pyannote-3-1"}});
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_EQ((*deleted)["id"], "pyannote-3-1");
    EXPECT_EQ((*deleted)["installed"], false);
    EXPECT_FALSE(std::filesystem::exists(pyannote));
    const auto after = settings::read_copy(settings_);
    EXPECT_EQ(settings::field::file_transcription_asr_model_id(*after), "mlx-qwen3-asr");
    // The diarization fallback is "no_speaker_labels", whereas an ASR key falls back to
    // "current_dictation_engine".
    EXPECT_EQ(settings::field::file_transcription_diarization_model_id(*after),
              "no_speaker_labels");
    EXPECT_EQ(settings::field::file_transcription_emotion_model_id(*after),
              "emotion2vec-plus-large");
    const auto announced = events_.payloads("settings-changed");
    EXPECT_EQ(std::ranges::count_if(announced, [](const auto& p) { return !p.is_null(); }), 1);
    // This model is not announced as "model-deleted"; the shared model in the next test is.
    EXPECT_EQ(events_.count("model-deleted"), 0u);

    // An unselected model writes nothing; one never downloaded has nothing to remove.
    (void)installed_dir("pyannote-community-1");
    const auto before = stored_settings();
    events_.clear();
    ASSERT_TRUE(call("delete_speech_analysis_model", {{"modelId", "pyannote-community-1"}}));
    EXPECT_EQ(stored_settings(), before);
    EXPECT_EQ(events_.count("settings-changed"), 0u);
    // The first delete removed the folder, so the repeat has nothing left and reports that as an
    // error rather than as success.
    const auto absent = call("delete_speech_analysis_model", {{"modelId", "pyannote-community-1"}});
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error(),
              "No local files were found for " + label_of("pyannote-community-1") + ".");
}

TEST_F(SpeechAnalysisStorage, SharedModelWithOnlyItsStagingFolderIsDeletedAndAnnounced) {
    open();
    // Only the partial download exists and no finished model folder is created, so success here
    // means that staging files alone count as something to delete.
    const auto staging = commands::speech_analysis_staging_dir("mlx-qwen3-asr").value();
    test::write_file(staging / "model.safetensors", "part");
    events_.clear();
    const auto deleted = call("delete_speech_analysis_model", {{"modelId", "mlx-qwen3-asr"}});
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_FALSE(std::filesystem::exists(staging));
    // The comparison covers both number and content: one event, whose payload is the bare id
    // string.
    EXPECT_EQ(events_.payloads("model-deleted"), std::vector<json>{json("mlx-qwen3-asr")});
    const auto again = call("delete_speech_analysis_model", {{"modelId", "mlx-qwen3-asr"}});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "No local files were found for " + label_of("mlx-qwen3-asr") + ".");
}

TEST_F(SpeechAnalysisStorage, CancelWithoutADownloadClearsAStaleStagingFolder) {
    open();
    // The leftover is cleared although the command answers with an error, so that error does not
    // mean that nothing changed on disk. One ordinary and one shared model are tried.
    for (const char* id : {"pyannote-3-1", "mlx-qwen3-asr"}) {
        SCOPED_TRACE(id);
        const auto staging = commands::speech_analysis_staging_dir(id).value();
        test::write_file(staging / "left.bin", "stale");
        const auto answer = call("cancel_speech_analysis_download", {{"modelId", id}});
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), label_of(id) + " is not currently downloading.");
        EXPECT_FALSE(std::filesystem::exists(staging));
    }
    const auto unknown = call("cancel_speech_analysis_download", {{"modelId", "nope"}});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "Unknown speech analysis model 'nope'.");
}

TEST_F(SpeechAnalysisStorage, CancelOfARunningDownloadRaisesItsFlagAndAnnouncesCancelling) {
    open();
    // The test registers the id itself and runs no download, so nothing else can raise the flag or
    // remove the entry. A second insert of the same id yields nothing, which keeps one download
    // per model.
    const auto flag = downloads_->insert("pyannote-3-1");
    ASSERT_TRUE(flag);
    EXPECT_FALSE(downloads_->insert("pyannote-3-1")) << "a second download of the same id";
    EXPECT_EQ(json(*call("get_active_speech_analysis_downloads")), json({"pyannote-3-1"}));
    const auto staging = commands::speech_analysis_staging_dir("pyannote-3-1").value();
    test::write_file(staging / "config.yaml", "part");
    events_.clear();

    const auto answer = call("cancel_speech_analysis_download", {{"modelId", "pyannote-3-1"}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(json(*answer), nullptr);
    // The flag handed out by insert is the one the command raises, so whoever holds it can see the
    // request.
    EXPECT_TRUE(flag->get()->load());
    EXPECT_FALSE(std::filesystem::exists(staging));
    // The event reports zero bytes and null file fields even though a partial file was in the
    // staging folder.
    const json cancelling = {
        {"model_id", "pyannote-3-1"}, {"phase", "cancelling"}, {"downloaded_bytes", 0},
        {"total_bytes", 0},           {"file", nullptr},       {"file_index", nullptr},
        {"file_count", nullptr},      {"error", nullptr}};
    EXPECT_EQ(events_.payloads("speech-analysis-download-progress"), std::vector<json>{cancelling});
    // The same step is also sent once on the general artifact channel, where the domain tells
    // which kind of download it concerns. The count is asserted before indexing.
    ASSERT_EQ(events_.count("artifact-download-progress"), 1u);
    EXPECT_EQ(events_.payloads("artifact-download-progress")[0]["domain"], "speech_analysis");
    // The download itself leaves the registries when it stops.
    EXPECT_EQ(json(*call("get_active_speech_analysis_downloads")), json({"pyannote-3-1"}));
    // This plays the part of the download ending. Until then the id stays listed after a cancel;
    // afterwards another cancel is refused as not downloading.
    downloads_->remove("pyannote-3-1");
    EXPECT_EQ(json(*call("get_active_speech_analysis_downloads")), json::array());
    const auto idle = call("cancel_speech_analysis_download", {{"modelId", "pyannote-3-1"}});
    ASSERT_FALSE(idle);
    EXPECT_EQ(idle.error(), label_of("pyannote-3-1") + " is not currently downloading.");
}

}  // namespace
}  // namespace wim_dax::speech_analysis
