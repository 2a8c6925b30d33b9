#pragma once

// The manifest of a regression run: metadata that is only validated, and the clips in order.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "cli/regression/regression_records.h"

namespace wim_dax::cli::regression {

// Records may be objects in any key order or arrays in field order; unknown keys are skipped;
// a missing or repeated field, a wrong type or trailing text is refused.
std::expected<std::vector<RegressionEntry>, std::string> parse_regression_manifest(
    std::string_view text);

}  // namespace wim_dax::cli::regression
