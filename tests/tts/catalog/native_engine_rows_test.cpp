// The catalogue rows of the LFM audio and VibeVoice engines.
#include "tts/catalog/native_engine_rows.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/storage/storage_paths.h"
#include "settings/field/speech_runtime_path.h"
#include "settings/settings_copy.h"
#include "support/temp_home.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

// Creates missing parent folders first, because opening a stream does not. The stream is a
// temporary, so the file is written and closed when the statement ends and later checks can see
// it.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

TEST(EngineChecks, TheTwoNativeEngineProviderRows) {
    test::TempHome home;
    settings::SettingsCopy settings_copy;
    const settings::AppSettings& settings = *settings_copy;
    // The second argument is the Labs switch. With it off and no engine files placed by this test,
    // both rows are still listed; they are just not available.
    const auto rows = native_engine_provider_rows(settings, false);
    // Fatal on a mismatch, as the two rows are addressed by position below.
    ASSERT_EQ(rows.size(), 2u);
    // One value serves both rows: the two engines are expected to offer the same capabilities,
    // with cloning, streaming and the other flags at their defaults.
    const models::CapabilityFlags capabilities{
        .downloadable = true, .loadable = true, .local_only = true};
    // The comparison covers the whole descriptor, so a change to any text, licence label or
    // runtime field in the row has to be repeated here.
    EXPECT_EQ(rows[0],
              (models::ProviderDescriptor{
                  .id = "lfm_audio_gguf",
                  .domain = models::ModelDomain::Tts,
                  .source_kind = models::CatalogSourceKind::Builtin,
                  .label = "LFM Audio (GGUF)",
                  .description = "Liquid LFM2.5-Audio 1.5B running through the bundled native "
                                 "llama-liquid-audio runner.",
                  .source_label = "Wim Dax model assets",
                  .source_url = "https://huggingface.co/LiquidAI/LFM2.5-Audio-1.5B",
                  .runtime = {.id = "lfm_audio_gguf",
                              .label = "LFM Audio native runner",
                              .engine_family = "lfm_audio_gguf",
                              .auto_routed = true},
                  .available = false,
                  .local_only = true,
                  .license_label = "LFM Open License v1.0",
                  .capabilities = capabilities}));
    // Unlike the first row, this one depends on Labs, which its description tells the user.
    // Availability is false here, while the capabilities still describe what the engine can do.
    EXPECT_EQ(rows[1], (models::ProviderDescriptor{
                           .id = "vibevoice",
                           .domain = models::ModelDomain::Tts,
                           .source_kind = models::CatalogSourceKind::Builtin,
                           .label = "VibeVoice (Experimental)",
                           .description = "Microsoft VibeVoice-Realtime 0.5B via PyTorch bridge. "
                                          "Research license — enable Labs to use.",
                           .source_label = "Research-licensed model",
                           .source_url = "https://huggingface.co/microsoft/VibeVoice-Realtime-0.5B",
                           .runtime = {.id = "vibevoice",
                                       .label = "VibeVoice Python bridge",
                                       .engine_family = "vibevoice",
                                       .auto_routed = true},
                           .available = false,
                           .local_only = true,
                           .license_label = "Research-only",
                           .capabilities = capabilities}));
}

TEST(EngineChecks, TheRowsBecomeAvailableWithTheirFiles) {
    test::TempHome home;
    // Calling value() throws when no store folder can be given, so the test stops before it writes
    // anywhere.
    const auto store = core::tts_store_dir().value();
    for (const auto* file :
         {"LFM2.5-Audio-1.5B-Q4_0.gguf", "mmproj-LFM2.5-Audio-1.5B-Q4_0.gguf",
          "vocoder-LFM2.5-Audio-1.5B-Q4_0.gguf", "tokenizer-LFM2.5-Audio-1.5B-Q4_0.gguf",
          "runner/llama-liquid-audio-cli"}) {
        // Places the main model, its three companion files and the runner, which sits in a
        // subfolder that touch creates. Each file holds a single "x", so the row's availability
        // rests on the files being there and not on valid model data.
        touch(store / "lfm-audio-gguf" / file);
    }
    for (const auto* file : {"model.safetensors", "preprocessor_config.json", "config.json"}) {
        // The snapshot for the second engine. By itself it is not enough, as the first check below
        // shows.
        touch(store / "vibevoice" / file);
    }
    settings::SettingsCopy settings_copy;
    settings::AppSettings& settings = *settings_copy;
    // Labs is on for this check, so the switch cannot be the reason for the false result.
    EXPECT_FALSE(native_engine_provider_rows(settings, true)[1].available)
        << "a complete snapshot without the speech runtime's bridge cannot render";
    // The checkout is built from three parts: the bridge script, the folder of streaming voices
    // and a Python interpreter in the virtual environment. The voices folder is left empty, and
    // the row still becomes available at the end.
    const auto checkout = home.root() / "speech-runtime";
    touch(checkout / "vibevoice_bridge.py");
    fs::create_directories(checkout / "vendor" / "VibeVoice" / "demo" / "voices" /
                           "streaming_model");
    fs::create_directories(checkout / ".venv" / "bin");
    // A link is enough to stand in for a real virtual environment, whose interpreter is commonly a
    // link too.
    fs::create_symlink("/usr/bin/python3", checkout / ".venv" / "bin" / "python");
    // Set after the first check on purpose: until now the settings did not point to this checkout,
    // and from here on the calls below find it.
    settings::field::speech_runtime_path(settings) = checkout.string();
    // One result is used for both rows, which shows that the first engine needs only its files,
    // while the second also needs the switch.
    const auto labs_off = native_engine_provider_rows(settings, false);
    EXPECT_TRUE(labs_off[0].available);
    EXPECT_FALSE(labs_off[1].available);  // Labs off: never, whatever is on disk
    // The same files and settings as in the call before, with just the switch changed, so the
    // switch alone accounts for the different result.
    EXPECT_TRUE(native_engine_provider_rows(settings, true)[1].available);
}

}  // namespace
}  // namespace wim_dax::tts
