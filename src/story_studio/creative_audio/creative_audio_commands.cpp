/*
 * Connects the creative-audio commands to the dispatcher and implements deleting a model and
 * cancelling its download. Handlers turn the call's arguments into typed values, run the operation
 * and convert its result to JSON or an error text. Deletion goes from catalog lookup through file
 * removal to clearing the stored selection, then looks the model up again for the answer.
 * Cancelling only raises a flag that the running download reads, so it returns before the download
 * has stopped.
 */
#include "story_studio/creative_audio/creative_audio_commands.h"

#include <filesystem>

#include <fmt/core.h>

#include "command_frame/settings_frame/command_table.h"
#include "settings/field/selected_creative_audio_model_id.h"
#include "settings/settings_copy.h"
#include "story_studio/creative_audio/creative_audio_downloads_registry.h"
#include "story_studio/creative_audio/creative_audio_model_download.h"
#include "story_studio/creative_audio/stable_audio3_runtime.h"

namespace wim_dax::story_studio::creative_audio {

namespace declared = command_frame::declarations;

namespace {

namespace fs = std::filesystem;
namespace frame = command_frame::settings_frame;

// The one file the entry owns; the three shared weights, the environment and scripts stay.
std::string_view own_weight_file(std::string_view model_id) {
    // Any id other than the sfx one gets the music file, so callers must check
    // is_stable_audio3_model first. The names must match those in stable_audio3_weight_files, or
    // the entry would still count as installed after its removal.
    return model_id == kStableAudio3SfxId ? "models/mlx/dit_sm-sfx_f16.npz"
                                          : "models/mlx/dit_sm-music_f16.npz";
}

// `{"mode": ...}`, or that object as the one element of an array.
std::expected<StorySoundMode, std::string> decode_prepare_request(const nlohmann::json& arguments) {
    // Arguments that are not an object are handled like an object without the key: both end in the
    // missing-argument error.
    const auto request = arguments.is_object() ? arguments.find("request") : arguments.end();
    if (request == arguments.end()) {
        // The bridge's own text for a missing argument.
        return std::unexpected(
            std::string("invalid args `request` for command `prepare_stable_audio3`: command "
                        "prepare_stable_audio3 missing required key request"));
    }
    // Only an array of exactly one element is unwrapped. An empty or longer array stays an array,
    // fails the object test below and gives the `mode` error.
    const auto& value = request->is_array() && request->size() == 1 ? (*request)[0] : *request;
    // The order of the tests matters: indexing a const JSON object needs the key to be present,
    // and get would throw on a value that is not a string.
    const auto mode = value.is_object() && value.contains("mode") && value["mode"].is_string()
                          ? parse_story_sound_mode(value["mode"].get<std::string>())
                          : std::nullopt;
    if (!mode) {
        return std::unexpected(
            std::string("invalid args `request` for command `prepare_stable_audio3`: unknown or "
                        "missing `mode`"));
    }
    return *mode;
}

// Expects an id that has already matched a catalog entry. For an empty id the folder would be the
// models root, and remove_all would take every model with it.
std::expected<void, std::string> remove_model_files(const std::string& model_id) {
    std::error_code error;
    if (is_stable_audio3_model(model_id)) {
        const auto runtime = resolve_stable_audio3_runtime_dir();
        if (!runtime) {
            return std::unexpected(runtime.error());
        }
        const auto file = *runtime / own_weight_file(model_id);
        // Removal returns false without an error when the file vanished after the exists check.
        // That is the wanted end state, so only a real error is reported.
        if (fs::exists(file, error) && !fs::remove(file, error) && error) {
            return std::unexpected(
                fmt::format("Failed to remove creative audio model file '{}': {}", file.string(),
                            error.message()));
        }
        return {};
    }
    const auto folder = hf_creative_model_dir(model_id);
    if (!folder) {
        return std::unexpected(folder.error());
    }
    // A folder that is not there counts as removed.
    if (fs::exists(*folder, error)) {
        fs::remove_all(*folder, error);
        if (error) {
            return std::unexpected(
                fmt::format("Failed to remove creative audio model files '{}': {}",
                            folder->string(), error.message()));
        }
    }
    return {};
}

}  // namespace

void clear_creative_audio_selection_if(const CreativeAudioServices& services,
                                       const std::string& model_id) {
    // Records whether the stored id really matched, so that the event goes out only for an actual
    // change and after the settings update has returned. An unset selection equals no id.
    bool cleared = false;
    services.settings.update_settings([&](settings::AppSettings& s) {
        auto& selected = settings::field::selected_creative_audio_model_id(s);
        if (selected == model_id) {
            selected.reset();
            cleared = true;
        }
    });
    if (cleared) {
        (void)services.events.emit("creative-audio-selection-changed", "");
    }
}

std::expected<CreativeAudioModelDescriptor, std::string> delete_creative_audio_model(
    const CreativeAudioServices& services, const std::string& model_id) {
    const auto model = find_creative_audio_model(*settings::read_copy(services.settings), model_id);
    if (!model) {
        return model;
    }
    // Refused during a download, which would otherwise lose files it is still writing.
    if (active_creative_audio_download_ids().contains(model_id)) {
        return std::unexpected(fmt::format("{} is currently downloading.", model->label));
    }
    // Deleting a model that is not installed succeeds and returns its descriptor, with files and
    // selection left alone.
    if (!model->installed) {
        return model;
    }
    if (auto removed = remove_model_files(model_id); !removed) {
        return std::unexpected(removed.error());
    }
    // Comes after the removal, so a failed delete keeps the user's selection.
    clear_creative_audio_selection_if(services, model_id);
    // The descriptor read at the start still says installed; a new lookup reports the state after
    // the removal.
    return find_creative_audio_model(*settings::read_copy(services.settings), model_id);
}

void cancel_creative_audio_model_download(const CreativeAudioServices& services,
                                          const std::string& model_id) {
    // Without a flag no download is running under this id, so no progress event is sent either.
    const auto flag = creative_audio_download_cancel_flag(model_id);
    if (!flag) {
        return;
    }
    // Before the flag: the download answers it with "cancelled", which must stay the last word.
    emit_creative_audio_download_progress(services.events, model_id, "cancelling");
    (*flag)->store(true);
}

std::expected<void, std::string> register_creative_audio_commands(
    platform::CommandDispatcher& dispatcher, const CreativeAudioServices& services) {
    // The handlers keep this pointer, not a copy, so the services object must outlive every call
    // made through the dispatcher.
    const auto* s = &services;
    // Wraps to_json because an overloaded function name cannot be passed as a callable on its own.
    const auto descriptor_json = [](const CreativeAudioModelDescriptor& model) {
        return to_json(model);
    };
    return frame::add_commands(
        dispatcher,
        {
            frame::no_argument<declared::get_creative_audio_model_catalog>([s] {
                return frame::command_answer(
                    build_creative_audio_model_catalog(*settings::read_copy(s->settings)),
                    [](const CreativeAudioModelCatalog& catalog) { return to_json(catalog); });
            }),
            frame::one_argument<declared::delete_creative_audio_model, std::string>(
                [s, descriptor_json](const std::string& id) {
                    return frame::command_answer(delete_creative_audio_model(*s, id),
                                                 descriptor_json);
                }),
            frame::one_argument<declared::cancel_creative_audio_model_download, std::string>(
                [s](const std::string& id) {
                    cancel_creative_audio_model_download(*s, id);
                    // The answer is success even when there was nothing to cancel.
                    return std::expected<void, std::string>();
                }),
            frame::one_argument<declared::download_creative_audio_model, std::string>(
                [s, descriptor_json](const std::string& id) {
                    return frame::command_answer(run_creative_audio_model_download(*s, id),
                                                 descriptor_json);
                }),
            frame::no_argument<declared::get_stable_audio3_status>([] {
                return frame::command_answer(
                    stable_audio3_status(),
                    [](const StableAudio3Status& status) { return to_json(status); });
            }),
            command_frame::settings_frame::declared_entry<declared::prepare_stable_audio3>(
                [s](const platform::CommandCall& call) -> platform::CommandResult {
                    // Decoded by hand because the request may come as an object or wrapped in an
                    // array; a bad request returns before any preparation starts.
                    const auto mode = decode_prepare_request(call.arguments);
                    if (!mode) {
                        return std::unexpected(mode.error());
                    }
                    return frame::command_answer(
                        prepare_stable_audio3(*s, *mode),
                        [](const StableAudio3Status& status) { return to_json(status); });
                }),
            frame::no_argument<declared::get_active_creative_audio_downloads>([] {
                // Copied into a vector for the answer, which is empty when nothing is downloading.
                const auto ids = active_creative_audio_download_ids();
                return frame::command_answer(std::expected<std::vector<std::string>, std::string>(
                    std::vector<std::string>(ids.begin(), ids.end())));
            }),
        });
}

}  // namespace wim_dax::story_studio::creative_audio
