#pragma once

// The boundary table of the local HTTP interface's status; its JSON and description are made
// from it.

#include <string_view>

#include "bindings/record_traits.h"
#include "http_api/http_api_status.h"

namespace wim_dax::bindings {

template <>
struct RecordTraits<http_api::HttpApiStatus> {
    static constexpr std::string_view name = "HttpApiStatus";
    static constexpr std::string_view module_path = "commands::http_api";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"enabled", Presence::Required}, r.enabled);
        f(FieldInfo{"port", Presence::Required}, r.port);
        f(FieldInfo{"token", Presence::Required}, r.token);
        f(FieldInfo{"token_available", Presence::Required}, r.token_available);
    }
};

}  // namespace wim_dax::bindings
