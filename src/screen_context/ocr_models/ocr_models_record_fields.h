#pragma once

// The boundary tables of the OCR model records and enumerations; their JSON is made from these.

#include <array>
#include <string_view>

#include "bindings/record_traits.h"
#include "bindings/type_table.h"
#include "models/models_record_fields.h"
#include "screen_context/ocr_models/ocr_model_descriptor.h"

namespace wim_dax::bindings {

template <>
struct EnumNames<screen_context::OcrBackendKind> {
    static constexpr std::string_view name = "OcrBackendKind";
    static constexpr std::string_view module_path = "ocr_models";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    static constexpr std::array<std::string_view, 5> names = screen_context::kOcrBackendKindNames;
};

template <>
struct EnumNames<screen_context::ocr_models::OcrCatalogSourceKind> {
    static constexpr std::string_view name = "OcrCatalogSourceKind";
    static constexpr std::string_view module_path = "ocr_models";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    static constexpr std::array<std::string_view, 2> names{"local_directory", "hugging_face"};
};

#define WIM_DAX_FIELD(member) f(FieldInfo{#member, Presence::Required}, r.member)

template <>
struct RecordTraits<screen_context::ocr_models::OcrModelDescriptor> {
    static constexpr std::string_view name = "OcrModelDescriptor";
    static constexpr std::string_view module_path = "ocr_models";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id);
        WIM_DAX_FIELD(title);
        WIM_DAX_FIELD(vendor);
        WIM_DAX_FIELD(description);
        WIM_DAX_FIELD(source_kind);
        WIM_DAX_FIELD(backend);
        WIM_DAX_FIELD(size_hint_label);
        WIM_DAX_FIELD(languages_label);
        WIM_DAX_FIELD(installed);
        f(FieldInfo{"storage_location"}, r.storage_location);
        f(FieldInfo{"install_path", Presence::RequiredInArray}, r.install_path);
        WIM_DAX_FIELD(selected);
        WIM_DAX_FIELD(runnable);
        WIM_DAX_FIELD(hf_repo_id);
        WIM_DAX_FIELD(license_label);
        WIM_DAX_FIELD(upstream_url);
        WIM_DAX_FIELD(hf_repo_url);
    }
};

template <>
struct RecordTraits<screen_context::ocr_models::OcrModelCatalog> {
    static constexpr std::string_view name = "OcrModelCatalog";
    static constexpr std::string_view module_path = "ocr_models";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(install_root);
        WIM_DAX_FIELD(models);
    }
};

#undef WIM_DAX_FIELD

}  // namespace wim_dax::bindings
