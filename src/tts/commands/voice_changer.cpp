/*
 * Turns a source recording into a new WAV file by posting its path, with a voice profile and a
 * model, to the speech runtime over local HTTP. The sample and recording entry points both end in
 * convert_voice_file: one cleans a path, the other first writes the captured bytes to disk,
 * because the runtime is given a path and not audio. That function checks the input, gets the
 * runtime running, exchanges the request, and stores the answer only after its status and header
 * have passed. Failures travel back as text in std::expected, and the runtime helpers turn
 * exceptions into the same form.
 */
#include "tts/commands/voice_changer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "models/model_usage.h"
#include "platform/file_access/caller_files.h"
#include "platform/http/http_client.h"
#include "platform/random/random.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "stt/servers/sidecar_processes.h"
#include "tts/commands/voice_profile_commands.h"
#include "tts/runtime/runtime_protocol.h"
#include "tts/voice_profiles.h"

namespace wim_dax::tts::commands {
namespace {

namespace fs = std::filesystem;
using Result = std::expected<VoiceChangerResult, std::string>;

// Serves two decisions in resolve_voice_changer_target: which provider a model given alone belongs
// to, and which models the chatterbox provider accepts. A model added here changes both.
constexpr std::array<std::string_view, 3> kChatterboxModels = {"chatterbox", "chatterbox-turbo",
                                                               "chatterbox-multilingual"};
// Used only when the request carries no tau; a value outside 0 to 1 is clamped instead of being
// replaced by this.
constexpr float kDefaultTau = 0.3f;
constexpr auto kRequestLimit = std::chrono::seconds(300);

bool is_chatterbox_model(std::string_view model) {
    return std::ranges::find(kChatterboxModels, model) != kChatterboxModels.end();
}

// "%Y%m%d-%H%M%S" in UTC and a new UUID, so no two conversions share a name.
std::string unique_name(std::string_view prefix) {
    // The stamp has a resolution of one second, so the UUID is what separates two names made
    // within the same second. The formatted stamp takes 15 characters and its terminator, which
    // fits the 32-byte buffer.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::array<char, 32> stamp{};
    std::strftime(stamp.data(), stamp.size(), "%Y%m%d-%H%M%S", &utc);
    return fmt::format("{}-{}-{}.wav", prefix, stamp.data(), random::uuid_v4());
}

// Returns the folder, made when missing, as voice-changer below the app data directory plus
// `below`. An empty `below` means the voice-changer folder itself, while "sources" gives its
// subfolder. `failure` is the caller's wording, put before the system's message.
std::expected<fs::path, std::string> voice_changer_dir(fs::path below, std::string_view failure) {
    const auto data = core::app_data_dir();
    if (!data) {
        return std::unexpected("Failed to resolve app data directory: " + data.error());
    }
    const auto dir = *data / "voice-changer" / below;
    // create_directories also returns false when the folder already exists, so the false result
    // counts as a failure only together with a set error code.
    if (std::error_code error; !fs::create_directories(dir, error) && error) {
        return std::unexpected(fmt::format("{}: {}", failure, error.message()));
    }
    return dir;
}

// Creates the file or truncates an existing one, so callers pass a fresh name from unique_name. An
// error is the system's message alone, to which the callers add what was being saved.
std::expected<void, std::string> write_bytes(const fs::path& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return std::unexpected(std::generic_category().message(errno));
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Kept before fclose runs, since fclose may overwrite errno and hide why the write came up
    // short.
    const int write_error = errno;
    // fclose stands first in the condition so that it runs even after a short write. It also
    // flushes buffered bytes, so a full disk may show up only here; in that case errno comes from
    // fclose, otherwise from the saved write error.
    if (std::fclose(file) != 0 || !written) {
        return std::unexpected(std::generic_category().message(written ? errno : write_error));
    }
    return {};
}

// The runtime answering, started under the supervisor's lock when it is not.
std::expected<void, std::string> ensure_runtime(stt::SidecarManager& sidecar) {
    try {
        return sidecar.ensure_speech_runtime_running();
    } catch (const std::exception& error) {
        return std::unexpected(fmt::format("Failed to start Speech runtime: {}", error.what()));
    }
}

// Under the supervisor's lock: the port freed when something listens there, then a new start.
std::expected<void, std::string> restart_runtime(stt::SidecarManager& sidecar, int port) {
    try {
        // Held from the port check through the new start, so no other holder of this mutex can
        // start or stop the runtime between the two steps.
        std::lock_guard lock(sidecar.mutex());
        const auto listener = static_cast<std::uint16_t>(port);
        // Freeing is skipped when nothing listens, as after a crash of the runtime. When freeing
        // fails, its error is returned and no start is tried on the occupied port.
        if (!stt::servers::list_port_listeners(listener).empty()) {
            if (auto freed = sidecar.free_sidecar_port(listener); !freed) {
                return freed;
            }
        }
        return sidecar.start_speech_runtime();
    } catch (const std::exception& error) {
        return std::unexpected(fmt::format("Failed to restart Speech runtime: {}", error.what()));
    }
}

// An HTTP answer of whatever status. A 404 or 500 arrives here as a value, and only a broken
// connection becomes the error of exchange, which lets convert_voice_file treat the two
// differently.
struct Answer {
    int status = 0;
    std::string body;
};

// The request sent and its whole answer read; the error is the connection's, at either step.
std::expected<Answer, std::string> exchange(const http::Client& client,
                                            const http::Request& request) {
    auto response = client.send(request);
    if (!response) {
        return std::unexpected(response.error().message);
    }
    auto body = response->read_all();
    if (!body) {
        return std::unexpected(body.error().message);
    }
    return Answer{.status = response->status(), .body = std::move(*body)};
}

// Looks at the container header only: bytes 0 to 3 are RIFF, 4 to 7 hold a size that is ignored,
// and 8 to 11 are WAVE. The length test comes first because substr throws when its start lies past
// the end.
bool is_wav_bytes(std::string_view bytes) {
    return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WAVE";
}

}  // namespace

// Fills in whichever half is missing, then checks the pair. Model "chatterbox-turbo" alone gives
// chatterbox/chatterbox-turbo, and nothing at all gives openvoice/openvoice. An explicit provider
// is never overridden, so openvoice with model "chatterbox" is refused.
std::expected<VoiceChangerTarget, std::string> resolve_voice_changer_target(
    const std::optional<std::string>& provider_id, const std::optional<std::string>& model_id) {
    const auto provider = text::non_empty_trimmed(provider_id);
    const auto model = text::non_empty_trimmed(model_id);
    VoiceChangerTarget target;
    if (!model) {
        // Without a model the provider's name doubles as the model id, which works because both
        // supported providers have a model of their own name. An unknown provider "x" becomes x/x
        // and fails the check below.
        target.provider_id = provider.value_or("openvoice");
        target.model_id = target.provider_id;
    } else {
        target.model_id = *model;
        target.provider_id =
            provider.value_or(is_chatterbox_model(*model) ? "chatterbox" : "openvoice");
    }
    const bool supported =
        (target.provider_id == "openvoice" && target.model_id == "openvoice") ||
        (target.provider_id == "chatterbox" && is_chatterbox_model(target.model_id));
    if (!supported) {
        return std::unexpected(fmt::format("{}/{} does not support Voice Changer audio conversion.",
                                           target.provider_id, target.model_id));
    }
    return target;
}

// The checks run from cheap to costly: file, extension, target and profile are settled before the
// runtime is started, so a bad request returns without touching it.
Result convert_voice_file(SpeechCore& core, const fs::path& source,
                          const VoiceChangeRequest& request) {
    const std::string source_text = text::utf8_lossy(source.string());
    // A FIFO or a device named like a recording would hold the caller when opened.
    if (std::error_code error; !fs::is_regular_file(source, error)) {
        return std::unexpected("Source audio file not found: " + source_text);
    }
    if (!has_wav_extension(source)) {
        return std::unexpected(std::string("Voice Changer currently accepts WAV source audio."));
    }
    const auto target = resolve_voice_changer_target(request.provider_id, request.model_id);
    if (!target) {
        return std::unexpected(target.error());
    }
    // The id names a stored profile before anything is built from it.
    if (auto stored = existing_voice_profile_dir(request.profile_id); !stored) {
        return std::unexpected(stored.error());
    }
    const auto profile = voice_profile_reference_audio(request.profile_id);
    if (!profile) {
        return std::unexpected(profile.error());
    }
    // Held in a local until the function returns, so it spans the runtime start, both possible
    // exchanges and the saving of the file.
    const auto usage = models::register_model_usage(core.model_usage(), target->model_id);
    const auto sidecar = core.sidecar();
    if (!sidecar) {
        return std::unexpected(std::string("Speech runtime manager is not available."));
    }
    if (auto running = ensure_runtime(*sidecar); !running) {
        return std::unexpected(std::move(running.error()));
    }

    // A missing tau becomes 0.3, 1.7 becomes 1.0 and -0.2 becomes 0.0, so the runtime gets a value
    // from 0 to 1 for these.
    const float tau = std::clamp(request.tau.value_or(kDefaultTau), 0.0f, 1.0f);
    const nlohmann::ordered_json body{{"source_audio_path", source_text},
                                      {"provider_id", target->provider_id},
                                      {"model", target->model_id},
                                      {"profile_id", request.profile_id},
                                      {"tau", static_cast<double>(tau)}};
    // Read once, so the port in the URL is the same one that restart_runtime frees.
    const int port = speech_runtime_port();
    const http::Request conversion{
        .method = "POST",
        .url = fmt::format("http://127.0.0.1:{}/v1/audio/voice-conversion", port),
        .headers = {{"Content-Type", "application/json"}},
        .body = body.dump()};
    // The conversion may stay silent for minutes: only the whole request is bounded.
    const http::Client client({.total_timeout = kRequestLimit,
                               .follow_redirects = false,
                               .use_proxy = false,
                               .stall_timeout = std::chrono::milliseconds(0)});
    // The request and client are const and hold no state of the first attempt, so the same pair
    // serves the repeat after a restart.
    auto answer = exchange(client, conversion);
    // A runtime that dropped the exchange, or lacks the route, is restarted once.
    if (!answer || answer->status == 404) {
        if (auto restarted = restart_runtime(*sidecar, port); !restarted) {
            return std::unexpected(std::move(restarted.error()));
        }
        answer = exchange(client, conversion);
        // Only a connection error ends here. A second 404 passes on to the status check below and
        // is reported as a failed conversion, so there is no third attempt.
        if (!answer) {
            return std::unexpected("Voice Changer request failed after runtime restart: " +
                                   answer.error());
        }
    }
    const int status = answer->status;
    const auto& audio = answer->body;
    if (status < 200 || status > 299) {
        // On a failed status the body is taken as the runtime's error text, and a blank one is
        // replaced by a fixed sentence.
        const auto detail = text::trim(audio);
        return std::unexpected(
            fmt::format("Voice Changer failed ({}): {}", http::status_with_reason(status),
                        detail.empty() ? std::string_view("No error detail returned.") : detail));
    }
    if (audio.empty()) {
        return std::unexpected(std::string("Voice Changer returned empty audio."));
    }
    if (!is_wav_bytes(audio)) {
        return std::unexpected(std::string("Voice Changer returned audio that is not a WAV file."));
    }
    // Reached only with a successful, WAV-shaped answer, so a refused conversion leaves no output
    // file behind.
    const auto dir = voice_changer_dir({}, "Failed to create Voice Changer output directory");
    if (!dir) {
        return std::unexpected(dir.error());
    }
    const auto output = *dir / unique_name("voice-changer");
    if (auto written = write_bytes(output, audio); !written) {
        return std::unexpected("Failed to save converted voice audio: " + written.error());
    }
    return VoiceChangerResult{.source_path = source_text,
                              .output_path = text::utf8_lossy(output.string()),
                              .target_profile_label = profile->first.label,
                              .provider_id = target->provider_id,
                              .model_id = target->model_id};
}

Result convert_voice_sample(SpeechCore& core, const std::string& source_path,
                            const VoiceChangeRequest& request) {
    // Checked before the path is built, because C file calls stop at a NUL and would open a
    // different, shorter name than the one given.
    if (auto whole = file_access::check_no_nul(source_path); !whole) {
        return std::unexpected(whole.error());
    }
    // Surrounding blanks are dropped, and a path of blanks alone becomes empty and is answered as
    // a source file not found.
    return convert_voice_file(core, fs::path(text::trim(source_path)), request);
}

Result convert_voice_recording(SpeechCore& core, const std::vector<std::uint8_t>& wav_bytes,
                               const VoiceChangeRequest& request) {
    // Tested before the folder is made, so an empty capture leaves nothing on disk.
    if (wav_bytes.empty()) {
        return std::unexpected(std::string("No microphone audio was captured."));
    }
    const auto dir =
        voice_changer_dir("sources", "Failed to create Voice Changer source directory");
    if (!dir) {
        return std::unexpected(dir.error());
    }
    // The name ends in .wav, which convert_voice_file requires of its source.
    const auto source = *dir / unique_name("voice-changer-source");
    // A view of the caller's buffer as characters, without a copy; it is used only while wav_bytes
    // is alive.
    const std::string_view bytes(reinterpret_cast<const char*>(wav_bytes.data()), wav_bytes.size());
    if (auto written = write_bytes(source, bytes); !written) {
        return std::unexpected("Failed to save microphone recording: " + written.error());
    }
    return convert_voice_file(core, source, request);
}

}  // namespace wim_dax::tts::commands
