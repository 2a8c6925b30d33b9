// Installing refine models end to end, and the llama.cpp runtime they run on.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "fake_hub.h"
#include "fake_ollama.h"
#include "llm/refine_models/active_installs.h"
#include "llm/refine_models/llama_runtime_install.h"
#include "llm/refine_models/refine_install.h"
#include "refine_fixture.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"
#include "support/build_paths.h"
#include "support/file_bytes.h"
#include "support/process.h"
#include "text_digest.h"

namespace wim_dax::llm::refine_models {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What a person without a runtime is told: where one comes from.
constexpr std::string_view kNoRuntime =
    "Wim Dax Local has no llama-server: scripts/setup.sh builds one from the pinned llama.cpp "
    "source when it reaches the package index, or WIM_DAX_LLAMA_RUNTIME_URL, "
    "WIM_DAX_LLAMA_RUNTIME_SIZE and WIM_DAX_LLAMA_RUNTIME_SHA256 name a release archive to "
    "install.";
using Json = nlohmann::json;

// Keeps the order in which the events were sent, so tests can check the first and last stage or
// count one of them.
std::vector<std::string> stages(const test::EventRecorder& events) {
    std::vector<std::string> result;
    for (const auto& payload : events.payloads("refine-download-progress")) {
        result.push_back(payload["stage"]);
    }
    return result;
}

class RefineInstallBase : public ::testing::Test {
protected:
    // One fake server plays both Hugging Face and Ollama; the paths do not overlap. Tests can
    // therefore read all model traffic from hub_.requests().
    void SetUp() override {
        h_.home.set_env("WIM_DAX_HF_BASE_URL", hub_.base_url());
        h_.home.set_env("WIM_DAX_OLLAMA_URL", hub_.base_url());
    }

    // A release archive of the given layout, served by the fake hub, and its descriptor.
    std::string serve_runtime(const std::string& layout,
                              std::chrono::milliseconds piece_delay = {}) {
        const fs::path archive = h_.home.root() / ("runtime-" + layout + ".tar.gz");
        const auto made = test::run_process({"/usr/bin/python3", MAKE_RUNTIME_ARCHIVE,
                                             archive.string(), layout, FAKE_LLAMA_SERVER});
        EXPECT_EQ(made.exit_code, 0) << made.output;
        // Size and digest are taken from the very bytes that are served, so the download passes
        // its check and a test reaches the step behind it.
        const std::string bytes = test::read_file(archive);
        test::serve_hub_file(hub_, "/llama/" + layout + ".tar.gz", bytes, piece_delay);
        descriptor_ = {.url = hub_.base_url() + "/llama/" + layout + ".tar.gz",
                       .size = bytes.size(),
                       .sha256 = test::sha256_hex(bytes)};
        // The descriptor is read when the install asks for it, so a test may still change
        // descriptor_ after this call.
        h_.app.runtime = [this] { return descriptor_; };
        return descriptor_.sha256;
    }

    // Calls the install body directly, without the dispatcher or a command thread. The request is
    // filled by position: provider, model, repository, file name.
    std::expected<void, std::string> install(RefineInstallRequest request) {
        return install_refine_model_body(h_.app, request);
    }

    // A downloaded runtime gets a folder of its own inside runtime_dir(), whereas
    // install_fake_runtime() puts its program straight into runtime_dir().
    fs::path installed_dir() const { return h_.runtime_dir() / "llama-0c1e57098"; }

    // Every name below the runtime folder.
    std::vector<std::string> runtime_entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(h_.runtime_dir())) {
            names.push_back(fs::relative(entry.path(), h_.runtime_dir()).string());
        }
        std::ranges::sort(names);
        return names;
    }

    test::RefineHarness h_;
    test::FakeHttpServer hub_;
    RuntimeDescriptor descriptor_;
};

using LlamaRuntimeInstall = RefineInstallBase;
using RefineInstall = RefineInstallBase;

TEST_F(LlamaRuntimeInstall, InstallsEitherLayoutWithItsReceiptThenSelects) {
    // The program may sit inside a folder of the archive or at its top. Both have to end up at the
    // same installed path.
    for (const std::string layout : {"folder", "flat"}) {
        // Removes the runtime of the previous round, which would otherwise be kept and nothing
        // would be downloaded.
        fs::remove_all(h_.runtime_dir());
        fs::create_directories(h_.llm_dir());
        test::write_file(h_.llm_dir() / "model-a.gguf", "GGUF");
        const std::string digest = serve_runtime(layout);
        // Stops the server of the previous round, so the process id checked below can only come
        // from the runtime just installed.
        h_.local_llm.stop();
        ASSERT_TRUE(install({"wim_dax_local", "gguf:model-a.gguf", std::nullopt, std::nullopt}))
            << layout;
        const auto server = installed_dir() / "llama-server";
        // The mask checks that the program can be read and run by everyone, while further bits do
        // not matter.
        EXPECT_EQ(fs::status(server).permissions() & static_cast<fs::perms>(0755),
                  static_cast<fs::perms>(0755));
        // The receipt is compared byte for byte, including the final line break. Its digest is
        // that of the archive, not of the extracted program.
        EXPECT_EQ(
            test::read_file(installed_dir() / "wim-dax-runtime.json"),
            R"({"runtime":"llama.cpp","version":"0c1e57098","platform":"linux-x64","sha256":")" +
                digest + "\"}\n");
        // Neither the temporary extraction folder nor the archive may remain. The .downloads
        // folder itself stays, but empty.
        for (const auto& name : runtime_entries()) {
            EXPECT_FALSE(name.starts_with(".extracting-")) << name;
            EXPECT_FALSE(name.ends_with(".tar.gz")) << name;
        }
        EXPECT_TRUE(fs::is_empty(h_.runtime_dir() / ".downloads"));
        EXPECT_TRUE(h_.local_llm.running_pid().has_value()) << "selected through the new server";
        EXPECT_EQ(settings::field::post_process_models(h_.settings)["wim_dax_local"],
                  "gguf:model-a.gguf");
        const auto seen = stages(h_.events);
        EXPECT_EQ(seen.front(), "downloading_runtime");
        EXPECT_EQ(seen.back(), "installing_runtime");
    }
}

TEST_F(LlamaRuntimeInstall, UnsafeArchivesInstallNothing) {
    const fs::path outside = h_.runtime_dir() / "outside";
    for (const std::string layout : {"link", "parent", "absolute"}) {
        fs::remove_all(h_.runtime_dir());
        serve_runtime(layout);
        const auto failed = install_llama_runtime(h_.app, "m", nullptr);
        ASSERT_FALSE(failed) << layout;
        // The served archive matches its digest, so this prefix shows that the extraction refused
        // it and not the download check.
        EXPECT_TRUE(failed.error().starts_with("Failed to extract llama.cpp runtime: "))
            << failed.error();
        EXPECT_FALSE(fs::exists(installed_dir())) << layout;
        EXPECT_FALSE(fs::exists(h_.runtime_dir() / "x")) << layout;
        EXPECT_FALSE(fs::exists(outside)) << layout;
        EXPECT_FALSE(fs::exists("/tmp/wim-dax-abs-x")) << layout;
        // The search goes through all folders, so a program left behind in a temporary one would
        // be found too.
        for (const auto& name : runtime_entries()) {
            EXPECT_FALSE(name.ends_with("llama-server")) << layout << ": " << name;
        }
    }
}

TEST_F(LlamaRuntimeInstall, WithoutADigestNothingIsDownloaded) {
    serve_runtime("flat");
    // Address and size stay valid, so the missing digest alone has to stop the install, and before
    // the first request.
    descriptor_.sha256.clear();
    EXPECT_EQ(install_llama_runtime(h_.app, "m", nullptr),
              std::unexpected(std::string(kNoRuntime)));
    EXPECT_TRUE(hub_.requests().empty());
    // This asks the real descriptor function and not the one that serve_runtime() puts into the
    // application.
    EXPECT_EQ(llama_runtime_descriptor().sha256, "") << "our builds configure no runtime";
}

TEST_F(LlamaRuntimeInstall, ABrokenEarlierInstallIsReplaced) {
    serve_runtime("folder");
    // The folder exists but has no llama-server, so it must not count as installed. It is replaced
    // and not filled up, which is why stale.txt has to be gone afterwards.
    fs::create_directories(installed_dir());
    test::write_file(installed_dir() / "stale.txt", "old");
    ASSERT_TRUE(install_llama_runtime(h_.app, "m", nullptr));
    EXPECT_FALSE(fs::exists(installed_dir() / "stale.txt"));
    EXPECT_TRUE(fs::exists(installed_dir() / "libggml.so"));
    hub_.release_stalls();
    // Counted before the second install: an equal number afterwards proves that it went through
    // without any request.
    const auto requests = hub_.requests().size();
    ASSERT_TRUE(install_llama_runtime(h_.app, "m", nullptr));
    EXPECT_EQ(hub_.requests().size(), requests) << "an installed runtime is kept";
}

TEST_F(RefineInstall, OnlyLocalAndOllamaProvidersInstall) {
    EXPECT_EQ(install({"lmstudio", "m", std::nullopt, std::nullopt}),
              std::unexpected(std::string(
                  "Downloading is only supported for Wim Dax Local and Ollama refine models, not "
                  "'lmstudio'.")));
    // A refused provider leaves no entry behind, so a later install of the same model is not
    // blocked.
    EXPECT_TRUE(get_active_refine_installs().empty());
    // The entry stands for a download in progress. The second install must be refused without
    // removing it, since it belongs to the first; the check after the refusal shows that it is
    // still there.
    ASSERT_TRUE(active_refine_installs().insert("m"));
    EXPECT_EQ(install({"ollama", "m", std::nullopt, std::nullopt}),
              std::unexpected(
                  std::string("'m' is already being downloaded. Please wait for it to finish.")));
    EXPECT_EQ(get_active_refine_installs(), std::vector<std::string>{"m"});
    active_refine_installs().remove("m");
}

TEST_F(RefineInstall, StoresAndRequestsTheLastComponentOfTheFileName) {
    h_.install_fake_runtime();
    const std::string weights(2048, 'q');
    // The hub serves the file without the "weights/" folder that the request names, so the install
    // succeeds only if it asks for the last component alone.
    test::serve_hub_file(hub_, "/owner/repo/resolve/main/Model-Q4_K_M.GGUF", weights);
    ASSERT_TRUE(
        install({"wim_dax_local", "hf:owner-model", "owner/repo", "weights/Model-Q4_K_M.GGUF"}));
    // The folder comes from the model id with its colon replaced: "hf:owner-model" becomes
    // "hf-owner-model". The capital extension of the file is kept.
    const fs::path stored = h_.llm_dir() / "hf-owner-model" / "Model-Q4_K_M.GGUF";
    EXPECT_EQ(test::read_file(stored), weights);
    const auto settings = settings::read_copy(h_.settings);
    // The selected id is "gguf:" followed by the path relative to the LLM folder, not the id that
    // was asked for.
    EXPECT_EQ(settings::field::post_process_models(*settings).at("wim_dax_local"),
              "gguf:hf-owner-model/Model-Q4_K_M.GGUF");
    EXPECT_EQ(settings::field::post_process_provider_id(*settings), "wim_dax_local");
    EXPECT_TRUE(get_active_refine_installs().empty());

    // The last component decides: "notes.txt" and ".gg" have the wrong extension, "gguf" has no
    // dot, and "weights/" leaves an empty name.
    for (const std::string unsafe : {"notes.txt", "gguf", "dir/.gg", "weights/"}) {
        EXPECT_EQ(install({"wim_dax_local", "hf:other", "owner/repo", unsafe}),
                  std::unexpected(
                      std::string("The selected Hugging Face file is not a safe GGUF filename.")))
            << unsafe;
    }
}

TEST_F(RefineInstall, WithoutARuntimeToBeHadNoModelRequestReachesTheHub) {
    h_.app.runtime = [] { return RuntimeDescriptor{}; };  // as our builds configure it
    test::serve_hub_file(hub_, "/owner/repo/resolve/main/Model-Q4_K_M.gguf", std::string(64, 'q'));
    EXPECT_EQ(install({"wim_dax_local", "hf:owner-model", "owner/repo", "Model-Q4_K_M.gguf"}),
              std::unexpected(std::string(kNoRuntime)));
    // The hub does offer the model, so an empty request list shows that the runtime is settled
    // first. Nobody downloads a large file that could not be run.
    EXPECT_TRUE(hub_.requests().empty());
    EXPECT_FALSE(fs::exists(h_.llm_dir() / "hf-owner-model"));
    EXPECT_TRUE(get_active_refine_installs().empty());
}

TEST_F(RefineInstall, OllamaPullIsSelectedOnlyOnSuccess) {
    test::FakeOllama binary(h_.home);
    h_.change_settings([](auto& s) { settings::field::post_process_provider_id(s) = "openai"; });
    hub_.on("GET", "/api/tags",
            test::ScriptedResponse{.body = R"({"models":[{"name":"gemma3:1b"}]})"});
    // The two answers are used in turn. The first breaks off after a normal progress line, so the
    // error has to be found inside the stream; the second is the retry that succeeds.
    hub_.on("POST", "/api/pull",
            std::vector<test::ScriptedResponse>{
                {.chunks = {"{\"status\":\"pulling manifest\"}\n", "{\"error\":\"disk full\"}\n"}},
                {.chunks = {"{\"status\":\"success\"}\n"}}});
    EXPECT_EQ(install({"ollama", "gemma3:1b", std::nullopt, std::nullopt}),
              std::unexpected(std::string("Ollama pull failed: disk full")));
    // The provider chosen earlier must survive the failed pull, and the retry below then replaces
    // it.
    EXPECT_EQ(settings::field::post_process_provider_id(h_.settings), "openai");
    ASSERT_TRUE(install({"ollama", "gemma3:1b", std::nullopt, std::nullopt}));
    EXPECT_EQ(settings::field::post_process_provider_id(h_.settings), "ollama");
    EXPECT_EQ(settings::field::post_process_models(h_.settings).at("ollama"), "gemma3:1b");
}

TEST_F(RefineInstall, ACancelDuringTheRuntimeDownloadStopsCleanly) {
    fs::create_directories(h_.llm_dir());
    test::write_file(h_.llm_dir() / "model-a.gguf", "GGUF");
    // The pause between the pieces leaves the cancel enough time to arrive while the download is
    // still going on.
    serve_runtime("folder", 300ms);
    const fs::path partial =
        h_.runtime_dir() / ".downloads" / "llama-0c1e57098-bin-linux-x64.tar.gz.partial";
    // Cancel once the first piece is on disk; the next one is 300 ms away.
    std::thread canceller([&] {
        const auto written = [&] {
            // The file is missing at first. With an error code this counts as not yet written,
            // whereas the throwing form would end the process from this thread.
            std::error_code error;
            const auto size = fs::file_size(partial, error);
            return !error && size > 0;
        };
        // Waits at most 1000 * 10 ms, about 10 seconds, and then cancels anyway, so the thread
        // always ends.
        for (int i = 0; i < 1000 && !written(); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        cancel_refine_model_install(h_.events, "gguf:model-a.gguf");
    });
    EXPECT_EQ(install({"wim_dax_local", "gguf:model-a.gguf", std::nullopt, std::nullopt}),
              std::unexpected(std::string("Download cancelled.")));
    // The canceller sends an event of its own, so it has to be finished before the recorded stages
    // are read.
    canceller.join();
    const auto seen = stages(h_.events);
    EXPECT_EQ(std::ranges::count(seen, "cancelled"), 1);
    EXPECT_EQ(std::ranges::count(seen, "cancelling"), 1);
    // "cancelled" comes last because the install itself reports it after it has stopped;
    // "cancelling" only announces the request.
    EXPECT_EQ(h_.events.payloads("refine-download-progress").back(),
              (Json{{"model_id", "gguf:model-a.gguf"}, {"stage", "cancelled"}}));
    EXPECT_TRUE(get_active_refine_installs().empty());
    // The partial download is kept, while the runtime folder checked below must not exist. The
    // user's own model is left alone as well.
    EXPECT_TRUE(fs::exists(partial));
    EXPECT_TRUE(fs::exists(h_.llm_dir() / "model-a.gguf"));
    EXPECT_FALSE(fs::exists(installed_dir()));
}

}  // namespace
}  // namespace wim_dax::llm::refine_models
