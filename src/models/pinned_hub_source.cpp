/*
 * Holds the compiled-in table of pinned models and finds a row by its exact id. The table and its
 * strings are constants that live as long as the program, so the spans, views and pointers handed
 * out stay valid.
 */
#include "models/pinned_hub_source.h"

#include <algorithm>

#include <fmt/core.h>

#include "models/hf_collection.h"

namespace wim_dax::models {
namespace {

// The 8-bit conversion: the size of the maker's own archive, and what the engine loads.
constexpr PinnedHubFile kMoonshineBase[] = {
    {"onnx/encoder_model_quantized.onnx", "encoder_model.onnx", 20513063,
     "1dd9ab0a7f987113d30affcba5a068d11c8f90fa0223caa3e491ade431ad9751"},
    {"onnx/decoder_model_merged_quantized.onnx", "decoder_model_merged.onnx", 42498870,
     "cc9f3cd6698a369c6008b41aa60aa3fb3322e7f03c9bdf19d8e6b7200afca4f3"},
    {"tokenizer.json", "tokenizer.json", 3761754,
     "7b913404bdd039af4756783218af4440bc07fb7d6d8258d677e34f95b3ec416f"},
};

// Each row's file span points at an array declared above, which must therefore be a constant with
// static storage too.
constexpr PinnedHubSource kSources[] = {
    {"moonshine-base", "onnx-community/moonshine-base-ONNX",
     "b1e9b6aae3c3c7298f10c3798393fdf38e8fbbad", kMoonshineBase},
};

}  // namespace

std::span<const PinnedHubSource> pinned_hub_sources() {
    return kSources;
}

const PinnedHubSource* pinned_hub_source(std::string_view model_id) {
    // The first match wins, so a model id may appear in one row only.
    const auto found = std::ranges::find(kSources, model_id, &PinnedHubSource::model_id);
    return found == std::end(kSources) ? nullptr : &*found;
}

std::string pinned_hub_page_url(const PinnedHubSource& source) {
    return fmt::format("{}/{}/tree/{}", kHuggingFaceWebUrl, source.repo_id, source.revision);
}

}  // namespace wim_dax::models
