#include "commands/speech_analysis/speech_analysis_commands.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <fmt/core.h>

#include "command_frame/settings_frame/command_table.h"
#include "commands/speech_analysis/speech_analysis_model_download.h"
#include "commands/speech_analysis/speech_analysis_model_removal.h"
#include "history/speaker_analysis.h"
#include "settings/field/file_transcription_asr_model_id.h"
#include "settings/field/file_transcription_diarization_model_id.h"
#include "settings/field/file_transcription_emotion_model_id.h"
#include "settings/settings_copy.h"
#include "settings/settings_writer.h"
#include "speech_analysis/speech_analysis_catalog.h"
#include "speech_analysis/speech_analysis_model_paths.h"
#include "speech_analysis/speech_analysis_records.h"

namespace wim_dax::commands::speech_analysis {
namespace {

namespace catalog = wim_dax::speech_analysis;
namespace frame = command_frame::settings_frame;
namespace declared = command_frame::declarations;
using command_frame::declarations::CommandRow;
using nlohmann::ordered_json;
using Body = std::function<std::expected<ordered_json, std::string>()>;

using DeferredCommand = std::pair<std::string, platform::DeferredCommandHandler>;

// The thread is named after the command, hyphens for underscores. The reply goes into the
// thread, so the caller's worker is free again at once, however long the body runs.
void on_command_thread(const SpeechAnalysisCommandServices& services, const CommandRow& command,
                       Body body, platform::CommandReply reply) {
    std::string name(command.name);
    std::ranges::replace(name, '_', '-');
    threads::start_on_command_thread<ordered_json>(services.start_thread, std::move(name),
                                                   kSpeechAnalysisCommandFamily, std::move(body),
                                                   std::move(reply));
}

// A command of one model id, decoded before its thread starts.
DeferredCommand model_id_command(std::shared_ptr<const SpeechAnalysisCommandServices> services,
                                 const CommandRow& command,
                                 std::function<std::expected<ordered_json, std::string>(
                                     const SpeechAnalysisCommandServices&, const std::string&)>
                                     body) {
    return {std::string(command.name), [services, &command, body](const platform::CommandCall& call,
                                                                  platform::CommandReply reply) {
                auto id = frame::decode_argument<std::string>(command.name, call.arguments,
                                                              frame::declared_key(command, 0));
                if (!id) {
                    reply(std::unexpected(id.error()));
                    return;
                }
                on_command_thread(
                    *services, command,
                    [services, body, id = std::move(*id)] { return body(*services, id); },
                    std::move(reply));
            }};
}

// A command without arguments whose body reads the services.
DeferredCommand services_command(
    std::shared_ptr<const SpeechAnalysisCommandServices> services, const CommandRow& command,
    std::function<std::expected<ordered_json, std::string>(const SpeechAnalysisCommandServices&)>
        body) {
    return {std::string(command.name),
            [services, &command, body](const platform::CommandCall&, platform::CommandReply reply) {
                on_command_thread(
                    *services, command, [services, body] { return body(*services); },
                    std::move(reply));
            }};
}

}  // namespace

ordered_json load_speech_analysis_catalog(const history::HistoryManager& history) {
    catalog::SpeechAnalysisCatalog answer{.selection =
                                              history::resolve_speech_analysis_models(history)};
    for (auto& row : catalog::speech_analysis_catalog_rows()) {
        answer.models.push_back(catalog::resolve_speech_analysis_model_paths(std::move(row)));
    }
    return catalog::to_json(answer);
}

ordered_json speech_analysis_model_json(std::string_view model_id) {
    auto found = catalog::find_speech_analysis_model(model_id);
    if (!found) {
        return nullptr;
    }
    return catalog::descriptor_json(
        catalog::resolve_speech_analysis_model_paths(std::move(*found)));
}

ordered_json speech_analysis_selection_json(const history::HistoryManager& history) {
    return catalog::to_json(history::resolve_speech_analysis_models(history));
}

std::expected<ordered_json, std::string> set_speech_analysis_selection(
    const history::HistoryManager& history, const std::string& asr_model_id,
    const std::string& diarization_model_id, const std::string& emotion_model_id) {
    const std::pair<std::string_view, const std::string*> checks[] = {
        {"Unknown speech analysis ASR model '{}'.", &asr_model_id},
        {"Unknown speech analysis diarization model '{}'.", &diarization_model_id},
        {"Unknown speech analysis emotion model '{}'.", &emotion_model_id}};
    for (const auto& [message, id] : checks) {
        if (!catalog::find_speech_analysis_model(*id)) {
            return std::unexpected(fmt::format(fmt::runtime(message), *id));
        }
    }
    auto* settings = history.services().settings;
    if (settings == nullptr) {
        return std::unexpected("Settings are not available in this session.");
    }
    // One update under the settings lock, so a setting saved meanwhile is kept.
    settings->update_settings([&](settings::AppSettings& stored) {
        settings::field::file_transcription_asr_model_id(stored) = asr_model_id;
        settings::field::file_transcription_diarization_model_id(stored) = diarization_model_id;
        settings::field::file_transcription_emotion_model_id(stored) = emotion_model_id;
    });
    if (auto* events = history.services().events; events != nullptr) {
        if (auto stored = settings::settings_to_json_value(*settings::read_copy(*settings))) {
            (void)events->emit("settings-changed", *stored);
        }
    }
    return speech_analysis_selection_json(history);
}

std::expected<void, std::string> register_speech_analysis_commands(
    platform::CommandDispatcher& dispatcher,
    std::shared_ptr<const SpeechAnalysisCommandServices> services) {
    using command_frame::settings_frame::decode_argument;
    const DeferredCommand commands[] = {
        services_command(services, declared::get_speech_analysis_catalog,
                         [](const SpeechAnalysisCommandServices& s) {
                             return std::expected<ordered_json, std::string>(
                                 load_speech_analysis_catalog(*s.history));
                         }),
        model_id_command(services, declared::get_speech_analysis_model,
                         [](const SpeechAnalysisCommandServices&, const std::string& id) {
                             return std::expected<ordered_json, std::string>(
                                 speech_analysis_model_json(id));
                         }),
        services_command(services, declared::get_speech_analysis_selection,
                         [](const SpeechAnalysisCommandServices& s) {
                             return std::expected<ordered_json, std::string>(
                                 speech_analysis_selection_json(*s.history));
                         }),
        {std::string(declared::set_speech_analysis_selection.name),
         [services](const platform::CommandCall& call, platform::CommandReply reply) {
             const auto& command = declared::set_speech_analysis_selection;
             auto asr = decode_argument<std::string>(command.name, call.arguments, "asrModelId");
             if (!asr) {
                 reply(std::unexpected(asr.error()));
                 return;
             }
             auto diarization =
                 decode_argument<std::string>(command.name, call.arguments, "diarizationModelId");
             if (!diarization) {
                 reply(std::unexpected(diarization.error()));
                 return;
             }
             auto emotion =
                 decode_argument<std::string>(command.name, call.arguments, "emotionModelId");
             if (!emotion) {
                 reply(std::unexpected(emotion.error()));
                 return;
             }
             on_command_thread(
                 *services, command,
                 [services, asr = std::move(*asr), diarization = std::move(*diarization),
                  emotion = std::move(*emotion)] {
                     return set_speech_analysis_selection(*services->history, asr, diarization,
                                                          emotion);
                 },
                 std::move(reply));
         }},
        model_id_command(services, declared::download_speech_analysis_model,
                         [](const SpeechAnalysisCommandServices& s, const std::string& id) {
                             return run_speech_analysis_model_download(
                                 {.events = s.history->services().events,
                                  .stt_models = *s.stt_models,
                                  .downloads = *s.downloads,
                                  .runtime = s.runtime.get(),
                                  .installers = s.installers},
                                 id);
                         }),
        model_id_command(services, declared::cancel_speech_analysis_download,
                         [](const SpeechAnalysisCommandServices& s, const std::string& id) {
                             return cancel_speech_analysis_download(
                                 *s.downloads, s.history->services().events, id);
                         }),
        model_id_command(services, declared::delete_speech_analysis_model,
                         [](const SpeechAnalysisCommandServices& s, const std::string& id) {
                             return delete_speech_analysis_model(*s.history, *s.stt_models, id);
                         }),
    };
    for (const auto& [name, handler] : commands) {
        if (auto added = dispatcher.add_deferred(name, handler); !added) {
            return added;
        }
    }
    return dispatcher.add(
        std::string(declared::get_active_speech_analysis_downloads.name),
        [services](const platform::CommandCall&) {
            return platform::CommandResult(ordered_json(services->downloads->ids()));
        });
}

}  // namespace wim_dax::commands::speech_analysis
