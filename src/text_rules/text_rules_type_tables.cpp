/*
 * Builds the type tables of five text rules records on the first call and hands out a span over
 * them.
 */
#include "text_rules/text_rules_type_tables.h"

#include "bindings/table_store.h"
#include "text_rules/text_rules_record_fields.h"

namespace wim_dax::text_rules {
namespace {

bindings::TableStore build_tables() {
    bindings::TableStore store;
    store.add_records<PostProcessResult, ContextImpactMetadata, PostProcessEdits, ActiveAppContext,
                      ResolvedWriteRule>();
    return store;
}

}  // namespace

std::span<const bindings::TypeTable> text_rules_type_tables() {
    // Static, because the returned span must not outlive the store behind it.
    static const bindings::TableStore tables = build_tables();
    return tables.tables();
}

}  // namespace wim_dax::text_rules
