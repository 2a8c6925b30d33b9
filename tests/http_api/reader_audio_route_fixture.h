#pragma once

// A local API server whose Reader audio routes run the Reader's real unit synthesis and export
// over a fake speech engine: every render is one 24 kHz WAV of a fixed number of samples per
// character of its text.

#include <cstddef>
#include <memory>

#include "api_test_server.h"
#include "http_api/reader_audio_source.h"
#include "tts/reader_audio/reader_audio_fixture.h"

namespace wim_dax::http_api::test {

inline constexpr std::size_t kSamplesPerCharacter = 240;

class FixedReaderAudioSource final : public ReaderAudioSource {
public:
    explicit FixedReaderAudioSource(
        std::shared_ptr<const tts::reader_audio::ReaderAudioServices> services)
        : services_(std::move(services)) {}
    std::shared_ptr<const tts::reader_audio::ReaderAudioServices> reader_audio_services() override {
        return services_;
    }

private:
    std::shared_ptr<const tts::reader_audio::ReaderAudioServices> services_;
};

struct ReaderAudioApi {
    ReaderAudioApi() {
        // Not the shared pointer: the renderer owns this function.
        auto* renderer = harness.renderer.get();
        const auto folder = harness.home.root() / "renders";
        harness.renderer->sources = [renderer, folder](std::size_t call) {
            const auto text = renderer->renders().at(call).request.text;
            std::filesystem::create_directories(folder);
            const auto file = folder / ("render-" + std::to_string(call) + ".wav");
            wim_dax::test::write_pcm16_wav(
                file, std::vector<std::int16_t>(text.size() * kSamplesPerCharacter, 1000));
            return std::vector<std::filesystem::path>{file};
        };
        // No ffmpeg in fixed folders: a test names the one it means.
        harness.services.options.ffmpeg_folders = {};
        api.serve_with(RouteState(api.loopback, {}, {}, {.reader_audio = source}));
    }

    wim_dax::test::ReaderAudioHarness harness;
    ApiTestServer api;
    std::shared_ptr<const tts::reader_audio::ReaderAudioServices> services =
        std::shared_ptr<const tts::reader_audio::ReaderAudioServices>(std::shared_ptr<void>(),
                                                                      &harness.services);
    std::shared_ptr<ReaderAudioSource> source = std::make_shared<FixedReaderAudioSource>(services);
};

}  // namespace wim_dax::http_api::test
