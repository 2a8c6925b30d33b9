/*
 * Loads a model file's weights through one process-wide holder, so that engines on the same path
 * share them.
 */
#include "stt/engines/parakeet_tdt/shared_weights.h"

#include "stt/engines/shared_by_file.h"

namespace wim_dax::stt::engines::parakeet_tdt {

std::expected<std::shared_ptr<const Weights>, std::string> shared_weights(
    ModelFile& file, const std::filesystem::path& path) {
    static SharedByFile<const Weights> held;
    // The path is the key but the weights come from `file`, so both must name the same file.
    return held.get(path, {}, [&]() -> std::expected<std::shared_ptr<const Weights>, std::string> {
        auto loaded = load_weights(file);
        if (!loaded) {
            return std::unexpected(loaded.error());
        }
        return std::shared_ptr<const Weights>(std::move(*loaded));
    });
}

}  // namespace wim_dax::stt::engines::parakeet_tdt
