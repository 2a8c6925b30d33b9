/*
 * Collects the type tables that the owner modules publish into one list sorted by name, so a type
 * can be found by its name without knowing its owner. The constructor walks the owner list and
 * keeps pointers, find does a binary search over them, and reference turns a found table into a
 * shape or a missing name into an error. Callers share one instance through type_index.
 */
#include "app/ui_catalogue/type_index.h"

#include <algorithm>
#include <array>
#include <span>

#include "actions/actions_type_tables.h"
#include "app/meetings/meeting_type_tables.h"
#include "bindings/table_description.h"
#include "commands/audio/audio_type_tables.h"
#include "commands/denoise/denoise_type_tables.h"
#include "commands/file_transcription/transcription_command_type_tables.h"
#include "commands/installed_apps/installed_app_type_tables.h"
#include "convo/convo_type_tables.h"
#include "core/storage/model_storage_type_tables.h"
#include "correction_tracker/correction_type_tables.h"
#include "file_transcription/file_transcription_type_tables.h"
#include "history/history_type_tables.h"
#include "http_api/http_api_type_tables.h"
#include "llm/ollama/ollama_type_tables.h"
#include "llm/refine_models/refine_model_type_tables.h"
#include "models/models_type_tables.h"
#include "reader/reader_type_tables.h"
#include "screen_context/screen_context_type_tables.h"
#include "settings/settings_type_tables.h"
#include "shortcut/shortcut_type_tables.h"
#include "speech_analysis/speech_analysis_type_tables.h"
#include "story_studio/creative_audio/creative_audio_type_tables.h"
#include "story_studio/story_studio_type_tables.h"
#include "text_rules/text_rules_type_tables.h"
#include "tts/packs/pack_type_tables.h"
#include "tts/reader_audio/reader_audio_type_tables.h"
#include "tts/tts_type_tables.h"

namespace wim_dax::app::ui_catalogue {
namespace {

using TableSource = std::span<const bindings::TypeTable> (*)();

// A table source is called when the index is built, so a new owner must be added here to be found.
// The size is written out: raise it with each entry, since a size too large leaves a null function
// pointer that the constructor would call.
constexpr std::array<TableSource, 26> kOwners{
    settings::settings_type_tables,
    shortcut::shortcut_type_tables,
    core::model_storage_type_tables,
    text_rules::text_rules_type_tables,
    actions::actions_type_tables,
    screen_context::screen_context_type_tables,
    tts::tts_type_tables,
    tts::tts_pack_type_tables,
    tts::reader_audio::reader_audio_type_tables,
    models::models_type_tables,
    commands::audio::audio_type_tables,
    commands::denoise::denoise_type_tables,
    commands::installed_apps::installed_app_type_tables,
    file_transcription::file_transcription_type_tables,
    commands::file_transcription::transcription_command_type_tables,
    speech_analysis::speech_analysis_type_tables,
    app::meeting_type_tables,
    reader::reader_type_tables,
    http_api::http_api_type_tables,
    history::history_type_tables,
    llm::ollama::ollama_type_tables,
    llm::refine_models::refine_model_type_tables,
    correction_tracker::correction_type_tables,
    story_studio::story_studio_type_tables,
    story_studio::creative_audio::creative_audio_type_tables,
    convo::convo_type_tables,
};

}  // namespace

TypeIndex::TypeIndex() {
    for (const auto owner : kOwners) {
        for (const auto& table : owner()) {
            // Only the address is kept, so the owners' arrays must outlive the index; the
            // reference binds to the array element, not to the temporary span.
            tables_.push_back(&table);
        }
    }
    // find relies on this order, so nothing may be appended after the sort.
    std::ranges::sort(tables_, {}, &bindings::TypeTable::name);
}

const bindings::TypeTable* TypeIndex::find(std::string_view name) const {
    // The lower bound is the first name not less than the one asked for: with tables A and C,
    // asking for B lands on C, so the name must be compared again before returning.
    const auto found = std::ranges::lower_bound(tables_, name, {}, &bindings::TypeTable::name);
    return found != tables_.end() && (*found)->name == name ? *found : nullptr;
}

std::expected<bindings::TypeShape, std::string> TypeIndex::reference(
    std::string_view name, bindings::TypeRegistry& registry) const {
    const auto* table = find(name);
    if (table == nullptr) {
        return std::unexpected("unknown shape `" + std::string(name) + "`");
    }
    // Passing the index itself lets names inside this table be resolved through the same lookup.
    return describe_type(*table, registry, *this);
}

const TypeIndex& type_index() {
    static const TypeIndex index;
    return index;
}

}  // namespace wim_dax::app::ui_catalogue
