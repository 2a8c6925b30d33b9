/*
 * Describes the overview's enums and records to the bindings layer by specialising two templates:
 * `EnumNames` lists the wire names of an enum, and `RecordTraits` has a `fields` function that
 * passes each member with its key to a visitor. The record type `R` is deduced, so one list serves
 * const and mutable records alike. A member added to a record in model_platform.h needs a line
 * here too, in the same place in the order. Contained records are specialised before the records
 * that hold them, so no specialisation comes after a use of it.
 */
#pragma once

// The boundary tables of the model platform overview; its JSON and descriptions are made from
// these. A nullable field without default reads a missing key as null.

#include <array>
#include <string_view>

#include "bindings/record_traits.h"
#include "bindings/type_table.h"
#include "models/model_platform.h"
#include "models/models_record_fields.h"
#include "settings/record_fields.h"

namespace wim_dax::bindings {

// Makes the key from the member's own name, so renaming a member also renames its key. For
// example, `WIM_DAX_FIELD(id, Presence::Required)` becomes `f(FieldInfo{"id", Presence::Required},
// r.id)`. It relies on parameters called `f` and `r` at the place of use, and is undefined at the
// end so that another header can define its own.
#define WIM_DAX_FIELD(member, presence) f(FieldInfo{#member, presence}, r.member)

template <>
struct EnumNames<models::ModelDomain> {
    static constexpr std::string_view name = "ModelDomain";
    static constexpr std::string_view module_path = "model_platform";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    // Position is the only link to the enumerators: index 1 is Tts, hence "tts". The array size is
    // written out, so a name too many does not compile, but a name too few leaves an empty string
    // at the end.
    static constexpr std::array<std::string_view, 3> names{"stt", "tts", "llm"};
};

// Rows that leave `source_kind` alone, such as those of build_llm_catalog, carry the first name,
// "builtin".
template <>
struct EnumNames<models::CatalogSourceKind> {
    static constexpr std::string_view name = "CatalogSourceKind";
    static constexpr std::string_view module_path = "model_platform";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    static constexpr std::array<std::string_view, 2> names{"builtin", "runtime"};
};

// A delivery record that was never filled carries Unsupported, the last of these names.
template <>
struct EnumNames<models::TtsExpressivenessMode> {
    static constexpr std::string_view name = "TtsExpressivenessMode";
    static constexpr std::string_view module_path = "model_platform";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    static constexpr std::array<std::string_view, 3> names{"native", "mapped", "unsupported"};
};

// The enum has no explicit values and counts from 0, so Sampler is 3 and takes the fourth name. A
// new group must be put at the same position in both places.
template <>
struct EnumNames<models::TtsControlGroup> {
    static constexpr std::string_view name = "TtsControlGroup";
    static constexpr std::string_view module_path = "model_platform";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    static constexpr std::array<std::string_view, 6> names{"identity", "tempo",    "style",
                                                           "sampler",  "guidance", "steering"};
};

// An untouched descriptor has the kind Slider, the first name here.
template <>
struct EnumNames<models::TtsAdvancedControlKind> {
    static constexpr std::string_view name = "TtsAdvancedControlKind";
    static constexpr std::string_view module_path = "model_platform";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    static constexpr std::array<std::string_view, 4> names{"slider", "toggle", "select", "text"};
};

template <>
struct RecordTraits<models::TtsAdvancedControlOption> {
    static constexpr std::string_view name = "TtsAdvancedControlOption";
    static constexpr std::string_view module_path = "model_platform";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(value, Presence::Required);
        WIM_DAX_FIELD(label, Presence::Required);
    }
};

// The order of the lines is the order of the keys in the JSON, and follows the struct.
template <>
struct RecordTraits<models::TtsAdvancedControlDescriptor> {
    static constexpr std::string_view name = "TtsAdvancedControlDescriptor";
    static constexpr std::string_view module_path = "model_platform";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(group, Presence::Required);
        WIM_DAX_FIELD(label, Presence::Required);
        // RequiredInArray goes with members that are std::optional; plain members, which have no
        // absent state, are marked Required.
        WIM_DAX_FIELD(description, Presence::RequiredInArray);
        WIM_DAX_FIELD(kind, Presence::Required);
        WIM_DAX_FIELD(min, Presence::RequiredInArray);
        WIM_DAX_FIELD(max, Presence::RequiredInArray);
        WIM_DAX_FIELD(step, Presence::RequiredInArray);
        WIM_DAX_FIELD(unit, Presence::RequiredInArray);
        // A list and not an optional: a control without choices has an empty list here, never
        // null.
        WIM_DAX_FIELD(options, Presence::Required);
        WIM_DAX_FIELD(default_value, Presence::RequiredInArray);
    }
};

// Used inside both provider rows and model rows, so a change to this list changes the JSON of
// both.
template <>
struct RecordTraits<models::RuntimeRequirement> {
    static constexpr std::string_view name = "RuntimeRequirement";
    static constexpr std::string_view module_path = "model_platform";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(label, Presence::Required);
        WIM_DAX_FIELD(engine_family, Presence::Required);
        WIM_DAX_FIELD(auto_routed, Presence::Required);
    }
};

// Also shared by provider and model rows. The flags are plain bools, so an unsupported feature
// appears as false and its key is not left out.
template <>
struct RecordTraits<models::CapabilityFlags> {
    static constexpr std::string_view name = "CapabilityFlags";
    static constexpr std::string_view module_path = "model_platform";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(downloadable, Presence::Required);
        WIM_DAX_FIELD(loadable, Presence::Required);
        WIM_DAX_FIELD(local_only, Presence::Required);
        WIM_DAX_FIELD(supports_translation, Presence::Required);
        WIM_DAX_FIELD(supports_streaming, Presence::Required);
        WIM_DAX_FIELD(supports_voice_cloning, Presence::Required);
        WIM_DAX_FIELD(supports_instruction_prompt, Presence::Required);
        WIM_DAX_FIELD(supports_inline_tags, Presence::Required);
    }
};

// The controls are records themselves, so each element is written through the descriptor's own
// table above.
template <>
struct RecordTraits<models::TtsDeliverySupport> {
    static constexpr std::string_view name = "TtsDeliverySupport";
    static constexpr std::string_view module_path = "model_platform";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(expressiveness_mode, Presence::Required);
        WIM_DAX_FIELD(advanced_controls, Presence::Required);
    }
};

template <>
struct RecordTraits<models::ProviderDescriptor> {
    static constexpr std::string_view name = "ProviderDescriptor";
    static constexpr std::string_view module_path = "model_platform";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(domain, Presence::Required);
        WIM_DAX_FIELD(source_kind, Presence::Required);
        WIM_DAX_FIELD(label, Presence::Required);
        WIM_DAX_FIELD(description, Presence::Required);
        WIM_DAX_FIELD(source_label, Presence::Required);
        // May be null while `source_label` is always a string: a language-model provider without a
        // base address has the label "Managed provider" and no URL.
        WIM_DAX_FIELD(source_url, Presence::RequiredInArray);
        WIM_DAX_FIELD(runtime, Presence::Required);
        WIM_DAX_FIELD(available, Presence::Required);
        // A separate key from `local_only` inside `capabilities`; both are written, each from its
        // own member.
        WIM_DAX_FIELD(local_only, Presence::Required);
        WIM_DAX_FIELD(license_label, Presence::RequiredInArray);
        WIM_DAX_FIELD(capabilities, Presence::Required);
    }
};

// One table serves the model rows of all three domains, so a row also carries the keys that do not
// concern it: a language-model row still has `delivery_support`, with the mode "unsupported" and
// no controls.
template <>
struct RecordTraits<models::CatalogModelDescriptor> {
    static constexpr std::string_view name = "CatalogModelDescriptor";
    static constexpr std::string_view module_path = "model_platform";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(provider_id, Presence::Required);
        WIM_DAX_FIELD(domain, Presence::Required);
        WIM_DAX_FIELD(source_kind, Presence::Required);
        WIM_DAX_FIELD(label, Presence::Required);
        WIM_DAX_FIELD(description, Presence::Required);
        WIM_DAX_FIELD(installed, Presence::Required);
        WIM_DAX_FIELD(selected, Presence::Required);
        WIM_DAX_FIELD(active, Presence::Required);
        WIM_DAX_FIELD(runnable, Presence::Required);
        // Written here and again inside `capabilities`, from two members that the builder sets
        // separately.
        WIM_DAX_FIELD(downloadable, Presence::Required);
        WIM_DAX_FIELD(source_label, Presence::Required);
        WIM_DAX_FIELD(source_url, Presence::RequiredInArray);
        WIM_DAX_FIELD(runtime, Presence::Required);
        WIM_DAX_FIELD(license_label, Presence::RequiredInArray);
        WIM_DAX_FIELD(locale, Presence::RequiredInArray);
        WIM_DAX_FIELD(supported_languages, Presence::Required);
        // Null means that no status was given, while the issues next to it are a plain list that
        // may be empty.
        WIM_DAX_FIELD(readiness_status, Presence::RequiredInArray);
        WIM_DAX_FIELD(readiness_issues, Presence::Required);
        WIM_DAX_FIELD(capabilities, Presence::Required);
        WIM_DAX_FIELD(delivery_support, Presence::Required);
        // The only optional member in these tables marked Defaulted instead of RequiredInArray;
        // its default is the empty optional. Keep the difference when copying lines.
        WIM_DAX_FIELD(storage_location, Presence::Defaulted);
    }
};

// The two lists are joined only by the `provider_id` of the model rows; nothing in this table
// checks that the provider exists.
template <>
struct RecordTraits<models::DomainCatalog> {
    static constexpr std::string_view name = "DomainCatalog";
    static constexpr std::string_view module_path = "model_platform";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(providers, Presence::Required);
        WIM_DAX_FIELD(models, Presence::Required);
    }
};

// All ten members are optional, so each line has the same presence, and a selection with nothing
// chosen is ten nulls and not an empty object.
template <>
struct RecordTraits<models::ModelPlatformSelectionState> {
    static constexpr std::string_view name = "ModelPlatformSelectionState";
    static constexpr std::string_view module_path = "model_platform";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(selected_stt_provider_id, Presence::RequiredInArray);
        WIM_DAX_FIELD(selected_stt_model_id, Presence::RequiredInArray);
        WIM_DAX_FIELD(selected_llm_provider_id, Presence::RequiredInArray);
        WIM_DAX_FIELD(selected_llm_model_id, Presence::RequiredInArray);
        WIM_DAX_FIELD(selected_tts_provider_id, Presence::RequiredInArray);
        WIM_DAX_FIELD(selected_tts_model_id, Presence::RequiredInArray);
        WIM_DAX_FIELD(selected_tts_voice_id, Presence::RequiredInArray);
        WIM_DAX_FIELD(selected_tts_profile_id, Presence::RequiredInArray);
        WIM_DAX_FIELD(active_tts_provider_id, Presence::RequiredInArray);
        WIM_DAX_FIELD(active_tts_model_id, Presence::RequiredInArray);
    }
};

// The top-level keys come in the order stt, llm, tts. This differs from the order of ModelDomain
// (stt, tts, llm) and from the order in which the builder fills them; the JSON follows this list
// alone.
template <>
struct RecordTraits<models::ModelPlatformOverview> {
    static constexpr std::string_view name = "ModelPlatformOverview";
    static constexpr std::string_view module_path = "model_platform";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(stt, Presence::Required);
        WIM_DAX_FIELD(llm, Presence::Required);
        WIM_DAX_FIELD(tts, Presence::Required);
        WIM_DAX_FIELD(selection, Presence::Required);
    }
};

#undef WIM_DAX_FIELD

}  // namespace wim_dax::bindings
