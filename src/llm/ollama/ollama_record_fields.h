/*
 * Lists the fields of two records once, so that a visitor passed to fields() can walk them by name
 * and reference. The record type is a deduced parameter, so one listing serves const and mutable
 * records alike.
 */
#pragma once

// The boundary tables of the Ollama status and model records; their JSON and descriptions are
// made from these.

#include <string_view>

#include "bindings/record_traits.h"
#include "llm/ollama/ollama_control.h"
#include "llm/ollama/ollama_registry.h"

namespace wim_dax::bindings {

// Expects r and f in the enclosing scope. The member's spelling becomes the field name, so
// renaming a member changes the name the visitor receives.
#define WIM_DAX_FIELD(member) f(FieldInfo{#member, Presence::Required}, r.member)

template <>
struct RecordTraits<llm::ollama::OllamaStatus> {
    static constexpr std::string_view name = "OllamaStatus";
    static constexpr std::string_view module_path = "ollama";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(installed);
        WIM_DAX_FIELD(running);
        WIM_DAX_FIELD(models);
    }
};

template <>
struct RecordTraits<llm::ollama::OllamaModelInfo> {
    static constexpr std::string_view name = "OllamaModelInfo";
    static constexpr std::string_view module_path = "ollama";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id);
        WIM_DAX_FIELD(label);
        WIM_DAX_FIELD(description);
        WIM_DAX_FIELD(is_pulled);
    }
};

#undef WIM_DAX_FIELD

}  // namespace wim_dax::bindings
