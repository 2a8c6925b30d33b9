// The refine model catalogue, built over fake services and temporary folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/storage/model_storage_roots.h"
#include "fake_ollama.h"
#include "llm/refine_models/refine_catalog.h"
#include "models/external_model_storage.h"
#include "refine_fixture.h"
#include "settings/field/external_model_storage_auto_detect.h"
#include "settings/field/external_model_storage_enabled.h"
#include "settings/field/post_process_api_key_status.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"

namespace wim_dax::llm::refine_models {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Each test prepares files, settings, environment variables or a scripted server first and calls
// build() last, because build() takes no arguments and reads whatever state it then finds. Rows
// are looked up by id, so most checks do not depend on where a row stands in the list.
class RefineCatalog : public ::testing::Test {
protected:
    // The roots are set through a free function and not through h_, so they would outlive the
    // fixture. Storing an empty value keeps the drive of one test from showing up in the catalogue
    // of the next.
    ~RefineCatalog() override { core::store_model_storage_roots({}); }

    // A failed build is recorded with its error text, and an empty catalogue is handed back so
    // that the test can go on to its own checks without reading a value that is not there.
    RefineModelCatalog build() {
        auto catalog = build_refine_model_catalog(h_.app);
        EXPECT_TRUE(catalog) << catalog.error();
        return catalog.value_or(RefineModelCatalog{});
    }

    // The reference points into the catalogue passed in, so that catalogue has to outlive it.
    static const RefineProviderStatus& status(const RefineModelCatalog& catalog,
                                              std::string_view id) {
        const auto found = std::ranges::find(catalog.providers, id, &RefineProviderStatus::id);
        EXPECT_NE(found, catalog.providers.end()) << id;
        return *found;
    }
    // A null result is an answer in itself: several tests use it to show that a row is not listed.
    // The pointer leads into catalog.models and goes stale once that catalogue is assigned again,
    // so rows have to be looked up anew after a rebuild.
    static const RefineModelDescriptor* row(const RefineModelCatalog& catalog,
                                            std::string_view id) {
        const auto found = std::ranges::find(catalog.models, id, &RefineModelDescriptor::id);
        return found == catalog.models.end() ? nullptr : &*found;
    }
    static std::size_t count_kind(const RefineModelCatalog& catalog, RefineModelSourceKind kind) {
        return std::ranges::count(catalog.models, kind, &RefineModelDescriptor::source_kind);
    }

    void serve_ollama(std::string models) {
        services_.on("GET", "/api/tags", test::ScriptedResponse{.body = std::move(models)});
        h_.home.set_env("WIM_DAX_OLLAMA_URL", services_.base_url());
    }

    // Declared before services_, so the temporary home exists before the server starts and is
    // still there when the server is destroyed.
    test::RefineHarness h_;
    test::FakeHttpServer services_;
};

TEST_F(RefineCatalog, OfflineWithNothingInstalled) {
    test::FakeOllama::unfixed();
    // The folder is not created, so a search along PATH finds no program. That is why the Ollama
    // texts below ask for an installation and not for a start.
    h_.home.set_env("PATH", (h_.home.root() / "empty-bin").string());
    const auto catalog = build();
    // The checks that follow index entries 0 to 3, so a shorter list has to end the test here.
    ASSERT_GE(catalog.providers.size(), 4u);
    // Positions are checked here on purpose: Wim Dax Local, Ollama, Hugging Face and LM Studio
    // lead the list in this order.
    EXPECT_EQ(catalog.providers[0].id, "wim_dax_local");
    EXPECT_EQ(catalog.providers[0].detail,
              "No GGUF models were found in Wim Dax's local or connected external LLM folders.");
    EXPECT_FALSE(catalog.providers[0].available);
    EXPECT_EQ(catalog.providers[1].detail,
              "Install Ollama to download and run local refine models.");
    EXPECT_EQ(catalog.providers[2].detail,
              "Using bundled verified Hugging Face imports (offline-safe fallback).");
    EXPECT_EQ(catalog.providers[3].id, "lmstudio");
    // The collection address is a closed port, so these 14 rows are the built-in ones.
    // DiscoveredRepositoriesAreAddedOnce builds on the same number, and both have to change when a
    // built-in row is added or removed.
    EXPECT_EQ(count_kind(catalog, RefineModelSourceKind::HuggingFace), 14u);
    const auto* qwen = row(catalog, "hf:qwen-3.5-4b");
    ASSERT_NE(qwen, nullptr);
    EXPECT_TRUE(qwen->downloadable);
    EXPECT_FALSE(qwen->installed);
    EXPECT_EQ(qwen->note, "Downloads into Wim Dax's managed LLM folder and runs without Ollama.");
    EXPECT_EQ(count_kind(catalog, RefineModelSourceKind::Ollama), 21u)
        << "registry offline: built-in rows";
    const auto* gemma = row(catalog, "ollama:registry:gemma3:1b");
    ASSERT_NE(gemma, nullptr);
    EXPECT_EQ(gemma->note, "Install Ollama to download this model.");
    // The page address drops the tag after the colon and puts a bare name under "library":
    // gemma3:1b becomes library/gemma3. A name that already has a namespace, such as
    // openbmb/minicpm5-2b, keeps it in place of "library".
    EXPECT_EQ(gemma->source_url, "https://ollama.com/library/gemma3");
    EXPECT_EQ(row(catalog, "ollama:registry:openbmb/minicpm5-2b")->source_url,
              "https://ollama.com/openbmb/minicpm5-2b");
}

// Comparing the dumped text, not parsed JSON, pins the order of the keys as well as their names
// and values. It also shows that empty optional fields are written as null and not left out.
TEST_F(RefineCatalog, GoldenKeyOrder) {
    // The provider is filled by position: id, label, available, local_only, installed, running,
    // detail. Moving a field in the struct would shift these values without a compile error
    // wherever the types still fit.
    RefineModelCatalog catalog{.providers = {{"ollama", "Ollama", true, true, true, false, "d"}},
                               .models = {{.id = "i",
                                           .title = "t",
                                           .description = "d",
                                           .source_kind = RefineModelSourceKind::LmStudio,
                                           .source_label = "s",
                                           .runtime_provider_id = "p",
                                           .runtime_model_id = "m",
                                           .runtime_label = "r",
                                           .installed = true,
                                           .source_url = "u"}}};
    EXPECT_EQ(serialize_refine_model_catalog(catalog).dump(),
              R"({"providers":[{"id":"ollama","label":"Ollama","available":true,"local_only":true,)"
              R"("installed":true,"running":false,"detail":"d"}],"models":[{"id":"i","title":"t",)"
              R"("description":"d","source_kind":"lm_studio","source_label":"s",)"
              R"("runtime_provider_id":"p","runtime_model_id":"m","runtime_label":"r",)"
              R"("installed":true,"active":false,"runnable":false,"downloadable":false,)"
              R"("requires_api_key":false,"source_repo_id":null,"source_file_name":null,)"
              R"("source_url":"u","note":null}]})");
    // Sizes count in steps of 1024 although the unit reads MB: 530 * 1048576 bytes give exactly
    // 530.0, with one decimal.
    EXPECT_EQ(gguf_size_text(530 * 1048576ULL), "530.0 MB");
    // From the gigabyte range on there are two decimals, and they are rounded: 2480343613 /
    // 1073741824 is just under 2.31, so cutting the digits off would give 2.30.
    EXPECT_EQ(gguf_size_text(2480343613ULL), "2.31 GB");
}

// The first half has a model but no runtime, the second half has both. The same file therefore
// goes from installed to installed and runnable without being touched.
TEST_F(RefineCatalog, LocalFilesBindToBuiltInRowsAndCountTowardsTheRuntime) {
    fs::create_directories(h_.llm_dir() / "sub");
    // The file lies one folder down and its name is in capitals, yet it has to be found and
    // matched to the built-in row. Four bytes are enough, as the catalogue does not ask for real
    // weights here.
    test::write_file(h_.llm_dir() / "sub" / "QWEN3.5-2B-Q4_K_M.GGUF", "GGUF");
    auto catalog = build();
    const auto* bound = row(catalog, "hf:qwen-3.5-2b");
    ASSERT_NE(bound, nullptr);
    EXPECT_TRUE(bound->installed);
    // Installed means that the file is there; runnable also needs the runtime, which is missing at
    // this point.
    EXPECT_FALSE(bound->runnable);
    EXPECT_EQ(bound->note, "Model found. Set up the small Wim Dax Local runtime once to use it.");
    // The file is shown through its Hugging Face row, so it must not appear a second time as a
    // local file of its own.
    EXPECT_EQ(count_kind(catalog, RefineModelSourceKind::WimDaxLocal), 0u);
    EXPECT_EQ(
        status(catalog, "wim_dax_local").detail,
        "Found 1 GGUF model. Select one to install the small local runtime on this computer.");

    h_.install_fake_runtime();  // adds model-a.gguf
    // The assignment replaces the rows that "bound" pointed to, so the checks below look the row
    // up again.
    catalog = build();
    // The count covers the file bound to a built-in row as well as model-a.gguf, so it is 2
    // although only one of them has a local row of its own.
    EXPECT_EQ(status(catalog, "wim_dax_local").detail, "Ready to run 2 GGUF models directly.");
    const auto* file = row(catalog, "wim-dax-local:gguf:model-a.gguf");
    ASSERT_NE(file, nullptr);
    // The file holds 4 bytes, and 4 / 1048576 rounds to 0.0 MB.
    EXPECT_EQ(file->description, "GGUF model stored in Wim Dax's local model folder (0.0 MB).");
    EXPECT_EQ(file->source_file_name, "model-a.gguf");
    EXPECT_TRUE(file->runnable);
    EXPECT_EQ(row(catalog, "hf:qwen-3.5-2b")->note,
              "Runs directly from local storage without an Ollama or LM Studio import.");
}

// One model lies on a made-up drive and one in the local folder, so the texts have to tell the two
// places apart within one catalogue.
TEST_F(RefineCatalog, AnExternalDriveNamesItsVolume) {
    const fs::path volumes = h_.home.root() / "volumes";
    // Detection expects this layout below the volume. The name of the first folder, "Archive", is
    // the one that later appears in the texts.
    const fs::path models = volumes / "Archive" / "WimDax" / "app-support" / "models";
    fs::create_directories(models / "llm");
    test::write_file(models / "llm" / "far.gguf", "GGUF");
    h_.home.set_env("WIM_DAX_VOLUME_ROOTS", volumes.string());
    // This copy is not written back to h_.settings. It serves only to compute the storage status,
    // and the drive reaches the catalogue through the stored roots.
    settings::SettingsCopy external;
    settings::field::external_model_storage_enabled(*external) = true;
    settings::field::external_model_storage_auto_detect(*external) = true;
    // The order matters: folders, volume variable and both switches have to be in place before the
    // status is computed, and the roots have to be stored before build() looks for models.
    core::store_model_storage_roots(models::compute_external_model_storage_status(*external));
    h_.install_fake_runtime();
    const auto catalog = build();
    // The two files are far.gguf on the drive and model-a.gguf, which install_fake_runtime() put
    // into the local folder.
    EXPECT_EQ(status(catalog, "wim_dax_local").detail,
              "Ready to run 2 GGUF models directly from Archive.");
    const auto* far = row(catalog, "wim-dax-local:gguf:far.gguf");
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->source_label, "Archive external drive");
    EXPECT_EQ(far->description, "GGUF model stored in Wim Dax's external model folder (0.0 MB).");
}

// The binary decides whether Ollama counts as installed, and the answer to /api/tags whether it
// counts as running. Both builds have the binary; only the answer changes.
TEST_F(RefineCatalog, OllamaRowsFollowTheServer) {
    test::FakeOllama binary(h_.home);
    // A server that answers with an error counts as not running, just like one that cannot be
    // reached.
    services_.on("GET", "/api/tags", test::ScriptedResponse{.status = 500});
    h_.home.set_env("WIM_DAX_OLLAMA_URL", services_.base_url());
    auto catalog = build();
    EXPECT_EQ(
        status(catalog, "ollama").detail,
        "Ollama is installed but not running. Start it to use downloaded models and imports.");
    EXPECT_EQ(row(catalog, "ollama:registry:gemma3:1b")->note,
              "Start Ollama to download or use this model.");

    test::FakeHttpServer running;
    running.on("GET", "/api/tags",
               test::ScriptedResponse{.body = R"({"models":[{"name":"gemma3:1b"}]})"});
    // The address is read again for each build, so changing the variable is enough to move the
    // same application to another server.
    h_.home.set_env("WIM_DAX_OLLAMA_URL", running.base_url());
    catalog = build();
    EXPECT_EQ(status(catalog, "ollama").detail, "Ollama is ready. 1 local model available now.");
    EXPECT_NE(row(catalog, "ollama:local:gemma3:1b"), nullptr);
    // A model the server already has loses its registry row, so the same name is not offered for
    // download and for use at once.
    EXPECT_EQ(row(catalog, "ollama:registry:gemma3:1b"), nullptr) << "listed once";
    EXPECT_TRUE(row(catalog, "ollama:local:gemma3:1b")->runnable);
}

TEST_F(RefineCatalog, DiscoveredRepositoriesAreAddedOnce) {
    // The path ends in the collection slug that RefineHarness sets, "owner/refine". The first item
    // is the repository of a built-in row and adds nothing; the other two are new, which takes the
    // 14 built-in rows to 16.
    services_.on("GET", "/api/collections/owner/refine",
                 test::ScriptedResponse{.body = R"({"items":[
        {"id":"unsloth/Qwen3.5-4B-GGUF"},
        {"id":"org/Tiny_Chat-GGUF"},
        {"id":"org/tiny-chat-q4_k_m"}]})"});
    h_.home.set_env("WIM_DAX_HF_BASE_URL", services_.base_url());
    const auto catalog = build();
    EXPECT_EQ(catalog.providers[2].detail,
              "Auto-updating verified Hugging Face collection. Add or remove collection items to "
              "update this catalog without an app release.");
    EXPECT_EQ(count_kind(catalog, RefineModelSourceKind::HuggingFace), 16u);
    // The id is the repository name in lower case. Tiny_Chat-GGUF names no quantisation, so
    // "-q4_k_m" is added; tiny-chat-q4_k_m already ends in it and stays as it is.
    const auto* chat = row(catalog, "hf:auto:tiny_chat-gguf-q4_k_m");
    ASSERT_NE(chat, nullptr);
    // The title turns the underscore into a space and drops the GGUF suffix, while the address
    // below keeps the repository's exact spelling.
    EXPECT_EQ(chat->title, "Tiny Chat");
    EXPECT_EQ(chat->source_url, "https://huggingface.co/org/Tiny_Chat-GGUF");
    EXPECT_EQ(chat->source_file_name, std::nullopt);
    EXPECT_NE(row(catalog, "hf:auto:tiny-chat-q4_k_m"), nullptr);
}

TEST_F(RefineCatalog, ManagedProvidersAndTheSort) {
    h_.change_settings([](auto& s) {
        // OpenAI gets a key and a model, Anthropic a model without a key, and Z.ai neither. This
        // covers a usable cloud row, one that waits for its key, and one that is left out.
        settings::field::post_process_api_key_status(s) = {{"openai", true}};
        settings::field::post_process_models(s)["openai"] = "gpt-4.1-mini";
        settings::field::post_process_models(s)["anthropic"] = "claude";
        settings::field::post_process_provider_id(s) = "openai";
    });
    const auto catalog = build();
    ASSERT_FALSE(catalog.models.empty());
    // The position is the point here: the active row is sorted ahead of the local and downloadable
    // ones.
    EXPECT_EQ(catalog.models[0].id, "provider:openai") << "the selection comes first";
    EXPECT_TRUE(catalog.models[0].active);
    const auto* anthropic = row(catalog, "provider:anthropic");
    ASSERT_NE(anthropic, nullptr);
    EXPECT_TRUE(anthropic->requires_api_key);
    EXPECT_FALSE(anthropic->installed);
    EXPECT_FALSE(anthropic->runnable);
    EXPECT_EQ(anthropic->note, "Add an API key for Anthropic before using this cloud model.");
    EXPECT_EQ(row(catalog, "provider:zai"), nullptr) << "no model and not selected";
    // The provider itself stays listed even though it has no model row.
    EXPECT_EQ(status(catalog, "zai").detail, "Provider endpoint: https://api.z.ai/api/paas/v4");
    const auto* apple = row(catalog, "provider:apple_intelligence");
    ASSERT_NE(apple, nullptr);
    EXPECT_EQ(apple->note, "This provider is configured but unavailable on this machine.");

    // Neither active, installed nor runnable: Hugging Face rows first, titles without case.
    std::vector<const RefineModelDescriptor*> rest;
    for (const auto& model : catalog.models) {
        if (!model.active && !model.installed && !model.runnable) {
            rest.push_back(&model);
        }
    }
    // The first row from another source splits the list. If no Hugging Face row follows it, all of
    // them come before the rest.
    const auto first_other = std::ranges::find_if(
        rest, [](const auto* m) { return m->source_kind != RefineModelSourceKind::HuggingFace; });
    EXPECT_TRUE(std::all_of(first_other, rest.end(), [](const auto* m) {
        return m->source_kind != RefineModelSourceKind::HuggingFace;
    }));
    // Titles are compared as lower-case copies because the catalogue sorts without regard to case.
    // Rows with equal titles may stand in either order, since neither is less than the other.
    const auto title_order = [](const auto* a, const auto* b) {
        std::string x = a->title, y = b->title;
        std::ranges::transform(x, x.begin(), ::tolower);
        std::ranges::transform(y, y.begin(), ::tolower);
        return x < y;
    };
    // The title order is checked within the Hugging Face block only, so the range ends at
    // first_other.
    EXPECT_TRUE(std::is_sorted(rest.begin(), first_other, title_order));
}

TEST_F(RefineCatalog, TheSelectedSystemModelIsReadyAndActiveOnlyWhereItRuns) {
    h_.change_settings(
        [](auto& s) { settings::field::post_process_provider_id(s) = "apple_intelligence"; });
    // The first case keeps the platform's own check, which has to answer no on the system the
    // tests run on. The second replaces it with a function that answers 1, so the ready state can
    // be tested there too.
    const struct {
        const char* name;
        std::int32_t (*available)();
        bool runs;
    } cases[] = {
        {"this system", system_platform_bridge().is_apple_intelligence_available, false},
        {"a system where it runs", [] { return std::int32_t{1}; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy is changed, so the shared system bridge keeps its own function.
        PlatformBridge bridge = system_platform_bridge();
        bridge.is_apple_intelligence_available = c.available;
        h_.app.bridge = &bridge;
        const auto catalog = build();
        const auto* apple = row(catalog, "provider:apple_intelligence");
        ASSERT_NE(apple, nullptr);
        EXPECT_EQ(apple->runnable, c.runs);
        EXPECT_EQ(apple->installed, c.runs) << "listed with the ready models";
        // The provider is selected in both cases, so this shows that selection alone does not make
        // a row active; the model also has to run.
        EXPECT_EQ(apple->active, c.runs);
        // The note explains why the model cannot be used, so a row that is ready carries none.
        EXPECT_EQ(apple->note.has_value(), !c.runs);
        EXPECT_EQ(status(catalog, "apple_intelligence").available, c.runs);
    }
    // The bridge used in the loop no longer exists here, so the application must not keep pointing
    // to it.
    h_.app.bridge = &system_platform_bridge();
}

}  // namespace
}  // namespace wim_dax::llm::refine_models
