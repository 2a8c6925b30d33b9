/*
 * Derives the status JSON and the type tables from the field table of HttpApiStatus; the store is
 * static and filled on the first call, so the span outlives the call.
 */
#include "http_api/http_api_type_tables.h"

#include "bindings/json/json_writer.h"
#include "bindings/table_store.h"
#include "http_api/http_api_status_record_fields.h"

namespace wim_dax::http_api {

nlohmann::ordered_json to_json(const HttpApiStatus& status) {
    return *bindings::write_json_value(status);
}

std::span<const bindings::TypeTable> http_api_type_tables() {
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_record<HttpApiStatus>();
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::http_api
