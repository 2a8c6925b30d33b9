// Spoken turns: the recording goes to the speech-to-speech helper, which transcribes it and
// answers in speech; both sides join the transcript. Reply audio is played from a private
// temporary file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fmt/core.h>

#include "audio_toolkit/playback/audio_playback.h"
#include "convo/convo_controller.h"
#include "convo/settings_read.h"
#include "llm/llm_http_client.h"
#include "platform/http/http_client.h"
#include "platform/log/log.h"
#include "platform/random/random.h"
#include "platform/text/base64.h"
#include "platform/text/trim.h"
#include "platform/threads/thread.h"
#include "settings/field/selected_output_device.h"
#include "settings/field/tts_volume.h"

namespace wim_dax::convo {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kPlaybackLog = "wim_dax::commands::convo";
constexpr auto kTranscribeTimeout = std::chrono::seconds(60);
constexpr auto kRespondTimeout = std::chrono::seconds(120);
constexpr int kMaxSteps = 200;

// The limit covers the whole exchange. Without redirects or a proxy the request goes only to the
// helper's own URL.
http::Client helper_client(std::chrono::milliseconds total) {
    return http::Client({.total_timeout = total, .follow_redirects = false, .use_proxy = false});
}

// The helper's transcription of the recording; none on any failure.
std::optional<std::string> transcribe_with_helper(PersonaPlexHelper& helper,
                                                  const std::string& wav) {
    // The reason is dropped here because a missing transcription does not end the turn;
    // `send_audio_turn` makes the same call again and reports its error.
    if (!helper.ensure_audio_server_running()) {
        return std::nullopt;
    }
    auto response = helper_client(kTranscribeTimeout)
                        .send({.method = "POST",
                               .url = helper.url("/transcribe"),
                               .headers = {{"content-type", "audio/wav"}},
                               .body = wav});
    if (!response || !llm::is_success(response->status())) {
        return std::nullopt;
    }
    const auto body = response->read_all();
    if (!body) {
        return std::nullopt;
    }
    // With exceptions off, malformed JSON gives a discarded value, which is not an object, so the
    // test below covers bad syntax as well as a wrong shape.
    const auto parsed = nlohmann::json::parse(*body, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("text") || !parsed["text"].is_string()) {
        return std::nullopt;
    }
    return parsed["text"].get<std::string>();
}

// Both members are optional: one that is absent or null stays empty, and the turn goes on without
// it.
struct HelperReply {
    std::optional<std::string> transcript;
    std::optional<std::string> audio_base64;
};

// The members the turn uses; any other member or a wrong kind of a used one is refused.
std::expected<HelperReply, std::string> parse_reply(std::string_view body) {
    nlohmann::json parsed;
    // Uses the throwing parse, unlike the transcription, because the parser's message becomes part
    // of the error shown for the turn.
    try {
        parsed = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(error.what());
    }
    if (!parsed.is_object()) {
        return std::unexpected("expected a JSON object");
    }
    HelperReply reply;
    // Just these two keys are looked up; other members of the object are left unread. For a null
    // transcript and a number as `audio_base64`, the first is skipped and the second returns the
    // error.
    for (const auto& [key, target] :
         {std::pair<std::string_view, std::optional<std::string>*>{"transcript", &reply.transcript},
          {"audio_base64", &reply.audio_base64}}) {
        const auto found = parsed.find(key);
        if (found == parsed.end() || found->is_null()) {
            continue;
        }
        if (!found->is_string()) {
            return std::unexpected(fmt::format("invalid type for `{}`: expected a string", key));
        }
        *target = found->get<std::string>();
    }
    return reply;
}

std::expected<HelperReply, std::string> respond_with_helper(PersonaPlexHelper& helper,
                                                            const std::string& wav,
                                                            const std::string& voice) {
    // JSON cannot carry raw bytes, so the recording travels as base64, a third larger: 96,000
    // bytes become 128,000 characters.
    const nlohmann::ordered_json request = {{"audio_base64", text::base64_encode(wav)},
                                            {"voice", voice},
                                            {"max_steps", kMaxSteps},
                                            {"format", "json"}};
    auto response = helper_client(kRespondTimeout)
                        .send({.method = "POST",
                               .url = helper.url("/respond"),
                               .headers = {{"content-type", "application/json"}},
                               .body = request.dump()});
    if (!response) {
        return std::unexpected(
            fmt::format("PersonaPlex request failed: {}", response.error().message));
    }
    if (!llm::is_success(response->status())) {
        return std::unexpected(fmt::format("PersonaPlex returned status {}: {}",
                                           llm::status_with_reason(response->status()),
                                           llm::error_body_or(*response, "Unknown error")));
    }
    const auto body = response->read_all();
    // A body that could not be read is turned into the same kind of error as one that could not be
    // parsed, so both get the one prefix below.
    auto reply =
        body ? parse_reply(*body)
             : std::expected<HelperReply, std::string>(std::unexpected(body.error().message));
    if (!reply) {
        return std::unexpected(
            fmt::format("Failed to parse PersonaPlex response: {}", reply.error()));
    }
    return reply;
}

// An empty `TMPDIR` is treated like an unset one; otherwise the file name would end up relative to
// the current folder.
fs::path temporary_folder() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir && *tmpdir ? fs::path(tmpdir) : fs::path("/tmp");
}

// Created new and readable by this user only: the reply is the user's conversation.
std::expected<fs::path, std::string> write_reply_file(const std::vector<std::byte>& bytes) {
    const auto path =
        temporary_folder() / fmt::format("wimdax_convo_reply_{}.wav", random::uuid_v4());
    // The mode applies only when the file is created, so it depends on `O_EXCL`, which makes the
    // call fail if the name already exists, even as a symbolic link. `O_CLOEXEC` keeps the
    // descriptor out of programs this process starts.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::unexpected(fmt::format("Failed to write temp WAV: {}", std::strerror(errno)));
    }
    std::size_t written = 0;
    // A single write may take only part of the data, so the loop goes on from `written`: if the
    // first call takes 4,096 of 10,000 bytes, the next asks for the remaining 5,904. With no bytes
    // the loop is skipped and the file stays empty.
    while (written < bytes.size()) {
        const auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
        // Interrupted by a signal before anything was written, so the same range is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Copied at once, since closing and removing the file can change `errno`. The partial
            // file is removed here because the caller gets no path to clean up.
            const std::string reason = std::strerror(errno);
            ::close(fd);
            std::error_code ignored;
            fs::remove(path, ignored);
            return std::unexpected(fmt::format("Failed to write temp WAV: {}", reason));
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // From here the caller owns the file and has to delete it.
    return path;
}

// Runs on the calling thread through decoding, writing, playing and deleting. Decoding comes
// first, so bad base64 never creates a file.
std::expected<void, std::string> play_reply_audio(platform::audio::AudioHost& host,
                                                  const settings::AppSettings& settings,
                                                  const std::string& audio_base64) {
    const auto bytes = text::decode_base64_strict(audio_base64);
    if (!bytes) {
        return std::unexpected(fmt::format("Failed to decode audio base64: {}", bytes.error()));
    }
    const auto path = write_reply_file(*bytes);
    if (!path) {
        return std::unexpected(path.error());
    }
    const std::atomic<bool> never(false);
    // The file is deleted right after this call whether or not it worked, so the player must be
    // done with it on return. The stored volume is limited to 0 to 1, so 1.4 plays as 1.0.
    const auto played = audio_toolkit::playback::play_audio_file(
        host, *path, settings::field::selected_output_device(settings),
        std::clamp(settings::field::tts_volume(settings), 0.0f, 1.0f), never);
    std::error_code ignored;
    // A failed removal is ignored, so that it does not hide the playback result.
    fs::remove(*path, ignored);
    if (!played) {
        return std::unexpected(fmt::format("Failed to play audio: {}", played.error()));
    }
    return {};
}

}  // namespace

// Only `helper_running` is measured. A helper that is not running does not count as unavailable,
// since each turn asks for its server to be running.
ConvoAvailability ConvoController::check_availability() {
    return {.available = true,
            .reason = std::nullopt,
            .helper_running = helper_.is_audio_server_healthy()};
}

// The session is entered only in short `with_session` calls and not during the two requests, which
// may take up to 60 and 120 seconds. It can therefore change or go away while the helper is
// working, and the transcript is extended only once a reply is there.
std::expected<ConvoTurnResponse, std::string> ConvoController::send_audio_turn(
    const std::string& session_id, const std::vector<std::uint8_t>& wav_bytes,
    const std::optional<std::string>& context) {
    // Taken before the requests, so the user's item carries the time the turn began and not the
    // time the answer came.
    const auto started = now_unix_ms();
    const auto voice =
        with_session(session_id, [](ConvoSessionState& session) { return session.voice_id; });
    // Also serves as the check of the session: if it cannot be entered, the turn ends before
    // anything is sent.
    if (!voice) {
        return std::unexpected(voice.error());
    }
    // A missing or blank context leaves the earlier description in place. A new one is stored now
    // and stays even if the turn fails later.
    if (context && !text::is_blank(*context)) {
        (void)with_session(session_id, [&context](ConvoSessionState& session) {
            session.context_description = *context;
        });
    }
    const std::string wav(wav_bytes.begin(), wav_bytes.end());
    const auto transcription = transcribe_with_helper(helper_, wav);
    // Asked again because the transcription hides its failures; this time the error ends the turn
    // and reaches the caller.
    if (auto running = helper_.ensure_audio_server_running(); !running) {
        return std::unexpected(running.error());
    }
    // The helper answers the recording itself; the transcription above is used only for the text
    // of the user's item.
    auto reply = respond_with_helper(helper_, wav, *voice);
    if (!reply) {
        return std::unexpected(reply.error());
    }
    // A failed or blank transcription still gives the item a visible text, and the reply below is
    // treated in the same way.
    const std::string user_text = transcription && !text::is_blank(*transcription)
                                      ? *transcription
                                      : std::string("[voice input]");
    const std::string reply_text = reply->transcript && !text::is_blank(*reply->transcript)
                                       ? *reply->transcript
                                       : std::string("[audio reply]");
    const ConvoTranscriptItem user_item{.id = random::uuid_v4(),
                                        .role = "user",
                                        .text = user_text,
                                        .timestamp_ms = started,
                                        .has_audio = true};
    // `has_audio` must be read before the audio is moved into the response at the end. The items
    // record only that there was sound, not the sound itself.
    const ConvoTranscriptItem assistant_item{.id = random::uuid_v4(),
                                             .role = "assistant",
                                             .text = reply_text,
                                             .timestamp_ms = now_unix_ms(),
                                             .has_audio = reply->audio_base64.has_value()};
    (void)with_session(session_id, [&](ConvoSessionState& session) {
        // Both items go in together after the last step that can fail, so a failed turn leaves no
        // question without its answer. If the session has gone by now, the result is ignored and
        // the caller still gets the reply.
        session.transcript.push_back(user_item);
        session.transcript.push_back(assistant_item);
    });
    return ConvoTurnResponse{.user_text = user_text,
                             .assistant_text = reply_text,
                             .audio_base64 = std::move(reply->audio_base64),
                             .session_id = session_id};
}

// Returns without waiting for playback, so failures reach only the log and the caller is not told.
void ConvoController::play_audio_reply(std::string audio_base64) {
    auto host = services_.audio;
    auto get_settings = services_.get_settings;
    // Detached, since a reply cannot be cut short: it holds its sound host and settings
    // reader by copy, not the controller.
    auto started = threads::spawn_detached(
        {.name = "convo-reply"}, [host = std::move(host), get_settings = std::move(get_settings),
                                  audio_base64 = std::move(audio_base64)] {
            // Settings are read on the new thread, so the output device and volume are those in
            // force when playback begins. The temporary they come from lives until the end of this
            // full expression, which covers the whole call. A missing sound host becomes an
            // ordinary logged error.
            auto played = host ? play_reply_audio(*host, *read_settings(get_settings), audio_base64)
                               : std::expected<void, std::string>(
                                     std::unexpected("Failed to play audio: no sound output"));
            if (!played) {
                log::error(kPlaybackLog, "Failed to play convo audio reply: {}", played.error());
            }
        });
    // Without a thread the closure never runs, so this failure has to be logged here.
    if (!started) {
        log::error(kPlaybackLog, "Failed to play convo audio reply: {}", started.error());
    }
}

}  // namespace wim_dax::convo
