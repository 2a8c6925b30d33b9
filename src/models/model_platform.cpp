/*
 * Turns the overview records into ordered JSON by way of their field tables, and the whole
 * overview into text for callers that want a string.
 */
#include "models/model_platform.h"

#include "bindings/json/json_writer.h"
#include "models/model_platform_record_fields.h"

namespace wim_dax::models {

// The records hold no path, so writing them into a value cannot fail.
nlohmann::ordered_json to_json(const TtsAdvancedControlDescriptor& control) {
    return *bindings::write_json_value(control);
}

nlohmann::ordered_json to_json(const DomainCatalog& catalog) {
    return *bindings::write_json_value(catalog);
}

nlohmann::ordered_json to_json(const ModelPlatformOverview& overview) {
    return *bindings::write_json_value(overview);
}

std::expected<std::string, std::string> write_model_platform_overview(
    const ModelPlatformOverview& overview) {
    // dump() throws on a string that is not UTF-8; caught here, it reaches the caller as an error
    // value.
    try {
        return to_json(overview).dump();
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

}  // namespace wim_dax::models
