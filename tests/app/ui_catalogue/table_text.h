#pragma once

// Registered descriptions written in the notation of the record tables they are checked
// against: "key: string | null, with default", doc lines after "|".

#include <string>

#include "bindings/type_registry.h"
#include "bindings/type_shape.h"

namespace wim_dax::bindings::test {

// "selected_microphone: string | null, with default"; "no type" for a field never written.
std::string field_line(const FieldDescription& field);

// Each stored doc line (with its leading blank) after `prefix` + "|", one per line.
std::string doc_lines(const std::string& docs, const std::string& prefix);

// "<Name> (<module>): record" and its fields, or ": enum[, rename <rule>]" and its variants.
std::string entry_text(const NamedTypeEntry& entry);

// The file's text, from tests/app/ui_catalogue/golden.
std::string golden_text(const std::string& name);

}  // namespace wim_dax::bindings::test
