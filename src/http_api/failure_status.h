#pragma once

// The status of an operation's refusal, told by the fixed words its sentence starts with: the
// caller's mistakes (an unknown id, a model that is not downloaded yet, a value no operation
// takes) are 4xx; any other failure is the program's own and stays 500.

#include <span>
#include <string_view>

#include "http_api/api_response.h"

namespace wim_dax::http_api {

struct CallerMistake {
    std::string_view opening;  // the sentence starts with this
    int status = 400;
    std::string_view also = {};  // and, when given, holds this further on
};

int failure_status(std::string_view error, std::span<const CallerMistake> mistakes);

// {"error": error} with its status.
ApiResponse failure_response(std::string_view error, std::span<const CallerMistake> mistakes);

// An unknown recognition model, and one that cannot be used before its download.
inline constexpr CallerMistake kSttModelMistakes[] = {
    {.opening = "Model not found: ", .status = 404},
    {.opening = "Unsupported STT collection model: ", .status = 404},
    {.opening = "Model not downloaded: ", .status = 409},
    {.opening = "Model '", .status = 400, .also = "' belongs to provider '"},
};

}  // namespace wim_dax::http_api
