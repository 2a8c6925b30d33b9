/*
 * Decides whether a catalogue model can be downloaded and, if not, says why. None means there is
 * no objection. The reasons are tried from the most basic one, that the model cannot be used here,
 * down to a source that is not known.
 */
#include "models/download_refusal.h"

#include <fmt/core.h>

#include "models/engine_support.h"
#include "models/hub_checkpoint_source.h"
#include "models/model_catalog.h"

namespace wim_dax::models {

std::optional<std::string> download_refusal(const ModelInfo& model, bool system_speech) {
    // Comes before the address check, so a model that cannot run here is refused even when it has
    // a URL.
    if (const auto reason = stt_model_unavailable_reason(model, system_speech)) {
        return fmt::format("{} cannot be downloaded: {}", model.name, *reason);
    }
    if (model.url) {
        return std::nullopt;
    }
    // Has to come before missing_source_reason, which returns none for system engines; that would
    // read as leave to download.
    if (is_system_engine(model.engine_type)) {
        return fmt::format("{} is built in and needs no download.", model.name);
    }
    return missing_source_reason(model);
}

std::optional<std::string> missing_source_reason(const ModelInfo& model) {
    if (model.url || model.is_custom || is_system_engine(model.engine_type)) {
        return std::nullopt;
    }
    const auto variable = download_mirror_variable(model.id);
    // The sentence names both the checkpoint and the variable, so both must be known. With the
    // variable alone the next sentence applies, and without it the last.
    if (const auto repo = unserved_checkpoint(model.id); repo && variable) {
        return fmt::format(
            "{} cannot be downloaded: the model hub here does not serve {}, the checkpoint Wim "
            "Dax would make it from. Place its folder among the models, or set {} to a mirror of "
            "its archive.",
            model.name, *repo, *variable);
    }
    if (variable) {
        return fmt::format(
            "{} cannot be downloaded: its files come from a server this build does not know. "
            "Set {} to a mirror to enable it.",
            model.name, *variable);
    }
    return fmt::format("{} cannot be downloaded: this build knows no address for its files.",
                       model.name);
}

}  // namespace wim_dax::models
