#pragma once

// One manifest entry through recognition and the text steps of dictation, measured against its
// reference.

#include <expected>
#include <string>

#include "actions/post_process.h"
#include "cli/regression/regression_engine.h"
#include "cli/regression/regression_records.h"
#include "settings/settings_types.h"

namespace wim_dax::cli::regression {

std::expected<RegressionEntryResult, std::string> process_regression_entry(
    const settings::AppSettings& settings, RegressionEngine& engine, const RegressionEntry& entry,
    bool skip_post_process, const actions::PostProcessServices& post_process);

// The record of an entry that failed with `error`.
RegressionEntryResult failed_entry(const RegressionEntry& entry, std::string error);

}  // namespace wim_dax::cli::regression
