#pragma once

// Whether a failed request to a local recognition server deserves a restart of the server: a
// failure at connection level, never one the server answered with a status.

#include <string_view>

namespace wim_dax::stt::servers {

bool is_restart_worthy_error(std::string_view text);

}  // namespace wim_dax::stt::servers
