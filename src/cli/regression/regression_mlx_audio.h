#pragma once

// The two requests a regression run makes of the local mlx-audio server: the model list as
// health check, and the upload of one clip for its transcript.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace wim_dax::cli::regression {

inline constexpr std::string_view kDefaultMlxAudioBaseUrl = "http://127.0.0.1:8018";

// The override's value without surrounding white space and trailing slashes; the default
// address when it is unset or nothing is left.
std::string mlx_audio_base_url(std::optional<std::string_view> override_value);

// WIM_DAX_MLX_AUDIO_BASE_URL read through mlx_audio_base_url.
std::string mlx_audio_base_url_from_env();

std::expected<void, std::string> check_mlx_audio_server(const std::string& base_url);

// Sends 16 kHz mono samples as a WAV file and returns the server's `text`.
std::expected<std::string, std::string> transcribe_with_mlx_audio(const std::string& base_url,
                                                                  const std::string& model,
                                                                  std::span<const float> samples);

}  // namespace wim_dax::cli::regression
