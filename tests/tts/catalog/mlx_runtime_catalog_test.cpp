// The runtime catalogue of the mlx-audio back end, made from the MLX table.
#include "tts/catalog/mlx_runtime_catalog.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "catalog_home.h"

namespace wim_dax::tts::catalog {
namespace {

using test::CatalogHome;
using MlxTtsModels = CatalogHome;

TEST_F(MlxTtsModels, ProvidersInTheOrderOfTheirFirstRowWithThatRowsLicence) {
    // The expected order is worked out from the same table that is passed in, so new table rows do
    // not need a second list kept in step here.
    const auto providers = mlx_runtime_catalog_providers(mlx_tts_model_table());
    std::vector<std::string_view> first_rows;
    for (const auto& row : mlx_tts_model_table()) {
        // Keeps an id only when it is first met, which preserves table order: rows of providers a,
        // b, a give a, b.
        if (std::ranges::find(first_rows, row.provider_id) == first_rows.end()) {
            first_rows.push_back(row.provider_id);
        }
    }
    // These views point into the strings held by providers, which must therefore stay alive and
    // unchanged until the comparison is done.
    std::vector<std::string_view> ids;
    for (const auto& provider : providers) {
        ids.emplace_back(provider.id);
    }
    // A mismatch ends the test here, because the checks below address providers by position and by
    // id.
    ASSERT_EQ(ids, first_rows) << "each provider once, in the order of its first row";
    // The first provider is compared in full, including the single supported platform and a
    // licence that is absent, not empty text.
    EXPECT_EQ(providers[0],
              (RuntimeListenProviderCatalogEntry{
                  .id = "mlx_kokoro",
                  .label = "MLX Kokoro",
                  .description = "Metal-accelerated Kokoro synthesis through mlx-audio.",
                  .source_label = "mlx-audio runtime",
                  .provider = {.id = "mlx_kokoro",
                               .label = "MLX Kokoro",
                               .engine_family = "mlx_audio",
                               .supported_platforms = {"darwin"},
                               .license_label = std::nullopt}}));
    EXPECT_EQ(providers[2].id, "mlx_qwen3tts");
    // Looks a provider up by its id and reads the licence from the nested definition. The id must
    // exist, since the search result is dereferenced at once.
    const auto licence = [&](std::string_view id) {
        return std::ranges::find(providers, id, &RuntimeListenProviderCatalogEntry::id)
            ->provider.license_label;
    };
    // A provider whose first row has no licence reports none, even if the table lists further rows
    // for it.
    EXPECT_EQ(licence("mlx_dia"), std::nullopt);
    EXPECT_EQ(licence("mlx_spark"), std::nullopt);
    EXPECT_EQ(licence("mlx_oute"), "CC-BY-NC-SA-4.0");
    EXPECT_EQ(licence("mlx_breeze_tts"), "BreezeBlue Research and Non-Commercial License");
}

TEST_F(MlxTtsModels, ModelEntriesWithReadinessAndCapabilities) {
    // An installed copy: config and weights in the model's folder under the store's MLX folder.
    test::touch(store() / "MLX" / "Dia-1.6B-fp16" / "config.json", "{}");
    // Both files must be in place before the catalogue is built below, because readiness is read
    // from the finished entries and is not asked for again.
    test::touch(store() / "MLX" / "Dia-1.6B-fp16" / "model.safetensors");
    const auto models = mlx_runtime_catalog_models(settings, mlx_tts_model_table());
    // Fatal on a mismatch, since the fixed positions used below rely on one entry for each table
    // row.
    ASSERT_EQ(models.size(), mlx_tts_model_table().size()) << "one entry per row";
    // Nothing was placed for Kokoro, so its status is "missing" with one issue that names the
    // model. An installed model, as checked for Dia below, has "ready" and an empty issue list.
    EXPECT_EQ(
        models[0].readiness,
        (RuntimeListenReadiness{
            "missing",
            "mlx-audio runtime",
            {"Kokoro 82M is available from Hugging Face but is not installed locally yet."}}));
    EXPECT_EQ(models[0].source_label, "mlx-audio runtime");
    EXPECT_TRUE(models[0].style_controls.empty());
    const auto& dia = models[4];
    // Guards the fixed position: if the table order changes, the test stops with the unexpected id
    // instead of comparing another model's readiness.
    ASSERT_EQ(dia.id, "dia-1.6b");
    EXPECT_EQ(dia.readiness, (RuntimeListenReadiness{"ready", "mlx-audio runtime", {}}));
    // Gathered in catalogue order, so the comparison below pins both which models take inline tags
    // and the order they come in. A new tagged model must be added there at its place.
    std::vector<std::string> tagged;
    for (const auto& model : models) {
        EXPECT_TRUE(model.capabilities.supports_basic_tts) << model.id;
        EXPECT_FALSE(model.capabilities.supports_streaming) << model.id;
        if (model.capabilities.supports_inline_tags) {
            tagged.push_back(model.id);
        }
    }
    EXPECT_EQ(tagged, (std::vector<std::string>{"dia-1.6b", "bark-small", "breeze-tts-2-4bit",
                                                "breeze-tts-2-bf16"}));
    // Flags that are not named are expected at their defaults, so this entry must not gain
    // streaming or inline tags.
    EXPECT_EQ(models[2].capabilities,
              (RuntimeListenCapabilities{.supports_basic_tts = true,
                                         .supports_voice_cloning = true,
                                         .supports_instruction_prompt = true}));
    // The order of the languages counts as well, as the vectors are compared element by element.
    EXPECT_EQ(models[2].supported_languages,
              (std::vector<std::string>{"zh", "en", "ja", "ko", "mul"}));
}

}  // namespace
}  // namespace wim_dax::tts::catalog
