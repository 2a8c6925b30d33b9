/*
 * Lists, for the binding templates, the key, presence and member of each field in the catalogue's
 * structs, and the text name of each model source. A `fields` function calls the visitor once per
 * member in a fixed order, so one list can serve different visitors. A member added to a struct
 * stays unknown to them until it is added here.
 */
#pragma once

// The boundary tables of the refine model catalogue, its provider states, models and their
// origins; the catalogue's JSON and descriptions are made from these.

#include <array>
#include <string_view>

#include "bindings/record_traits.h"
#include "bindings/type_table.h"
#include "llm/refine_models/refine_catalog.h"

namespace wim_dax::bindings {

// The member's own name becomes the key, so renaming a struct member also changes the key the
// pages see. It relies on the names `f` and `r` of the enclosing function.
#define WIM_DAX_FIELD(member) f(FieldInfo{#member, Presence::Required}, r.member)

// The strings are tied to the enumerators only by position, so both must keep the same order:
// LmStudio is second and so is "lm_studio". A new enumerator needs a new string and a larger
// array.
template <>
struct EnumNames<llm::refine_models::RefineModelSourceKind> {
    static constexpr std::string_view name = "RefineModelSourceKind";
    static constexpr std::string_view module_path = "refine_models";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    static constexpr std::array<std::string_view, 5> names{"ollama", "lm_studio", "hugging_face",
                                                           "wim_dax_local", "managed_provider"};
};

// R is deduced, so the same list accepts a const record to read from and a mutable one to fill.
template <>
struct RecordTraits<llm::refine_models::RefineProviderStatus> {
    static constexpr std::string_view name = "RefineProviderStatus";
    static constexpr std::string_view module_path = "refine_models";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id);
        WIM_DAX_FIELD(label);
        WIM_DAX_FIELD(available);
        WIM_DAX_FIELD(local_only);
        WIM_DAX_FIELD(installed);
        WIM_DAX_FIELD(running);
        WIM_DAX_FIELD(detail);
    }
};

template <>
struct RecordTraits<llm::refine_models::RefineModelDescriptor> {
    static constexpr std::string_view name = "RefineModelDescriptor";
    static constexpr std::string_view module_path = "refine_models";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id);
        WIM_DAX_FIELD(title);
        WIM_DAX_FIELD(description);
        WIM_DAX_FIELD(source_kind);
        WIM_DAX_FIELD(source_label);
        WIM_DAX_FIELD(runtime_provider_id);
        WIM_DAX_FIELD(runtime_model_id);
        WIM_DAX_FIELD(runtime_label);
        WIM_DAX_FIELD(installed);
        WIM_DAX_FIELD(active);
        WIM_DAX_FIELD(runnable);
        WIM_DAX_FIELD(downloadable);
        WIM_DAX_FIELD(requires_api_key);
        // Nullable: a missing key reads as null.
        f(FieldInfo{"source_repo_id", Presence::RequiredInArray}, r.source_repo_id);
        // Written out because the macro always sets Presence::Required. These keys are typed by
        // hand and do not follow a renamed member.
        f(FieldInfo{"source_file_name", Presence::RequiredInArray}, r.source_file_name);
        f(FieldInfo{"source_url", Presence::RequiredInArray}, r.source_url);
        f(FieldInfo{"note", Presence::RequiredInArray}, r.note);
    }
};

// Both members are vectors of the records described above, whose own traits cover the elements.
template <>
struct RecordTraits<llm::refine_models::RefineModelCatalog> {
    static constexpr std::string_view name = "RefineModelCatalog";
    static constexpr std::string_view module_path = "refine_models";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(providers);
        WIM_DAX_FIELD(models);
    }
};

#undef WIM_DAX_FIELD

}  // namespace wim_dax::bindings
