#pragma once

// The tools read Base64 strictly, with the shared decoder.

#include "platform/text/base64.h"

namespace wim_dax::http_api::mcp {

using text::decode_base64_strict;

}  // namespace wim_dax::http_api::mcp
