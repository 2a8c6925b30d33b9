/*
 * Decides whether a local model folder looks complete enough to load, and which repository stands
 * for a model id. The folder check looks only at names and file types, never at contents, and
 * treats file system errors as not ready. The repository lookup asks the sidecar records first and
 * then the table here.
 */
#include "stt/servers/mlx_model_source.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include "models/sidecar/sidecar_stt_spec.h"

namespace wim_dax::stt::servers {
namespace {

namespace fs = std::filesystem;

// Ids are matched exactly. An entry whose id also has a sidecar record is never reached, because
// the record wins.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kFurtherRepos{{
    {"mlx-parakeet-v3", "mlx-community/parakeet-tdt-0.6b-v3"},
    {"mlx-voxtral-mini-3b", "mlx-community/Voxtral-Mini-3B-2507-bf16"},
    {"mlx-parakeet-tdt-1.1b", "mlx-community/parakeet-tdt-1.1b"},
    {"mlx-parakeet-tdt-ctc-110m", "mlx-community/parakeet-tdt_ctc-110m"},
    {"mlx-whisper-large-v3-turbo", "mlx-community/whisper-large-v3-turbo-asr-fp16"},
    {"mlx-distil-whisper-large-v3", "distil-whisper/distil-large-v3"},
    {"mlx-parakeet-tdt-ctc-0.6b-ja", "mlx-community/parakeet-tdt_ctc-0.6b-ja"},
    {"mlx-voxtral-mini-4b-realtime", "mlx-community/Voxtral-Mini-4B-Realtime-2602-4bit"},
}};

bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool has_any_safetensors(const fs::path& folder) {
    std::error_code error;
    // Looks at the folder itself, not at subfolders. A failure to open it or to step on sets the
    // error, which ends the loop with false instead of an exception.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".safetensors") {
            return true;
        }
    }
    return false;
}

}  // namespace

bool is_mlx_model_dir_ready(std::string_view model_id, const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return false;
    }
    const auto required =
        model_id == "mlx-fireredasr2-aed"
            ? std::vector<std::string_view>{"cmvn.json", "config.json", "dict.txt",
                                            "model.safetensors", "train_bpe1000.model"}
            : std::vector<std::string_view>{"config.json"};
    if (!std::ranges::all_of(required,
                             [&](std::string_view name) { return is_file(folder / name); })) {
        return false;
    }
    // Weights split into parts, such as "model-00001-of-00002.safetensors", pass through the
    // second test. One such file is enough, so a folder with some parts still absent also counts
    // as ready.
    return is_file(folder / "model.safetensors") || has_any_safetensors(folder);
}

std::optional<std::string_view> mlx_stt_repo_for_model(std::string_view model_id) {
    if (const auto* spec = models::sidecar::sidecar_stt_spec_for_model(model_id)) {
        return spec->repo;
    }
    const auto further = std::ranges::find(kFurtherRepos, model_id,
                                           &std::pair<std::string_view, std::string_view>::first);
    // An unknown id is an ordinary result, not an error: the caller gets nullopt.
    if (further == kFurtherRepos.end()) {
        return std::nullopt;
    }
    return further->second;
}

}  // namespace wim_dax::stt::servers
