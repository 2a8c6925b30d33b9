#pragma once

// The sentences of a failed model download: what failed, in words a user can act on, rather
// than a bare status line or a transport message that never says a proxy was in the way.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::models {

// "The server refused the download (HTTP 403 Forbidden)." and the like for a status outside
// 2xx.
std::string server_answer_sentence(int status);

// A request to `url` that got no answer; `detail` is the transport's own message. Names the
// proxy when the environment sends the request through one.
std::string no_answer_sentence(std::string_view url, std::string_view detail);

// The proxy the environment sends a request to `url` through, shown without credentials.
std::optional<std::string> proxy_for_url(std::string_view url);

// Ends a failed download's sentence: the model file can be put in place by hand.
std::string with_place_file_hint(std::string_view failure, const std::filesystem::path& models_dir);

}  // namespace wim_dax::models
