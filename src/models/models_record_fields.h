/*
 * Describes the model record and two of its enumerations as compile-time data: each specialization
 * carries the exposed name, a module path and either the value names or a walk over the fields.
 * The walk hands a visitor one key with its presence rule and a reference to the matching member,
 * so one list can serve several uses.
 */
#pragma once

// The boundary tables of the recognition model record and its enumerations; its JSON and
// description are made from these.

#include <array>
#include <string_view>

#include "bindings/record_traits.h"
#include "bindings/type_table.h"
#include "models/model_info.h"

namespace wim_dax::bindings {

template <>
struct EnumNames<models::EngineType> {
    static constexpr std::string_view name = "EngineType";
    static constexpr std::string_view module_path = "managers::model";
    static constexpr RenameRule rename_all = RenameRule::None;
    // The size is written out: a twelfth name without raising it fails to compile, while a missing
    // one leaves an empty name at the end without an error.
    static constexpr std::array<std::string_view, 11> names{
        "Whisper",
        "Parakeet",
        "Moonshine",
        "MoonshineStreaming",
        "SenseVoice",
        "GigaAM",
        "MlxAudioStt",
        "GemmaAudioStt",
        "HiggsAudioStt",
        "AppleSpeech",
        "AppleSpeechStreaming",
    };
};

template <>
struct EnumNames<models::ModelStorageLocation> {
    static constexpr std::string_view name = "ModelStorageLocation";
    static constexpr std::string_view module_path = "external_model_storage";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    static constexpr std::array<std::string_view, 2> names{"local", "external"};
};

// A nullable field without default reads a missing key as null.
template <>
struct RecordTraits<models::ModelInfo> {
    static constexpr std::string_view name = "ModelInfo";
    static constexpr std::string_view module_path = "managers::model";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        // The visitor sees the fields in the order of these lines. The key is a plain string that
        // the compiler does not compare with the member, so both must be changed together, and a
        // member left out here is never visited.
        f(FieldInfo{"id", Presence::Required}, r.id);
        f(FieldInfo{"name", Presence::Required}, r.name);
        f(FieldInfo{"description", Presence::Required}, r.description);
        f(FieldInfo{"filename", Presence::Required}, r.filename);
        // The only field with this presence rule; sha256 and storage_location name none and take
        // the default of FieldInfo.
        f(FieldInfo{"url", Presence::RequiredInArray}, r.url);
        f(FieldInfo{"sha256"}, r.sha256);
        f(FieldInfo{"size_mb", Presence::Required}, r.size_mb);
        f(FieldInfo{"is_downloaded", Presence::Required}, r.is_downloaded);
        f(FieldInfo{"is_downloading", Presence::Required}, r.is_downloading);
        f(FieldInfo{"partial_size", Presence::Required}, r.partial_size);
        f(FieldInfo{"is_directory", Presence::Required}, r.is_directory);
        f(FieldInfo{"engine_type", Presence::Required}, r.engine_type);
        f(FieldInfo{"accuracy_score", Presence::Required}, r.accuracy_score);
        f(FieldInfo{"speed_score", Presence::Required}, r.speed_score);
        f(FieldInfo{"supports_translation", Presence::Required}, r.supports_translation);
        f(FieldInfo{"is_recommended", Presence::Required}, r.is_recommended);
        f(FieldInfo{"supported_languages", Presence::Required}, r.supported_languages);
        f(FieldInfo{"is_custom", Presence::Required}, r.is_custom);
        f(FieldInfo{"storage_location"}, r.storage_location);
    }
};

}  // namespace wim_dax::bindings
