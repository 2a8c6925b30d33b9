#pragma once

// The report file of a regression run: pretty JSON in the records' key order, written whole.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

#include "cli/regression/regression_records.h"

namespace wim_dax::cli::regression {

// RFC 3339 in UTC with "+00:00" and the fewest of 0, 3, 6 or 9 fraction digits that show the
// time exactly.
std::string rfc3339_utc(std::chrono::system_clock::time_point time);

// Two-space indentation, ": " after keys, "[]" for an empty array, floats in their shortest
// single-precision form (null when not finite), no line break at the end.
std::string report_json(const RegressionReport& report);

// Creates the missing folders, then writes beside the path and renames into place, so an
// earlier report is replaced whole or kept.
std::expected<void, std::string> write_regression_report(const std::filesystem::path& path,
                                                         const std::string& text);

}  // namespace wim_dax::cli::regression
