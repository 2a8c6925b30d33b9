/*
 * Builds the tables of the two records on the first call; the returned span views that static
 * store and stays valid afterwards.
 */
#include "llm/ollama/ollama_type_tables.h"

#include "bindings/table_store.h"
#include "llm/ollama/ollama_record_fields.h"

namespace wim_dax::llm::ollama {

std::span<const bindings::TypeTable> ollama_type_tables() {
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_records<OllamaStatus, OllamaModelInfo>();
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::llm::ollama
