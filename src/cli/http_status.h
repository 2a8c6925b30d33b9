#pragma once

#include <string>

namespace wim_dax::cli {

// "401 Unauthorized"; a code without a standard reason phrase reads "599 <unknown status code>".
std::string status_with_reason(long status);

}  // namespace wim_dax::cli
