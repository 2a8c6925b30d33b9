// Loading, releasing and announcing the one engine: the fast and second checks, availability,
// the file check, the GPU retry of Whisper loads, unloads, the idle watcher and background loads.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "settings/field/model_unload_timeout.h"
#include "stt/engine_construction.h"
#include "stt/manager_harness.h"
#include "support/log_capture.h"

namespace wim_dax::stt {
namespace {

using namespace testing;
using models::EngineType;

// The second load_model succeeds without building, so the loader's attempt count stays at 1. The
// start event carries a null model_name and the name first comes with completion, so a listener
// has to go by model_id until then. Comparing the dump pins the null fields as well.
TEST(TranscriptionManager, LoadAnnouncesStartAndCompletionAndTheLoadedModelLoadsNoMore) {
    ManagerHarness h;
    ASSERT_TRUE(h.manager().load_model("whisper-small"));
    EXPECT_EQ(h.model_events(), (std::vector<std::string>{"loading_started", "loading_completed"}));
    const auto payloads = h.events.payloads("model-state-changed");
    EXPECT_EQ(
        payloads[0].dump(),
        R"({"error":null,"event_type":"loading_started","model_id":"whisper-small","model_name":null})");
    EXPECT_EQ(payloads[1]["model_name"], "Whisper Small");
    EXPECT_EQ(h.manager().get_current_model(), "whisper-small");

    h.events.clear();
    ASSERT_TRUE(h.manager().load_model("whisper-small"));
    EXPECT_TRUE(h.model_events().empty()) << "already loaded: no event";
    EXPECT_EQ(h.loader->attempts().size(), 1u);
}

// Not every failed load ends with loading_failed: an id the catalogue lacks and an engine that
// cannot be built leave the start event alone, while a model that is not downloaded sends both. A
// caller therefore has to read the returned error, since the events do not close every load.
TEST(TranscriptionManager, LoadFailuresHaveTheirTextsAndEvents) {
    ManagerHarness h;
    h.lookup->put({.id = "missing", .name = "Missing", .filename = "missing.bin"});
    h.lookup->put({.id = "mlx-repo", .name = "MLX", .engine_type = EngineType::MlxAudioStt});
    h.lookup->put({.id = "mlx-download",
                   .name = "MLX 2",
                   .url = "https://example.invalid/m",
                   .engine_type = EngineType::MlxAudioStt});
    struct Case {
        const char* model;
        const char* error;
        std::vector<std::string> events;
    };
    // Event lists are compared whole, so a loading_failed added to the first or last case would
    // fail too. The server model has to stay last, because the check after the loop reads what the
    // final round left behind.
    const Case cases[] = {
        {"unknown", "Model not found: unknown", {"loading_started"}},
        {"missing", "Model not downloaded", {"loading_started", "loading_failed"}},
        {"mlx-download", "Model not downloaded", {"loading_started", "loading_failed"}},
        // Without a download address the server model passes the check and reaches the build.
        {"mlx-repo", "SidecarManager is not available.", {"loading_started"}},
    };
    for (const auto& c : cases) {
        h.events.clear();
        const auto loaded = h.manager().load_model(c.model);
        ASSERT_FALSE(loaded) << c.model;
        EXPECT_EQ(loaded.error(), c.error) << c.model;
        EXPECT_EQ(h.model_events(), c.events) << c.model;
    }
    const auto failed = h.events.payloads("model-state-changed").back();
    // Events are cleared at the top of each round, so this counts the last case alone: one start
    // and nothing after it.
    EXPECT_EQ(h.model_events().size(), 1u);
    // Cleared again so that index 0 is the start and index 1 the failure. Unlike the start, the
    // failure carries the catalogue's name besides the error.
    h.events.clear();
    (void)h.manager().load_model("missing");
    EXPECT_EQ(h.events.payloads("model-state-changed")[1]["error"], "Model not downloaded");
    EXPECT_EQ(h.events.payloads("model-state-changed")[1]["model_name"], "Missing");
}

// The manager has no engines of its own: the composition root hands it the loader.
TEST(TranscriptionManager, IsNotMadeWithoutItsCatalogueSettingsOrEngines) {
    // Each entry takes one dependency away from otherwise complete options. The error text is the
    // same for all three, so the name is streamed with each check to tell which case failed.
    const std::vector<std::pair<std::string, std::function<void(TranscriptionManagerOptions&)>>>
        missing{
            {"catalogue", [](auto& o) { o.models = nullptr; }},
            {"settings", [](auto& o) { o.get_settings = nullptr; }},
            {"engines", [](auto& o) { o.engine_loader = nullptr; }},
        };
    for (const auto& [name, drop] : missing) {
        ManagerHarness h;
        auto options = h.options();
        drop(options);
        const auto made = TranscriptionManager::create(options);
        ASSERT_FALSE(made) << name;
        EXPECT_EQ(made.error(),
                  "The transcription manager needs the model catalogue, the settings and the "
                  "engines.")
            << name;
    }
}

// The quiet manager is made from the harness's own options, so an event it sent would land in
// h.events. The unload is part of the check because it normally announces even when nothing is
// loaded.
TEST(TranscriptionManager, AnInstanceThatAnnouncesNothingSendsNoEvent) {
    ManagerHarness h;
    auto options = h.options();
    options.emits_events = false;
    auto quiet = TranscriptionManager::create(options);
    ASSERT_TRUE(quiet);
    ASSERT_TRUE(quiet->load_model("whisper-small"));
    quiet->unload_model();
    EXPECT_EQ(h.events.count("model-state-changed"), 0u);
}

// Both calls pass the already-loaded check while nothing is loaded, so both announce a start. The
// second then waits for the first, finds the model in place and announces completion without
// building: one attempt, four events.
TEST(TranscriptionManager, TwoConcurrentLoadsOfOneModelBuildOnce) {
    ManagerHarness h;
    h.loader->load_gate = std::make_shared<Gate>();
    auto first =
        std::async(std::launch::async, [&] { return h.manager().load_model("whisper-small"); });
    ASSERT_TRUE(h.loader->load_gate->wait_entered());
    auto second =
        std::async(std::launch::async, [&] { return h.manager().load_model("whisper-small"); });
    // Waits for the second call's own start event. If the gate opened earlier, that call could
    // find the model already loaded and send nothing, which would leave two events instead of
    // four.
    ASSERT_TRUE(h.events.wait_for("model-state-changed", 2, 5s));
    h.loader->load_gate->open();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    EXPECT_EQ(h.loader->attempts().size(), 1u);
    EXPECT_EQ(h.events.count("model-state-changed"), 4u);
    EXPECT_EQ(h.model_events(),
              (std::vector<std::string>{"loading_started", "loading_started", "loading_completed",
                                        "loading_completed"}));
}

TEST(TranscriptionManager, LoadAndUnloadDuringAnInferenceWaitForTheEngine) {
    ManagerHarness h;
    ASSERT_TRUE(h.manager().load_model("whisper-small"));
    const auto gate = std::make_shared<Gate>();
    // This gate sits in the engine rather than in the loader: the transcription stays inside its
    // inference, holding the engine, until the gate opens.
    h.loader->engines->set({.text = "done", .gate = gate});
    auto transcription = std::async(std::launch::async, [&] {
        return h.manager().transcribe(samples_of(1600), *h.current(), std::nullopt);
    });
    ASSERT_TRUE(gate->wait_entered());
    std::atomic<bool> unloaded{false};
    auto unload = std::async(std::launch::async, [&] {
        h.manager().unload_model();
        unloaded = true;
    });
    auto load =
        std::async(std::launch::async, [&] { return h.manager().load_model("whisper-base"); });
    // Gives both threads time to go wrong. A slow machine cannot make the checks below fail,
    // because threads that have not got far have neither unloaded nor built anything.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(unloaded) << "the unload waits for the engine to come back";
    EXPECT_EQ(h.loader->attempts().size(), 1u) << "and so does the load of another model";
    gate->open();
    ASSERT_TRUE(transcription.get());
    unload.get();
    // The unload and the load race once the engine is back, so the test does not ask which model
    // is left, only that both calls finish and that no two inferences overlapped.
    EXPECT_TRUE(load.get());
    EXPECT_EQ(h.loader->engines->most_running.load(), 1);
}

// A model counts as available when its entry exists, is marked downloaded, is not downloading, and
// its file or folder is on disk with no ".partial" beside it. The cases break these conditions one
// by one and pin the sentence for each.
TEST(TranscriptionManager, TheFileCheckFindsCompleteFilesAndFolders) {
    ManagerHarness h;
    const auto dir = h.lookup->models_dir();
    h.add_file_model("partial-file", "P", EngineType::Whisper);
    write_file(dir / "partial-file.bin.partial");
    h.lookup->put({.id = "downloading",
                   .filename = "downloading.bin",
                   .is_downloaded = true,
                   .is_downloading = true});
    // Downloading but not marked downloaded. It gets "not available" where the entry above gets
    // "currently downloading", which shows that the downloaded mark is looked at first.
    h.lookup->put({.id = "both", .filename = "both.bin", .is_downloading = true});
    // Marked as downloaded, but no file is written for it: the mark alone is not enough.
    h.lookup->put({.id = "gone-file", .filename = "gone.bin", .is_downloaded = true});
    h.add_file_model("folder", "F", EngineType::Parakeet, true);
    h.add_file_model("partial-folder", "PF", EngineType::Parakeet, true);
    write_file(dir / "partial-folder.partial");
    struct Case {
        const char* model;
        std::expected<std::filesystem::path, std::string> expected;
    };
    const Case cases[] = {
        {"whisper-small", dir / "whisper-small.bin"},
        {"partial-file",
         std::unexpected(std::string("Complete model file not found: partial-file"))},
        {"downloading",
         std::unexpected(std::string("Model is currently downloading: downloading"))},
        {"both", std::unexpected(std::string("Model not available: both"))},
        {"gone-file", std::unexpected(std::string("Complete model file not found: gone-file"))},
        {"folder", dir / "folder"},
        {"partial-folder",
         std::unexpected(std::string("Complete model directory not found: partial-folder"))},
        {"nothing", std::unexpected(std::string("Model not found: nothing"))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_model_available(*h.lookup, c.model), c.expected) << c.model;
    }
    // The lookup's answer about a folder is taken as it is: the path comes back although this test
    // creates no such folder, and an error keeps its own text instead of turning into "not found".
    h.lookup->directory_answer = std::optional<std::filesystem::path>(dir / "elsewhere");
    EXPECT_EQ(check_model_available(*h.lookup, "partial-folder"), dir / "elsewhere");
    h.lookup->directory_answer = std::unexpected(std::string("cannot list the folder"));
    EXPECT_EQ(check_model_available(*h.lookup, "partial-folder").error(), "cannot list the folder");
}

// is_metal_error decides whether a second build is tried. It finds its words inside a longer text
// and in differing case: "GGML_METAL: failed" counts here, and "Metal device lost" leads to a
// retry below.
TEST(TranscriptionManager, WhisperRetriesOnTheCpuOnlyAfterAGpuBackEndError) {
    EXPECT_TRUE(is_metal_error("GGML_METAL: failed"));
    EXPECT_TRUE(is_metal_error("no GPU Device found"));
    EXPECT_TRUE(is_metal_error("Shader compile"));
    EXPECT_FALSE(is_metal_error("bad magic number"));
    struct Case {
        std::vector<std::string> errors;
        std::size_t attempts;
        std::optional<std::string> failure;
    };
    const Case cases[] = {
        {{"Metal device lost"}, 2, std::nullopt},
        {{"MTLCompiler died", "out of memory"},
         2,
         "Failed to load whisper model whisper-small with Metal (MTLCompiler died), then CPU "
         "fallback also failed: out of memory"},
        {{"bad magic number"}, 1, "Failed to load whisper model whisper-small: bad magic number"},
    };
    for (const auto& c : cases) {
        ManagerHarness h;
        test::LogCapture logs;
        // Each attempt uses up one error, and an attempt past the end of the list succeeds. With
        // one GPU error, attempt 1 fails and attempt 2 loads the model. With two errors both fail,
        // and the message has to name both reasons.
        h.loader->load_errors = c.errors;
        const auto loaded = h.manager().load_model("whisper-small");
        const auto attempts = h.loader->attempts();
        ASSERT_EQ(attempts.size(), c.attempts) << c.errors[0];
        EXPECT_TRUE(attempts[0].whisper->use_gpu);
        EXPECT_EQ(attempts[0].whisper->gpu_device, -1);
        EXPECT_TRUE(attempts[0].whisper->flash_attn);
        // The retry switches off the GPU and leaves flash attention on. The warning is counted per
        // case, since harness and log capture are made anew in each round.
        if (c.attempts == 2) {
            EXPECT_FALSE(attempts[1].whisper->use_gpu);
            EXPECT_TRUE(attempts[1].whisper->flash_attn);
            EXPECT_EQ(logs.count(log::Level::Warn, "retrying on CPU"), 1u);
        }
        if (!c.failure) {
            EXPECT_TRUE(loaded);
            continue;
        }
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error(), *c.failure);
        EXPECT_EQ(h.events.payloads("model-state-changed").back()["error"], *c.failure);
    }
}

// The event passes; the health check and the model's row ask later, so the sentence stays
// until the model loads.
TEST(TranscriptionManager, ALoadFailureIsKeptForItsModelUntilItLoads) {
    ManagerHarness h;
    // A single queued error fails the first load only. The second load finds the list empty and
    // succeeds, and that success clears the kept sentence.
    h.loader->load_errors = {"bad magic number"};
    ASSERT_FALSE(h.manager().load_model("whisper-small"));
    EXPECT_EQ(h.manager().load_failure("whisper-small"),
              "Failed to load whisper model whisper-small: bad magic number");
    // The sentence is kept under the id that failed, so asking for another model gives nothing.
    EXPECT_EQ(h.manager().load_failure("parakeet"), std::nullopt);

    ASSERT_TRUE(h.manager().load_model("whisper-small"));
    EXPECT_EQ(h.manager().load_failure("whisper-small"), std::nullopt);
}

// The message is put together from the family, the model id and the loader's reason. Family and id
// are both "parakeet" here, hence the repeated word.
TEST(TranscriptionManager, FamilyLoadFailuresAreAnnouncedAndAppleNeedsTheRecogniser) {
    ManagerHarness h;
    h.loader->load_errors = {"no encoder"};
    auto loaded = h.manager().load_model("parakeet");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "Failed to load parakeet model parakeet: no encoder");
    EXPECT_EQ(h.model_events().back(), "loading_failed");

    // Whether the recogniser is available is asked at each load and not remembered: the same
    // manager refuses while it is false and loads as soon as it is true. The refusal has the same
    // text as a missing download.
    h.apple->is_available = false;
    h.events.clear();
    loaded = h.manager().load_model("apple");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "Model not downloaded");
    h.apple->is_available = true;
    ASSERT_TRUE(h.manager().load_model("apple"));
    EXPECT_EQ(h.manager().get_current_model(), "apple");
}

// An unload with nothing loaded still sends its event, with a null id and name, so a listener must
// accept "unloaded" without a load before it.
TEST(TranscriptionManager, UnloadAlwaysAnnouncesAndFreesTheEngine) {
    ManagerHarness h;
    h.manager().unload_model();
    EXPECT_EQ(h.model_events(), std::vector<std::string>{"unloaded"});
    EXPECT_EQ(h.events.payloads("model-state-changed")[0].dump(),
              R"({"error":null,"event_type":"unloaded","model_id":null,"model_name":null})");
    ASSERT_TRUE(h.manager().load_model("whisper-small"));
    // Read after the load, so the step of one below belongs to the unload alone.
    const auto generation = h.manager().state().engine_generation.load();
    h.manager().unload_model();
    EXPECT_EQ(h.manager().get_current_model(), std::nullopt);
    EXPECT_FALSE(h.manager().lock_engine()->has_value());
    EXPECT_EQ(h.manager().state().engine_generation, generation + 1);
}

// With a limit of 5 s and the last use at 5 s, the check at 10 s finds 10,000 - 5,000 = 5,000 ms,
// which is not past the limit. The check at 20 s finds 15,000 ms and unloads. A model can thus
// outstay its limit by up to one check interval.
TEST(TranscriptionManager, IdleUnloadComesAtTheFirstCheckPastTheLimitAndAnnouncesTwice) {
    ManagerHarness h;
    // Held before the manager is made, so that its watcher cannot move time on before the setting,
    // the load and the time of last use are in place.
    h.clock->hold_at_start();
    auto options = h.options();
    options.idle_sleep = [clock = h.clock](std::chrono::milliseconds step) {
        clock->sleep_for(step);
    };
    auto manager = *TranscriptionManager::create(options);
    h.change([](auto& s) {
        settings::field::model_unload_timeout(s) = settings::ModelUnloadTimeout::Sec5;
    });
    ASSERT_TRUE(manager.load_model("whisper-small"));
    // Drops the load's own events, so the list compared at the end holds only what the watcher
    // caused.
    h.events.clear();
    // Used 5 s before the first check, which comes 10 s after the start.
    manager.state().last_activity_ms = ManualClock::kStartUnixMs + 5'000;
    ASSERT_TRUE(h.clock->run_until(10'050ms));
    EXPECT_EQ(manager.get_current_model(), "whisper-small") << "idle exactly 5,000 ms stays";
    ASSERT_TRUE(h.clock->run_until(20'050ms));
    EXPECT_EQ(manager.get_current_model(), std::nullopt);
    EXPECT_EQ(h.model_events(), (std::vector<std::string>{"unloaded", "unloaded"}));
    h.clock->release();
}

// "Immediately" acts at the end of a transcription, so a model that was loaded but never used
// stays, even after two hours. check_idle is called directly, which keeps the result independent
// of the watcher thread's timing.
TEST(TranscriptionManager, NeverAndImmediatelyLeaveTheIdleWatcherAlone) {
    for (const auto timeout :
         {settings::ModelUnloadTimeout::Never, settings::ModelUnloadTimeout::Immediately}) {
        ManagerHarness h;
        h.change([&](auto& s) { settings::field::model_unload_timeout(s) = timeout; });
        ASSERT_TRUE(h.manager().load_model("whisper-small"));
        h.clock->advance(std::chrono::hours(2));
        h.manager().check_idle();
        EXPECT_EQ(h.manager().get_current_model(), "whisper-small");
    }
}

// Nothing here calls load_model: transcribe loads the current model itself when none is loaded.
// Each round starts with an empty slot, so ready_at_entry is false both times and two rounds make
// two builds.
TEST(TranscriptionManager, ImmediatelyUnloadsAfterEachTranscription) {
    ManagerHarness h;
    h.change([](auto& s) {
        settings::field::model_unload_timeout(s) = settings::ModelUnloadTimeout::Immediately;
    });
    for (int round = 0; round < 2; ++round) {
        const auto result = h.manager().transcribe(samples_of(3200), *h.current(), std::nullopt);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->ready_at_entry);
        EXPECT_EQ(h.manager().get_current_model(), std::nullopt);
    }
    EXPECT_EQ(h.loader->attempts().size(), 2u);
}

// While one load runs there is room for one waiting request, and each new request replaces it. Of
// the three sent while the first load is held, only "third" is built, giving two attempts for four
// requests.
TEST(TranscriptionManager, BackgroundLoadsCollapseIntoTheLastRequest) {
    ManagerHarness h;
    h.add_file_model("third", "Third", EngineType::Whisper);
    h.loader->load_gate = std::make_shared<Gate>();
    h.manager().initiate_model_load("  whisper-small ");
    // The first load has to be inside the loader before the others are sent, otherwise it could
    // still be waiting and be replaced itself.
    ASSERT_TRUE(h.loader->load_gate->wait_entered());
    h.manager().initiate_model_load("whisper-base");
    h.manager().initiate_model_load("parakeet");
    h.manager().initiate_model_load("third");
    h.loader->load_gate->open();
    ASSERT_TRUE(h.manager().wait_for_background_load(std::chrono::steady_clock::now() + 1h));
    const auto attempts = h.loader->attempts();
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_EQ(attempts[1].path.filename(), "third.bin");
    EXPECT_EQ(h.manager().get_current_model(), "third");
    // An empty id and the id of the loaded model both start nothing, so the flag is down straight
    // after the calls.
    h.manager().initiate_model_load("");
    h.manager().initiate_model_load("third");
    EXPECT_FALSE(h.manager().state().background_loading);
}

// The harness's events and loader go when the test ends: a shutdown leaves no load running
// that could still reach them, and starts no queued one.
TEST(TranscriptionManager, ShutdownWaitsForTheBackgroundLoadAndStartsNoQueuedOne) {
    ManagerHarness h;
    h.loader->load_gate = std::make_shared<Gate>();
    h.manager().initiate_model_load("whisper-small");
    ASSERT_TRUE(h.loader->load_gate->wait_entered());
    // Waits behind the held load. The single attempt counted at the end shows that the shutdown
    // dropped it.
    h.manager().initiate_model_load("whisper-base");
    auto shutdown = std::async(std::launch::async, [&h] { h.manager().shutdown(); });
    EXPECT_EQ(shutdown.wait_for(50ms), std::future_status::timeout)
        << "the shutdown returned while the load still ran";
    h.loader->load_gate->open();
    shutdown.get();
    EXPECT_EQ(h.loader->attempts().size(), 1u);
    EXPECT_FALSE(h.manager().is_loaded("whisper-small")) << "the load left its engine behind";
}

// A model's load cannot be stopped midway: a quit does not wait for one that goes on and on.
TEST(TranscriptionManager, ShutdownWaitsOnlyAWhileForALoadThatDoesNotEnd) {
    ManagerHarness h;
    h.loader->load_gate = std::make_shared<Gate>();
    h.manager().initiate_model_load("whisper-small");
    ASSERT_TRUE(h.loader->load_gate->wait_entered());
    auto shutdown = std::async(std::launch::async, [&h] { h.manager().shutdown(); });
    // The gate is still closed here, so only the shutdown's own time limit can end the wait. The
    // 20 s on top are slack for a slow machine.
    EXPECT_EQ(shutdown.wait_for(kShutdownLoadWait + 20s), std::future_status::ready)
        << "the shutdown waited for the load";
    h.loader->load_gate->open();
    shutdown.get();
    // The shutdown has given up on the load, but its task still uses the harness's loader and
    // events. It must end before the harness is destroyed.
    h.manager().state().tasks.wait_idle();
}

// The first dictation after a start finds an engine that has run once already.
TEST(TranscriptionManager, ABackgroundLoadRunsTheEngineOnceOnSilenceBeforeItCountsAsDone) {
    ManagerHarness h;
    const auto gate = std::make_shared<Gate>();
    // The gate is in the engine, not in the loader, so the load itself gets through and the test
    // stops inside the silent run that follows it.
    h.loader->engines->set({.text = "", .gate = gate});
    h.manager().initiate_model_load("whisper-small");
    ASSERT_TRUE(gate->wait_entered());
    {
        auto& state = h.manager().state();
        // The flag is read under its mutex, and the inner block gives the mutex back before the
        // gate opens and the load goes on.
        std::lock_guard lock(state.background_loading_mutex);
        EXPECT_TRUE(state.background_loading)
            << "a dictation waits for the warm-up rather than running beside it";
    }
    gate->open();
    ASSERT_TRUE(h.manager().wait_for_background_load(std::chrono::steady_clock::now() + 1h));
    const auto calls = h.loader->engines->recorded();
    ASSERT_EQ(calls.size(), 1u);
    // At 16 samples per millisecond this is two seconds of silence.
    EXPECT_EQ(calls[0].samples, 32'000u);
    EXPECT_TRUE(h.manager().is_loaded("whisper-small")) << "the engine is back in its slot";
}

// A load that throws must still clear its loading state and notify, or a dictation waiting for it
// would sit there until its deadline. The wait returns true because the load has ended, not
// because it succeeded: the engine slot is empty.
TEST(TranscriptionManager, AThrowingBackgroundLoadStillWakesWaiters) {
    ManagerHarness h;
    h.loader->load_gate = std::make_shared<Gate>();
    h.loader->load_exception = "loader blew up";
    h.manager().initiate_model_load("whisper-small");
    ASSERT_TRUE(h.loader->load_gate->wait_entered());
    auto waiter = std::async(std::launch::async, [&] {
        return h.manager().wait_for_background_load(std::chrono::steady_clock::now() + 1h);
    });
    h.loader->load_gate->open();
    EXPECT_TRUE(waiter.get());
    EXPECT_FALSE(h.manager().lock_engine()->has_value());
}

TEST(TranscriptionManager, AHolderThatThrowsMarksTheEngineMutexPoisoned) {
    ManagerHarness h;
    test::LogCapture logs;
    try {
        // The slot has to be a named variable: it is then still held when the throw starts and is
        // released by the unwinding, which is what marks the mutex.
        auto slot = h.manager().lock_engine();
        throw std::runtime_error("fault while holding the engine");
    } catch (const std::runtime_error&) {
    }
    (void)h.manager().lock_engine();
    (void)h.manager().lock_engine();
    // Two later locks give two warnings: recovering hands out the engine but does not take the
    // mark away.
    EXPECT_EQ(
        logs.count(log::Level::Warn, "Engine mutex was poisoned by a previous panic, recovering"),
        2u);
}

// The shutdown cancels by number: with the run counter at 7, each run up to and including 7 counts
// as cancelled. Unlike unload_model, it frees the engine without an event.
TEST(TranscriptionManager, ShutdownCancelsRunsStopsTheSessionAndDropsTheEngineQuietly) {
    ManagerHarness h;
    ASSERT_TRUE(h.manager().load_model("whisper-small"));
    auto& state = h.manager().state();
    state.processing_run_counter = 7;
    PartialSession session{.binding_id = "transcribe", .session_number = 0};
    // A copy of the session's shared stop flag, taken before the session goes into the state, so
    // the test can still see the flag set whatever becomes of the session.
    const auto stop = session.stop;
    state.partial_session = session;
    h.events.clear();
    h.manager().shutdown();
    EXPECT_EQ(state.cancelled_through, 7u);
    EXPECT_TRUE(*stop);
    EXPECT_TRUE(state.shutdown_notice);
    EXPECT_EQ(h.manager().get_current_model(), std::nullopt);
    EXPECT_EQ(h.events.count("model-state-changed"), 0u);
    h.manager().shutdown();  // once only
}

}  // namespace
}  // namespace wim_dax::stt
