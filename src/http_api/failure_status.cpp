#include "http_api/failure_status.h"

namespace wim_dax::http_api {

int failure_status(std::string_view error, std::span<const CallerMistake> mistakes) {
    for (const CallerMistake& mistake : mistakes) {
        if (error.starts_with(mistake.opening) &&
            (mistake.also.empty() ||
             error.find(mistake.also, mistake.opening.size()) != std::string_view::npos)) {
            return mistake.status;
        }
    }
    return 500;
}

ApiResponse failure_response(std::string_view error, std::span<const CallerMistake> mistakes) {
    return api_error(failure_status(error, mistakes), error);
}

}  // namespace wim_dax::http_api
