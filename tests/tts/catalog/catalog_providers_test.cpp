// The provider rows of the speech catalogue.
#include "tts/catalog/catalog_providers.h"

#include <algorithm>

#include "catalog_home.h"
#include "settings/field/local_privacy_mode.h"

namespace wim_dax::tts::catalog {
namespace {

using models::CapabilityFlags;
using models::ProviderDescriptor;
using SpeechCatalogProviders = test::CatalogHome;

// Reduces rows to their ids in row order, so a single comparison against a list checks which rows
// exist, their order and that none is repeated.
std::vector<std::string> ids(const std::vector<ProviderDescriptor>& rows) {
    std::vector<std::string> names;
    for (const auto& row : rows) {
        names.push_back(row.id);
    }
    return names;
}

// Finds the row by projecting each descriptor to its id. The id must be among the rows, because
// the result of the search is dereferenced directly. The reference points into the vector passed
// in, so a caller either keeps that vector in a local or reads the field within the same
// expression.
const ProviderDescriptor& row_of(const std::vector<ProviderDescriptor>& rows, std::string_view id) {
    return *std::ranges::find(rows, id, &ProviderDescriptor::id);
}

TEST_F(SpeechCatalogProviders, TheBuiltInOrderWithAndWithoutTheLocalSidecar) {
    using Ids = std::vector<std::string>;
    // The flag decides whether the sidecar row is listed at all; whether a listed row can be used
    // is a separate matter, held in its available field.
    EXPECT_EQ(ids(builtin_tts_providers(settings, false)),
              (Ids{"system_builtin", "sherpa_pack", "qwen3_native", "openvoice", "chatterbox",
                   "kokoro", "xtts", "supertonic", "lfm_audio_gguf", "vibevoice"}));
    // With the flag set, local_sidecar_api comes third, between sherpa_pack and qwen3_native, and
    // the other ten rows keep their relative order.
    EXPECT_EQ(
        ids(builtin_tts_providers(settings, true)),
        (Ids{"system_builtin", "sherpa_pack", "local_sidecar_api", "qwen3_native", "openvoice",
             "chatterbox", "kokoro", "xtts", "supertonic", "lfm_audio_gguf", "vibevoice"}));
}

TEST_F(SpeechCatalogProviders, TheFixedRows) {
    // The flag must be true here, since the local_sidecar_api row looked up further down exists
    // only then.
    const auto rows = builtin_tts_providers(settings, true);
    // Comparing the whole descriptor also pins what is not spelled out: capability flags missing
    // from the initializer are expected at their defaults, so a system row that gained
    // downloadable would fail.
    EXPECT_EQ(
        row_of(rows, "system_builtin"),
        (ProviderDescriptor{
            .id = "system_builtin",
            .domain = models::ModelDomain::Tts,
            .source_kind = models::CatalogSourceKind::Builtin,
            .label = "System Built-In",
            .description = "Use platform speech synthesis and choose from installed system voices.",
            .source_label = "Platform runtime",
            .source_url = std::nullopt,
            .runtime = {"system_tts", "OS speech runtime", "system", true},
            .available = true,
            .local_only = true,
            .license_label = std::nullopt,
            .capabilities = {.loadable = true, .local_only = true}}));
    // The references taken from here on stay valid because rows is a local that is not changed
    // again.
    const auto& sherpa = row_of(rows, "sherpa_pack");
    EXPECT_EQ(sherpa.source_url, "https://github.com/k2-fsa/sherpa-onnx/releases/tag/tts-models");
    EXPECT_EQ(sherpa.runtime,
              (models::RuntimeRequirement{"sherpa_onnx", "Sherpa ONNX offline runtime",
                                          "sherpa_onnx", true}));
    EXPECT_EQ(sherpa.license_label, "Sherpa ONNX model assets");
    EXPECT_TRUE(sherpa.capabilities.downloadable);
    const auto& sidecar = row_of(rows, "local_sidecar_api");
    EXPECT_EQ(sidecar.label, "Local Sidecar API");
    EXPECT_EQ(sidecar.runtime,
              (models::RuntimeRequirement{"local_sidecar_api", "Local speech API runtime",
                                          "sidecar", true}));
    EXPECT_TRUE(sidecar.available);
    const auto& qwen3 = row_of(rows, "qwen3_native");
    EXPECT_EQ(qwen3.source_url, "https://huggingface.co/Qwen/Qwen3-TTS-12Hz-0.6B-Base");
    // The flags are compared as one value, so a flag added to this row must be added here too.
    // Inline tags are not named and are therefore expected at their default.
    EXPECT_EQ(qwen3.capabilities, (CapabilityFlags{.downloadable = true,
                                                   .loadable = true,
                                                   .local_only = true,
                                                   .supports_streaming = true,
                                                   .supports_voice_cloning = true,
                                                   .supports_instruction_prompt = true}));
}

TEST_F(SpeechCatalogProviders, OneRowPerRuntimeModelFamily) {
    // Holds just what differs between the managed families; the loop below builds the rest of each
    // expected row from the id and the shared texts.
    const struct {
        const char* id;
        const char* label;
        // The owner and name part of the model page address; the loop puts the host in front.
        const char* repo;
        const char* licence;
        // Expected value of supports_voice_cloning.
        bool cloning;
        // Expected value of supports_inline_tags.
        bool tags;
    } cases[] = {
        {"openvoice", "OpenVoice", "Tavrolin/OpenVoice", "MIT", true, false},
        {"chatterbox", "Chatterbox", "ResembleAI/chatterbox", "Apache-2.0", true, true},
        {"kokoro", "Kokoro 82M", "Tavrolin/kokoro", "Apache-2.0", false, false},
        {"xtts", "XTTS v2", "coqui/XTTS-v2", "Coqui Public Model License", true, false},
        {"supertonic", "Supertonic 3", "Supertone/supertonic-3", "OpenRAIL-M", false, true},
    };
    // The list without the sidecar is enough, as none of the ids in the table is the sidecar's.
    const auto rows = builtin_tts_providers(settings, false);
    for (const auto& c : cases) {
        const auto& row = row_of(rows, c.id);
        // Adds the id to each failure message in this iteration, since the checks below share
        // their line numbers across the five families.
        SCOPED_TRACE(c.id);
        EXPECT_EQ(row.label, c.label);
        // The first operand has to be a std::string, because two C strings cannot be joined with a
        // plus sign.
        EXPECT_EQ(row.source_url, std::string("https://huggingface.co/") + c.repo);
        EXPECT_EQ(row.license_label, c.licence);
        EXPECT_EQ(row.source_label, "Wim Dax managed runtime");
        // The runtime id is the row id with a prefix, while the engine family is the bare id: xtts
        // gives "managed_xtts" and "xtts".
        EXPECT_EQ(row.runtime, (models::RuntimeRequirement{std::string("managed_") + c.id,
                                                           "Speech runtime", c.id, true}));
        // Streaming and instruction prompts are left at their defaults for these families, so
        // turning either on for one of them fails here.
        EXPECT_EQ(row.capabilities, (CapabilityFlags{.downloadable = true,
                                                     .loadable = true,
                                                     .local_only = true,
                                                     .supports_voice_cloning = c.cloning,
                                                     .supports_inline_tags = c.tags}));
        EXPECT_TRUE(row.available);
    }
    EXPECT_EQ(row_of(rows, "kokoro").description,
              "Fast local speech model tuned for lightweight high-quality playback. Managed by "
              "Wim Dax and served through the bundled Speech runtime.");
}

TEST_F(SpeechCatalogProviders, PrivacyModeWithARemoteEndpointMakesTheLocalSidecarUnavailable) {
    // The host belongs to a range reserved for documentation, so it stands for a remote machine
    // and not for loopback.
    home.set_env("WIM_DAX_TTS_SIDECAR_URL", "http://192.0.2.7:8008/v1/audio/speech");
    // The first check runs with privacy mode still off, which shows that the remote endpoint alone
    // does not make the row unavailable. The temporary vector lives until the end of the full
    // expression, so reading the field through row_of works.
    EXPECT_TRUE(row_of(builtin_tts_providers(settings, true), "local_sidecar_api").available);
    // The accessor yields a reference into the fixture's settings, so this assignment is what the
    // next call sees. The row must still be listed afterwards; only its available field turns
    // false.
    settings::field::local_privacy_mode(settings) = true;
    EXPECT_FALSE(row_of(builtin_tts_providers(settings, true), "local_sidecar_api").available);
}

// Builds a model entry in which only the capabilities matter. Its provider id "p" matches no
// provider used below, yet the flags still count, so the descriptor takes the models it is handed
// without matching them by provider id.
RuntimeListenModelCatalogEntry model_with(RuntimeListenCapabilities capabilities) {
    return {.id = "m", .provider_id = "p", .capabilities = capabilities};
}

TEST_F(SpeechCatalogProviders, RuntimeProvidersTakeTheirDefinitionAndTheirKeptModels) {
    // The entry and its nested definition carry different ids and labels on purpose, so that
    // taking a value from the wrong one shows up in the comparison.
    const RuntimeListenProviderCatalogEntry dia{
        .id = "mlx_dia",
        .label = "Dia",
        .description = "d",
        .source_label = "s",
        .provider = {.id = "dia_def", .label = "Dia Def", .engine_family = "mlx_audio"}};
    // The models are named locals because the call takes their addresses.
    const auto streaming = model_with({.supports_basic_tts = true, .supports_streaming = true});
    const auto tagged = model_with({.supports_basic_tts = true, .supports_inline_tags = true});
    // Each model brings one flag the other lacks, and the row is expected to have both:
    // capabilities are the union over the models, not those of the first one.
    const auto row = runtime_provider_descriptor(dia, {&streaming, &tagged});
    // The row's id and label come from the entry, "mlx_dia" and "Dia". Its runtime comes from the
    // definition: "dia_def" becomes "runtime_dia_def" and "Dia Def" becomes "Dia Def runtime".
    EXPECT_EQ(row, (ProviderDescriptor{
                       .id = "mlx_dia",
                       .domain = models::ModelDomain::Tts,
                       .source_kind = models::CatalogSourceKind::Runtime,
                       .label = "Dia",
                       .description = "d",
                       .source_label = "s",
                       .source_url = std::nullopt,
                       .runtime = {"runtime_dia_def", "Dia Def runtime", "mlx_audio", true},
                       .available = true,
                       .local_only = true,
                       .license_label = std::nullopt,
                       .capabilities = {.downloadable = true,
                                        .loadable = true,
                                        .local_only = true,
                                        .supports_streaming = true,
                                        .supports_inline_tags = true}}));
    // A copy, as dia is const. The nested definition keeps its id and label and gains only a
    // licence, which the row must pass on.
    auto kokoro = dia;
    kokoro.id = "kokoro";
    kokoro.provider.license_label = "MIT";
    // With an empty model list there is nothing to take streaming from, and the row is not
    // downloadable either.
    const auto plain = runtime_provider_descriptor(kokoro, {});
    EXPECT_FALSE(plain.capabilities.downloadable);
    EXPECT_FALSE(plain.capabilities.supports_streaming);
    EXPECT_EQ(plain.license_label, "MIT");
}

}  // namespace
}  // namespace wim_dax::tts::catalog
