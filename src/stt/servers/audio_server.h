#pragma once

// The Gemma audio and Higgs audio recognition servers: the scripts we write and start, the
// wait until one is ready, the health check, the transcription request, and the end of a
// server with its engine.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "stt/servers/server_child.h"
#include "stt/servers/sidecar_processes.h"

namespace wim_dax::stt::servers {

enum class AudioFamily { Gemma, Higgs };

// "Gemma" or "Higgs".
std::string_view family_name(AudioFamily family);

struct AudioServerContext {
    std::function<std::expected<std::filesystem::path, std::string>()> app_data_dir;
    std::function<bool()> shutting_down;
    stt::servers::Sleeper sleep;
};

// The system's data directory, never shutting down, real sleeps.
AudioServerContext default_audio_server_context();

// The key this launch gives its audio servers (in WIM_DAX_SIDECAR_KEY) and sends with every
// request (kSidecarKeyHeader): a server answers no one else, and one left by an earlier launch
// is not taken for ours.
const std::string& sidecar_launch_key();
inline constexpr std::string_view kSidecarKeyHeader = "X-Wim-Dax-Sidecar-Key";

struct AudioServerRecord {
    AudioFamily family = AudioFamily::Gemma;
    std::uint16_t port = 0;
    std::string base_url;  // "http://127.0.0.1:" and the port
    std::string model;     // the local model folder
    std::string backend;   // "transformers" or "mlx-vlm"; Higgs reports "transformers"
    std::filesystem::path python;
    std::optional<std::string> hf_token;
    std::string launch_key = sidecar_launch_key();
    // None when a running server was reused.
    std::optional<stt::servers::ServerChild> child;
    // The process that serves the record, our child or the own server that was reused: a
    // request goes out only on a connection this process accepted.
    pid_t server_pid = 0;
};

// The transcript of one WAV recording, sent only to the record's server process: whatever else
// listens on the port now (our server having ended) gets neither the key nor the audio.
std::expected<std::string, std::string> audio_transcription_request(const AudioServerRecord& record,
                                                                    std::string_view wav);

// The server answers its health with this model (and, for Gemma, this back end).
bool audio_health_matches(AudioFamily family, std::string_view base_url, std::string_view model,
                          std::string_view backend, std::string_view launch_key);

// The process of a healthy server for the record that is one of our own: every listener of the
// port runs a known server command under our user id. None when there is no such server.
std::optional<pid_t> own_server_pid(const AudioServerRecord& record);

// Clears the port of our stale servers; a foreign listener is an error naming the family.
std::expected<void, std::string> stop_stale_stt_sidecar(AudioFamily family, std::uint16_t port,
                                                        const AudioServerContext& context);

// Writes the script unless overridden or unchanged, starts it and keeps the child.
std::expected<void, std::string> start_audio_server(AudioServerRecord& record,
                                                    const AudioServerContext& context);

// Up to 600 rounds of half a second until the health answers for the record.
std::expected<void, std::string> wait_for_audio_server_ready(AudioServerRecord& record,
                                                             const AudioServerContext& context);

// Clears the port, starts the server and waits for it.
std::expected<void, std::string> launch_audio_server(AudioServerRecord& record,
                                                     const AudioServerContext& context);

// SIGKILL and reap the started server, if any.
void kill_audio_child(AudioServerRecord& record);

}  // namespace wim_dax::stt::servers
