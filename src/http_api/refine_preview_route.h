#pragma once

// POST /v1/refine/preview: the refinement of a caller's text as a dictation into the named
// application would refine it. Stores nothing and announces nothing.

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

inline constexpr std::size_t kMaxRefinePreviewChars = 40'000;

ApiResponse refine_preview_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
