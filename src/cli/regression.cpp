#include "cli/regression.h"

namespace wim_dax::cli::regression {

std::expected<void, std::string> run_harness(const app::CliArgs& /*args*/) {
    // The run needs the transcription manager and the dictation pipeline, which this build
    // does not have yet.
    return std::unexpected(
        std::string("the offline regression harness is not part of this build yet"));
}

}  // namespace wim_dax::cli::regression
