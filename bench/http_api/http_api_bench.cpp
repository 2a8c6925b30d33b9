// The token guard once its cache is filled, a guarded request answered on a kept-alive
// connection, the largest body decoded, a dictation toggle, a history page and the statistics
// over a history of 10,000 entries, the settings schema and a one-key settings patch, and a
// reorder of 1,000 phrase keys and the decode of a 1 MiB phrase-key import, and a 1 MB document
// cut into reading units for an audiobook export.
#include <benchmark/benchmark.h>

#include <httplib.h>

#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "actions/dictation/transcription_coordinator.h"
#include "audio_toolkit/wav_header.h"
#include "core/secrets/loopback_token.h"
#include "history/history_manager.h"
#include "http_api/body_decoder.h"
#include "http_api/body_fields.h"
#include "http_api/http_api_server.h"
#include "http_api/library_headers.h"
#include "http_api/multipart_form.h"
#include "http_api/reader_export_units.h"
#include "http_api/token_guard.h"
#include "http_api/wav_upload.h"
#include "platform/secrets/memory_secret_store.h"
#include "reader/reader_text.h"
#include "settings/field/push_to_talk.h"
#include "settings/field/snippets.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "support/event_recorder.h"
#include "support/free_ports.h"
#include "support/temp_home.h"

namespace wim_dax::http_api {
namespace {

// Times parts of the HTTP API at two levels: some benchmarks call a function such as the token
// check or a decoder directly, others send requests over loopback to a running server. FilledGuard
// supplies the token that the server expects and the client sends. ServedRoutes starts a server on
// a free port and stops it when destroyed, while LargeHistory and StoredSettings supply the data
// behind the routes. Data is prepared before the timed loop, and what a benchmark declares before
// its ServedRoutes outlives the server. Most loops check the answer, so a failing route can't pass
// for a fast one.
struct FilledGuard {
    // The members build on each other in this order: the token is made over the store, and both
    // the route state and the value come from the token.
    secrets::MemorySecretStore store;
    std::shared_ptr<core::LoopbackToken> token = std::make_shared<core::LoopbackToken>(store);
    RouteState state{token, {}};
    // Asking for the value here makes the token exist before the first check, so creating it is
    // never part of a timed loop. A failure throws from value().
    std::string value = token->get_or_create().value();
};

// Calls the guard directly, with no server or socket, on one request built before the loop.
void BM_CheckTokenCached(benchmark::State& state) {
    FilledGuard guard;
    const httplib::Headers headers = {
        {"Host", "127.0.0.1:8978"}, {"Accept", "*/*"}, {std::string(kTokenHeader), guard.value}};
    const LibraryHeaders seen(headers);
    const std::string body;
    const ApiRequest request{.method = "GET",
                             .path = "/v1/readiness",
                             .headers = seen,
                             .body = body,
                             .state = guard.state};
    for (auto _ : state) {
        benchmark::DoNotOptimize(check_token(request));
    }
}
BENCHMARK(BM_CheckTokenCached);

void BM_GuardedRoundTripKeptAlive(benchmark::State& state) {
    FilledGuard guard;
    wim_dax::test::EventRecorder events;
    HttpApiServerSlot slot(events, guard.state);
    // The server and the client must agree on the port, so it is picked first and handed to both.
    const auto port = wim_dax::test::free_loopback_ports(1).front();
    start_server(slot, port);
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);  // as libcurl does
    const httplib::Headers headers = {{std::string(kTokenHeader), guard.value}};
    for (auto _ : state) {
        auto reply = client.Post("/v1/dictionary/corrections/toggle", headers,
                                 R"({"id":7,"active":false})", "application/json");
        // The guard's state carries no managers, and 503 is the answer expected from the route
        // behind the guard. A lost connection or any other status throws, so only requests that
        // got that far are counted.
        if (!reply || reply->status != 503) {
            throw std::runtime_error("the guarded request was not answered");
        }
    }
    stop_server(slot);
}
BENCHMARK(BM_GuardedRoundTripKeptAlive)->Unit(benchmark::kMicrosecond);

// A toggle body of the whole 128 MiB the server accepts, most of it one ignored member.
void BM_DecodeLargestBody(benchmark::State& state) {
    const std::string head = R"({"id":7,"active":true,"padding":")";
    std::string body = head;
    // Fills the body to exactly 128 * 1024 * 1024 = 134217728 bytes. The head takes 33 and the
    // closing quote and brace 2, which leaves 134217693 bytes of padding.
    body.append(134'217'728 - head.size() - 2, 'x');
    body += "\"}";
    for (auto _ : state) {
        // Both start at values the body doesn't hold, in every pass, so the check below proves
        // that this decode wrote them.
        std::int64_t id = 0;
        bool active = false;
        const history::JsonField fields[] = {
            {"id", true, history::into(id, read_json_i64)},
            {"active", true, history::into(active, history::read_json_bool)}};
        if (!decode_body("application/json", body, fields) || id != 7 || !active) {
            throw std::runtime_error("the body was not decoded");
        }
    }
}
BENCHMARK(BM_DecodeLargestBody)->Unit(benchmark::kMillisecond);

// Counts the presses it is sent.
class CountingCoordinator final : public actions::TranscriptionCoordinator {
public:
    void send_input(std::string_view, std::string_view, bool, bool) override { ++presses; }
    std::expected<void, std::string> notify_cancelled(bool) override { return {}; }
    void notify_processing_finished() override {}
    // Atomic because the benchmark thread waits in the client while the server answers on a thread
    // of its own.
    std::atomic<std::uint64_t> presses{0};
};

// A server over `managers` and a kept-alive client of it.
struct ServedRoutes {
    // The settings are held only weakly, so the caller must keep the service alive for as long as
    // requests are sent. The default is an empty pointer, for benchmarks whose routes need no
    // settings.
    explicit ServedRoutes(RouteManagers managers,
                          std::weak_ptr<settings::SettingsService> settings = {})
        : slot(events, RouteState(guard.token, std::move(settings), {}, std::move(managers))),
          port(wim_dax::test::free_loopback_ports(1).front()),
          client("127.0.0.1", port) {
        start_server(slot, port);
        client.set_keep_alive(true);
        // Turns off Nagle's algorithm, which can hold back a small write until earlier data is
        // acknowledged; that wait would otherwise show up in the round trip.
        client.set_tcp_nodelay(true);
    }
    // Runs before any member is destroyed, so the server stops while the guard, the events and the
    // slot still exist. It also runs when expect_ok throws out of a benchmark.
    ~ServedRoutes() { stop_server(slot); }

    // An empty result means that no reply came at all, so it is tested before the status is read.
    void expect_ok(const httplib::Result& reply) const {
        if (!reply || reply->status != 200) {
            throw std::runtime_error("the route did not answer 200");
        }
    }
    httplib::Headers headers() const { return {{std::string(kTokenHeader), guard.value}}; }

    // The constructor relies on this order: the slot is built from events and the guard's token,
    // and the client from the port.
    FilledGuard guard;
    wim_dax::test::EventRecorder events;
    HttpApiServerSlot slot;
    std::uint16_t port;
    httplib::Client client;
};

void BM_DictationToggleRoundTrip(benchmark::State& state) {
    // Stands in for the real coordinator, so the figure covers the route and the round trip but no
    // recording work.
    auto coordinator = std::make_shared<CountingCoordinator>();
    ServedRoutes served({.coordinator = coordinator});
    for (auto _ : state) {
        served.expect_ok(
            served.client.Post("/v1/dictation/toggle", served.headers(), "{}", "application/json"));
    }
}
BENCHMARK(BM_DictationToggleRoundTrip)->Unit(benchmark::kMicrosecond);

// 10,000 entries in a real history.db, each with its recording, their titles and durations
// already filled in so that reading them writes nothing.
struct LargeHistory {
    LargeHistory() {
        auto created = history::HistoryManager::create({});
        if (!created) {
            throw std::runtime_error(created.error());
        }
        manager = std::make_shared<history::HistoryManager>(std::move(*created));
        // A second connection to the manager's own database file writes the rows directly, in one
        // transaction instead of 10,000 separate commits.
        auto connection = sqlite::Connection::open(manager->db_path()).value();
        (void)connection.execute_batch("BEGIN");
        for (int i = 0; i < 10'000; ++i) {
            const std::string file = "bench-" + std::to_string(i) + ".wav";
            // Four bytes are enough for the recording to exist under the name its row gives; this
            // is not playable audio.
            std::ofstream(manager->recordings_dir() / file) << "RIFF";
            (void)connection.execute(
                "INSERT INTO transcription_history (file_name, timestamp, saved, title, "
                "transcription_text, duration_ms, display_title, display_title_source) "
                "VALUES (?1, ?2, 0, 'A title', ?3, 1000, 'A title', 'heuristic')",
                {std::string_view(file), std::int64_t{1'700'000'000} + i,
                 "a dictated sentence of several words"});
        }
        (void)connection.execute_batch("COMMIT");
    }

    // Declared before the manager so that the temporary folder outlives it.
    wim_dax::test::TempHome home;
    std::shared_ptr<history::HistoryManager> manager;
};

// A GET route of the history over 10,000 entries: one page, or the statistics of them all.
void BM_HistoryRouteOf10000(benchmark::State& state, const char* path) {
    // The library may call this function several times while it settles on a count, and each call
    // fills a new history. That takes a while but lies outside the timed loop. The history comes
    // before the server, so its folder is still there when the server stops.
    LargeHistory history;
    ServedRoutes served({.history = history.manager});
    for (auto _ : state) {
        served.expect_ok(served.client.Get(path, served.headers()));
    }
}
BENCHMARK_CAPTURE(BM_HistoryRouteOf10000, page, "/v1/history")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HistoryRouteOf10000, stats, "/v1/stats/dictation")
    ->Unit(benchmark::kMillisecond);

// A settings service over `settings_store.json` in a temporary data folder.
struct StoredSettings {
    // The members are initialised before this body runs, so the keyring, token and events it hands
    // over already exist. The path callback captures this, so the object must not be moved or
    // copied.
    StoredSettings() {
        settings = std::make_shared<settings::SettingsService>(settings::SettingsServiceOptions{
            .store_path = [this] { return store_path(); },
            .secrets = keyring,
            .loopback_token = &token,
            .events = &events,
        });
        (void)settings::write_copy(*settings, settings::read_copy(*settings));
        // Puts the settings file on disk now, so that the first timed request doesn't run with
        // this write still pending.
        settings->flush();
    }
    std::expected<std::filesystem::path, std::string> store_path() const {
        return home.data_dir() / "settings_store.json";
    }

    wim_dax::test::TempHome home;
    wim_dax::test::EventRecorder events;
    std::shared_ptr<secrets::MemorySecretStore> keyring =
        std::make_shared<secrets::MemorySecretStore>();
    // Belongs to the settings service alone. Requests are checked against the token in the
    // FilledGuard of ServedRoutes, which has its own store.
    core::LoopbackToken token{*keyring};
    std::shared_ptr<settings::SettingsService> settings;
};

void BM_SettingsSchemaRoute(benchmark::State& state) {
    StoredSettings stored;
    ServedRoutes served({}, stored.settings);
    for (auto _ : state) {
        served.expect_ok(served.client.Get("/v1/settings/schema", served.headers()));
    }
}
BENCHMARK(BM_SettingsSchemaRoute)->Unit(benchmark::kMicrosecond);

// Each patch changes the value. `saved`: the store's file is written (and synced) before the
// next patch; otherwise the store's autosave writes it in the background.
void BM_OneKeySettingsPatch(benchmark::State& state, bool saved) {
    StoredSettings stored;
    ServedRoutes served({}, stored.settings);
    bool value = false;
    for (auto _ : state) {
        // Flipping the value makes each request differ from the one before: true first, then
        // false, then true again.
        value = !value;
        const std::string body = value ? R"({"push_to_talk":true})" : R"({"push_to_talk":false})";
        served.expect_ok(
            served.client.Post("/v1/settings/patch", served.headers(), body, "application/json"));
        if (saved) {
            // Inside the timed loop on purpose: the saved variant pays for the file write in every
            // pass, the answered one only for the reply.
            stored.settings->flush();
        }
    }
    // Compares the setting with the last value sent, which is true after an odd number of passes.
    // It catches patches that were answered with 200 but had no effect.
    if (settings::field::push_to_talk(*stored.settings) != value) {
        throw std::runtime_error("the patch was not applied");
    }
}
BENCHMARK_CAPTURE(BM_OneKeySettingsPatch, saved, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneKeySettingsPatch, answered, false)->Unit(benchmark::kMicrosecond);

// 1,000 stored phrase keys put in the reverse of their order by one guarded request.
void BM_PhraseKeyReorderKeptAlive(benchmark::State& state) {
    StoredSettings stored;
    nlohmann::json ids = nlohmann::json::array();
    stored.settings->update_settings([&](settings::AppSettings& s) {
        for (int i = 0; i < 1000; ++i) {
            settings::field::snippets(s).push_back({.id = "k" + std::to_string(i),
                                                    .trigger = "t" + std::to_string(i),
                                                    .expansion = "x"});
            // Counts down while the keys count up: i = 0 adds k999 and i = 999 adds k0, so the
            // list names every stored key once.
            ids.push_back("k" + std::to_string(999 - i));
        }
    });
    ServedRoutes served({}, stored.settings);
    const std::string body = nlohmann::json{{"ordered_ids", ids}}.dump();
    for (auto _ : state) {
        served.expect_ok(served.client.Post("/v1/phrase-keys/reorder", served.headers(), body,
                                            "application/json"));
    }
}
BENCHMARK(BM_PhraseKeyReorderKeptAlive)->Unit(benchmark::kMicrosecond);

// The decode of a 1 MiB import body: the record read from the request, before the import runs.
void BM_PhraseKeyImportBodyDecode(benchmark::State& state) {
    nlohmann::json entries = nlohmann::json::array();
    while (entries.dump().size() < 1024 * 1024) {
        // A list of pairs that each start with a string becomes an object in nlohmann::json, so
        // this adds one record with two members and not a nested array.
        entries.push_back({{"trigger", "t" + std::to_string(entries.size())},
                           {"expansion", std::string(200, 'x')}});
    }
    // The import travels as a string inside the outer object, so it is encoded twice. Each of the
    // 8 quotes in an entry gains a backslash, which makes the body longer than the 1 MiB of
    // entries and gives the decoder escapes to undo.
    const std::string body = nlohmann::json{{"json", entries.dump()}}.dump();
    for (auto _ : state) {
        std::string json;
        const history::JsonField fields[] = {
            {"json", true, history::into(json, history::read_json_string)}};
        benchmark::DoNotOptimize(decode_body("application/json", body, fields));
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(BM_PhraseKeyImportBodyDecode)->Unit(benchmark::kMillisecond);

// The sections of a 1 MB text document, made as the Reader makes them, cut into units.
void BM_ReaderExportUnitsOf1MB(benchmark::State& state) {
    std::string text;
    // The size is tested between paragraphs only, so the text ends on a whole paragraph and runs
    // past 1,000,000 bytes by less than one.
    for (std::size_t paragraph = 0; text.size() < 1'000'000; ++paragraph) {
        for (int sentence = 0; sentence < 6; ++sentence) {
            text += "The reader speaks this sentence of paragraph " + std::to_string(paragraph) +
                    " aloud, one unit after another. ";
        }
        text += "\n\n";
    }
    // Splitting into sections happens once, up front; the loop times only the cutting into units.
    const auto sections = reader::split_reader_sections(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader_export_chapters(sections, {}, {}, {}));
    }
}
BENCHMARK(BM_ReaderExportUnitsOf1MB)->Unit(benchmark::kMillisecond);

// A 60 s 48 kHz stereo WAV upload found in its form and made 16 kHz mono samples, as the
// transcribe route does before the model hears it.
void BM_MinuteOfStereoUploadToSamples(benchmark::State& state) {
    constexpr std::uint32_t kRate = 48'000;
    // Rate, seconds, channels and bytes per sample: 48000 * 60 * 2 * 2 = 11520000.
    constexpr std::uint32_t kDataBytes = kRate * 60 * 2 * 2;
    std::string wav = "RIFF";
    // The RIFF size leaves out its own 8-byte header. It counts 4 bytes for WAVE, 24 for the fmt
    // chunk with its header and 8 for the data header, so 36 plus the samples.
    audio_toolkit::append_le32(wav, 36 + kDataBytes);
    wav += "WAVEfmt ";
    audio_toolkit::append_le32(wav, 16);
    // From here on the fields must agree with each other: PCM, 2 channels, the rate, 48000 * 4 =
    // 192000 bytes per second, 4 bytes per frame and 16 bits per sample.
    audio_toolkit::append_le16(wav, 1);
    audio_toolkit::append_le16(wav, 2);
    audio_toolkit::append_le32(wav, kRate);
    audio_toolkit::append_le32(wav, kRate * 4);
    audio_toolkit::append_le16(wav, 4);
    audio_toolkit::append_le16(wav, 16);
    wav += "data";
    audio_toolkit::append_le32(wav, kDataBytes);
    for (std::uint32_t i = 0; i < kDataBytes / 2; ++i) {
        // The mask keeps the values between 0 and 16383, so none turns negative as a 16-bit
        // sample. They form a sawtooth: i = 442 gives 16354 and i = 443 wraps to 7.
        audio_toolkit::append_le16(wav, static_cast<std::uint16_t>((i * 37) & 0x3fff));
    }
    const std::string boundary = "wimdaxbenchboundary";
    // In the body each delimiter has two leading dashes and the last one two more at the end,
    // while the parser below is given the bare boundary. The line break before the closing
    // delimiter belongs to that delimiter and not to the file.
    const std::string body = "--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"file\"; "
                             "filename=\"a.wav\"\r\nContent-Type: audio/wav\r\n\r\n" +
                             wav + "\r\n--" + boundary + "--\r\n";
    for (auto _ : state) {
        const auto part = first_multipart_part(body, boundary, "file");
        // The result is tested at two levels, itself and what it holds, before its bytes are
        // reached.
        if (!part || !*part) {
            // SkipWithError only marks the run as failed; leaving the loop is up to the code,
            // hence the break.
            state.SkipWithError("no file part");
            break;
        }
        auto samples =
            wav_upload_samples(std::as_bytes(std::span((*part)->data(), (*part)->size())));
        // 2880000 stereo frames at 48 kHz become a third as many mono samples at 16 kHz, which is
        // 960000.
        if (!samples || (*samples)->size() != 16'000u * 60) {
            state.SkipWithError("the upload was not decoded");
            break;
        }
    }
}
BENCHMARK(BM_MinuteOfStereoUploadToSamples)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wim_dax::http_api
