/*
 * Describes the OCR catalog types to the binding layer at compile time, without any logic of its
 * own. Enumerations supply parallel arrays of names and descriptions, while records supply a
 * fields() template that hands a visitor each listed member together with its FieldInfo. A visitor
 * therefore sees the name, presence and value in one call, in the order written here. A member
 * that is not listed stays invisible to code that works through these tables.
 */
#pragma once

// The boundary tables of the OCR model records and enumerations; their JSON and descriptions
// are made from these.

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
    // Taken from the enumeration's own table, so the spelling of a backend is kept in one place.
    static constexpr std::array<std::string_view, 5> names = screen_context::kOcrBackendKindNames;
    static constexpr std::string_view docs =
        "Inference runtime an entry uses once its files and backend are available.\n"
        "Rows become runnable when their expected local assets are present.";
    // Matched to the names by position, so a new or moved backend must change both arrays alike.
    // Too many texts fail to compile, but a missing one silently leaves an empty description at
    // the end.
    static constexpr std::array<std::string_view, 5> variant_docs{
        "Paddle-style detector + recognizer pair (PP-OCRv5).",
        "Reserved for PaddleOCR-VL stacks that can run in the local sidecar.",
        "Generic transformers VL stack (LightOnOCR, Chandra, Qwen2.5-VL,\n"
        "GLM-OCR, olmOCR-2).",
        "MLX-VLM stack for Apple Silicon OCR VLMs whose MLX-quantized weights\n"
        "the transformers loader cannot read (dots.ocr, Nanonets-OCR2).",
        "Tesseract `tessdata_best` traineddata packs that feed the existing\n"
        "backup engine; not a neural backend."};
};

template <>
struct EnumNames<screen_context::ocr_models::OcrCatalogSourceKind> {
    static constexpr std::string_view name = "OcrCatalogSourceKind";
    static constexpr std::string_view module_path = "ocr_models";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    // Position ties each name to its text below: index 0, "local_directory", goes with the folder
    // copy and index 1, "hugging_face", with the download.
    static constexpr std::array<std::string_view, 2> names{"local_directory", "hugging_face"};
    static constexpr std::string_view docs = "How the catalog entry expects to be imported.";
    static constexpr std::array<std::string_view, 2> variant_docs{
        "Copied from a folder the user picks (or auto-migrated from a known\n"
        "developer staging path on first launch).",
        "Downloaded by the app from Hugging Face."};
};

// The member's own spelling becomes the boundary name, so renaming a member in C++ renames the
// field too. The macro uses the local names f and r and therefore works only inside a fields()
// body.
#define WIM_DAX_FIELD(member) f(FieldInfo{#member, Presence::Required}, r.member)

template <>
struct RecordTraits<screen_context::ocr_models::OcrModelDescriptor> {
    static constexpr std::string_view name = "OcrModelDescriptor";
    static constexpr std::string_view module_path = "ocr_models";
    // R is deduced from the argument, so the one list serves both a const record being read and a
    // mutable one being filled.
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
        // This field and the next are written out because their presence differs from the Required
        // that the macro sets.
        f(FieldInfo{"storage_location"}, r.storage_location);
        f(FieldInfo{"install_path", Presence::RequiredInArray}, r.install_path);
        WIM_DAX_FIELD(selected);
        f(FieldInfo{"runnable", Presence::Required}.documented(
              "Whether the app currently knows how to run inference for this entry.\n"
              "Whether the app can attempt inference for this entry with the files\n"
              "currently installed on disk."),
          r.runnable);
        f(FieldInfo{"hf_repo_id", Presence::Required}.documented(
              "HuggingFace repo the in-app downloader pulls from."),
          r.hf_repo_id);
        WIM_DAX_FIELD(license_label);
        WIM_DAX_FIELD(upstream_url);
        f(FieldInfo{"hf_repo_url", Presence::Required}.documented(
              "Public web URL pointing at the HF repo, surfaced in the UI for users\n"
              "who want to inspect the mirror before downloading."),
          r.hf_repo_url);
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
