/*
 * Describes the creative-audio enums and records to the bindings layer through template
 * specialisations. An enum table supplies its names as text; a record table supplies a `fields`
 * function that calls a visitor with the key, the presence rule and the member itself. Generic
 * code can thus walk a record without knowing its type. The specialisations must be visible before
 * the first use that would instantiate the templates, so code that needs them includes this
 * header.
 */
#pragma once

// The boundary tables of the creative-audio catalogue and the Stable Audio 3 runtime status;
// their JSON and descriptions are made from these.

#include <array>
#include <string_view>

#include "bindings/record_traits.h"
#include "bindings/type_table.h"
#include "models/models_record_fields.h"
#include "story_studio/creative_audio/creative_audio_catalog.h"
#include "story_studio/creative_audio/stable_audio3_runtime.h"
#include "story_studio/story_record_fields.h"

namespace wim_dax::bindings {

// The names stand without their enumerators, so position is all that ties a name to a value.
// Adding an enumerator means extending the list and its size together.
template <>
struct EnumNames<story_studio::creative_audio::CreativeAudioModelSourceKind> {
    static constexpr std::string_view name = "CreativeAudioModelSourceKind";
    static constexpr std::string_view module_path = "commands::story_studio";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    static constexpr std::array<std::string_view, 1> names{"official_source"};
};

template <>
struct EnumNames<story_studio::creative_audio::CreativeAudioAvailability> {
    static constexpr std::string_view name = "CreativeAudioAvailability";
    static constexpr std::string_view module_path = "commands::story_studio";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    // Too many names fail to compile, but too few leave empty strings at the end of the array
    // without an error.
    static constexpr std::array<std::string_view, 3> names{"ready", "downloadable", "blocked"};
};

// Needs `f` and `r` in scope, so it works inside `fields` only. WIM_DAX_FIELD(id) becomes
// f(FieldInfo{"id", Presence::Required}, r.id), which means that renaming a C++ member also
// renames its key at the boundary.
#define WIM_DAX_FIELD(member) f(FieldInfo{#member, Presence::Required}, r.member)

template <>
struct RecordTraits<story_studio::creative_audio::CreativeAudioModelDescriptor> {
    static constexpr std::string_view name = "CreativeAudioModelDescriptor";
    static constexpr std::string_view module_path = "commands::story_studio";
    // `R` is deduced, so one list serves a const record being read and a mutable one being filled.
    // The visitor is called in the order written here.
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id);
        WIM_DAX_FIELD(label);
        WIM_DAX_FIELD(provider);
        WIM_DAX_FIELD(provider_id);
        WIM_DAX_FIELD(description);
        WIM_DAX_FIELD(source_kind);
        WIM_DAX_FIELD(source_url);
        WIM_DAX_FIELD(license_label);
        WIM_DAX_FIELD(runtime_label);
        WIM_DAX_FIELD(size_hint_label);
        WIM_DAX_FIELD(installed);
        // Written out because it leaves the presence at FieldInfo's default, where the macro would
        // make it Required.
        f(FieldInfo{"storage_location"}, r.storage_location);
        WIM_DAX_FIELD(runnable);
        WIM_DAX_FIELD(selected);
        WIM_DAX_FIELD(active);
        WIM_DAX_FIELD(downloadable);
        WIM_DAX_FIELD(recommended);
        WIM_DAX_FIELD(status_label);
        WIM_DAX_FIELD(availability);
        WIM_DAX_FIELD(experimental);
        // Nullable: a missing key reads as null.
        f(FieldInfo{"unavailable_reason", Presence::RequiredInArray}, r.unavailable_reason);
        WIM_DAX_FIELD(modes);
    }
};

template <>
struct RecordTraits<story_studio::creative_audio::CreativeAudioModelCatalog> {
    static constexpr std::string_view name = "CreativeAudioModelCatalog";
    static constexpr std::string_view module_path = "commands::story_studio";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(install_root);
        WIM_DAX_FIELD(models);
    }
};

// All six fields are Required, including the message and the path.
template <>
struct RecordTraits<story_studio::creative_audio::StableAudio3Status> {
    static constexpr std::string_view name = "StableAudio3Status";
    static constexpr std::string_view module_path = "commands::story_studio";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(installed);
        WIM_DAX_FIELD(sfx_ready);
        WIM_DAX_FIELD(ambience_ready);
        WIM_DAX_FIELD(music_ready);
        WIM_DAX_FIELD(runtime_path);
        WIM_DAX_FIELD(message);
    }
};

#undef WIM_DAX_FIELD

}  // namespace wim_dax::bindings
