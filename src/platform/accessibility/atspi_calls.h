#pragma once

// Calls to another application over AT-SPI. Under load one answer can come after libatspi's
// method time-out; such a call is made once more before its failure counts.

#include <glib.h>

#include <cstring>
#include <memory>
#include <utility>

namespace wim_dax::accessibility {

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// libatspi's error domain, its code for a failed call (ATSPI_ERROR_IPC) and the message it
// gives when no answer came in time.
inline GQuark atspi_error_domain() {
    return g_quark_from_static_string("atspi_error");
}
inline constexpr gint kAtspiIpcError = 1;
inline constexpr const char* kAtspiTimeoutMessage = "timeout from dbind";

inline bool timed_out(const GError* error) {
    return error && error->domain == atspi_error_domain() && error->code == kAtspiIpcError &&
           std::strcmp(error->message, kAtspiTimeoutMessage) == 0;
}

// The answer of `call(GError**)` and its error, asking a second time when the first timed out.
template <typename Call>
auto call_retrying_time_out(Call&& call) -> std::pair<decltype(call(nullptr)), GErrorPtr> {
    GError* raw = nullptr;
    auto answer = call(&raw);
    if (timed_out(raw)) {
        g_clear_error(&raw);
        answer = call(&raw);
    }
    return {std::move(answer), GErrorPtr(raw)};
}

}  // namespace wim_dax::accessibility
