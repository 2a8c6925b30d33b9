/*
 * Follows a render from the request to the saved audio file, with a fake server standing in for
 * the runtime. The fixture's render call sends the text to the address in the environment and
 * gives back the path of a file in the home's runtime folder, or an error. The extension is chosen
 * from the answer's media type and bytes, and is also tested directly. Tuning and the cancel flag
 * are fixture members, so a test sets them before rendering, and the last test sets the flag from
 * a second thread as well.
 */
#include "tts/runtime/runtime_render.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/fake_http_server.h"
#include "support/file_mode.h"
#include "support/temp_home.h"

namespace wim_dax::tts {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class RuntimeRender : public ::testing::Test {
protected:
    RuntimeRender() {
        home.set_env("WIM_DAX_TTS_SIDECAR_URL", server.base_url() + "/v1/audio/speech");
    }

    // Locale, voice and voice profile stay unset in all renders; a test varies the provider, the
    // model, the tuning and the cancel flag.
    std::expected<fs::path, std::string> render(std::string_view provider,
                                                std::optional<std::string> model = std::nullopt) {
        return synthesize_with_speech_runtime({.text = "Hello.",
                                               .provider_id = provider,
                                               .model_id = model,
                                               .voice_profile_id = none,
                                               .locale = none,
                                               .voice_id = none,
                                               .voice = no_voice,
                                               .tuning = tuning},
                                              cancel);
    }
    // Counts the direct entries of the runtime folder, whatever their names, so a leftover under
    // any name is noticed. The folder must exist, or the iterator throws.
    std::size_t temp_files() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(home.runtime_dir()), fs::directory_iterator()));
    }

    test::TempHome home;
    test::FakeHttpServer server;
    std::optional<std::string> none;
    std::optional<VoiceInfo> no_voice;
    settings::TtsVoiceTuningSettings tuning;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

// A known media type wins over the bytes, after its parameters, letter case and outer spaces are
// ignored. An unknown or absent one leaves the choice to the leading bytes. For m4a, "ftyp" must
// sit at offset 4 with the brand "M4A " at offset 8, so "....ftyp" alone gives "bin". Input
// shorter than a marker, such as "RI", must not be read past its end. Ogg is known by its media
// type but not by its bytes.
TEST_F(RuntimeRender, TheExtensionComesFromTheMediaTypeThenTheBytes) {
    const struct {
        std::optional<std::string> type;
        std::string bytes;
        std::string_view extension;
    } cases[] = {
        {"Audio/MPEG; codecs=mp3", "xxxx", "mp3"},
        {" audio/x-wav ", "", "wav"},
        {"audio/x-m4a", "", "m4a"},
        {"audio/ogg", "", "ogg"},
        {"audio/x-flac", "", "flac"},
        {"application/octet-stream", "RIFF....", "wav"},
        {std::nullopt, "RIFF", "wav"},
        {std::nullopt, "ID3", "mp3"},
        {std::nullopt, "RI", "bin"},
        {std::nullopt, "abc", "bin"},
        {std::nullopt, "....ftyp", "bin"},
        {std::nullopt, "....ftypM4A ", "m4a"},
        {std::nullopt, "OggS.....", "bin"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(speech_audio_extension(c.type, c.bytes), c.extension) << c.bytes;
    }
}

TEST_F(RuntimeRender, TheAnswerIsSavedUnderItsExtension) {
    server.on("POST", "/v1/audio/speech",
              test::ScriptedResponse{.content_type = "audio/mpeg", .body = "ID3 mp3 bytes"});
    // Set up before the render, so that the 0600 below has to come from how the file is created
    // and not from a strict umask.
    const test::OpenUmask umask;
    const auto path = render("kokoro", "kokoro-82m-v1.0");
    ASSERT_TRUE(path) << path.error();
    EXPECT_TRUE(path->filename().string().starts_with("wim-dax-sidecar-"));
    EXPECT_EQ(path->extension(), ".mp3");
    EXPECT_EQ(path->parent_path(), home.runtime_dir());
    EXPECT_EQ(test::file_mode(*path), 0600u) << "the spoken text is the user's";
    // "ID3 mp3 bytes" is 13 characters long, so the whole body was written.
    EXPECT_EQ(fs::file_size(*path), 13u);
}

// The short name is swapped for its repository just for the "mlx_kokoro" provider, and the match
// is case-sensitive: "Kokoro-82M" is passed on unchanged. Both places that carry the model must
// agree.
TEST_F(RuntimeRender, MlxModelsAreSentByTheirRepository) {
    server.on("POST", "/v1/audio/speech", test::ScriptedResponse{.body = "RIFF"});
    const struct {
        std::string provider;
        std::string model;
        std::string sent;
    } cases[] = {{"mlx_kokoro", "kokoro-82m", "mlx-community/Kokoro-82M-bf16"},
                 {"mlx_kokoro", "Kokoro-82M", "Kokoro-82M"},
                 {"kokoro", "kokoro-82m", "kokoro-82m"}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(render(cases[i].provider, cases[i].model));
        // The server keeps the requests of all rounds, so round i finds its own at index i.
        const auto body =
            nlohmann::json::parse(server.requests("POST", "/v1/audio/speech").at(i).body);
        EXPECT_EQ(body["model"], cases[i].sent);
        EXPECT_EQ(body["extra_controls"]["model_id"], cases[i].sent);
    }
}

// Normalising happens before the body is built: a tempo of 3.0 is held to 2.0 in both places it
// appears, and instructions made of spaces become null. Unlike the listen routes, the speech call
// keeps the configured path and query.
TEST_F(RuntimeRender, TheTuningIsNormalisedAndTheConfiguredAddressUsedAsItStands) {
    home.set_env("WIM_DAX_TTS_SIDECAR_URL", server.base_url() + "/custom/speak?key=1");
    server.on("POST", "/custom/speak", test::ScriptedResponse{.body = "RIFF"});
    tuning.tempo_rate = 3.0f;
    tuning.style_instructions = "   ";
    ASSERT_TRUE(render("kokoro"));
    const auto asked = server.requests("POST", "/custom/speak").at(0);
    EXPECT_EQ(asked.query.find("key")->second, "1");
    const auto body = nlohmann::json::parse(asked.body);
    EXPECT_EQ(body["speed"], 2.0);
    EXPECT_TRUE(body["instructions"].is_null());
    EXPECT_EQ(body["extra_controls"]["tuning"]["tempo_rate"], 2.0);
}

TEST_F(RuntimeRender, StopBeforeOrDuringTheRequestLeavesNoFile) {
    // Set before the call, the flag must end the render before anything is sent, hence the empty
    // request list.
    cancel->store(true);
    EXPECT_EQ(render("kokoro").error(), "Story rendering was cancelled.");
    EXPECT_TRUE(server.requests().empty());

    // Without this reset the second render would also end early and never reach the server.
    cancel->store(false);
    server.on("POST", "/v1/audio/speech", test::ScriptedResponse{.stall = true});
    std::thread stopper([&] {
        // The flag goes up once the request is known to have arrived, so this render is stopped
        // while its answer is held.
        server.wait_for_requests(1, 5s);
        cancel->store(true);
    });
    const auto stopped = render("kokoro");
    stopper.join();
    server.release_stalls();
    EXPECT_EQ(stopped.error(), "Story rendering was cancelled.");
    EXPECT_EQ(temp_files(), 0u);
}

}  // namespace
}  // namespace wim_dax::tts
