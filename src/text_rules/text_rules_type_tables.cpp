#include "text_rules/text_rules_type_tables.h"

#include "bindings/table_store.h"
#include "text_rules/text_rules_record_fields.h"

namespace wim_dax::text_rules {
namespace {

using bindings::FieldRow;
using bindings::TypeTable;

constexpr FieldRow kInstalledAppFields[] = {
    {"bundle_id", "string"},
    {"name", "string"},
};

constexpr TypeTable kInstalledAppTable{.name = "InstalledApp",
                                       .module_path = "post_processing",
                                       .docs = "An application discovered on the user's system.",
                                       .fields = kInstalledAppFields};

bindings::TableStore build_tables() {
    bindings::TableStore store;
    store.add_records<PostProcessResult, ContextImpactMetadata, PostProcessEdits, ActiveAppContext,
                      ResolvedWriteRule>();
    store.add(kInstalledAppTable);
    return store;
}

}  // namespace

std::span<const bindings::TypeTable> text_rules_type_tables() {
    static const bindings::TableStore tables = build_tables();
    return tables.tables();
}

}  // namespace wim_dax::text_rules
