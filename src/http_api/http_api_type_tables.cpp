#include "http_api/http_api_type_tables.h"

namespace wim_dax::http_api {
namespace {

using bindings::FieldRow;
using bindings::TypeTable;

constexpr FieldRow kHttpApiStatusFields[] = {
    {"enabled", "bool"},
    {"port", "uint16"},
    {"token", "string"},
    {"token_available", "bool"},
};

constexpr TypeTable kTables[] = {
    TypeTable{.name = "HttpApiStatus",
              .module_path = "commands::http_api",
              .fields = kHttpApiStatusFields},
};

}  // namespace

std::span<const bindings::TypeTable> http_api_type_tables() {
    return kTables;
}

}  // namespace wim_dax::http_api
