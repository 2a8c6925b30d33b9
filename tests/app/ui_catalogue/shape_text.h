#pragma once

// Shapes and catalogue entries written in the catalogue's notation, for comparing with the
// pages' command table ("list<VoiceInfo>", "result<none, string>", "uint32?").

#include <string>

#include "app/ui_catalogue/collect_ui_bindings.h"
#include "bindings/type_registry.h"
#include "bindings/type_shape.h"

namespace wim_dax::bindings::test {

std::string shape_text(const TypeShape& shape);

// Every command's description and the types they reach, built once.
const app::ui_catalogue::CommandCatalogue& described_catalogue();

// The named fields of a registered record, or null when `key` is none.
const RecordShape* record_body(const TypeRegistry& registry, const std::string& key);
const EnumShape* enum_body(const TypeRegistry& registry, const std::string& key);
const FieldDescription* field_named(const RecordShape& record, const std::string& name);

}  // namespace wim_dax::bindings::test
