// A caller's broken recordings and documents, handed to the running program on each route that
// takes them: each is the caller's mistake, answered 400 with the sentence that says what is
// wrong with the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "local_api_fixture.h"
#include "stt/servers/wire_audio.h"
#include "support/file_bytes.h"

namespace wim_dax::app {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// A 16 kHz mono WAV of 32-bit float samples, written as they are.
std::string float_wav(const std::vector<float>& samples) {
    // Writes the lowest byte first, as WAV wants, whatever the byte order of the machine: 16000 is
    // 0x3e80, so le(16000, 4) gives the bytes 80 3e 00 00.
    const auto le = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) {
            out += static_cast<char>((value >> (8 * i)) & 0xff);
        }
        return out;
    };
    // Four bytes for each sample. An empty list gives 0, so the result is still a complete header
    // with a data chunk that holds nothing.
    const auto data = static_cast<std::uint32_t>(samples.size() * 4);
    // The 36 is what follows the RIFF size field before the samples: 4 for "WAVE", 24 for the
    // format chunk and 8 for the data chunk's header. Format 3 means IEEE float, and 64000 bytes a
    // second is 16000 samples of 4 bytes; these fields must change together.
    std::string wav = "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(3, 2) + le(1, 2) +
                      le(16000, 4) + le(64000, 4) + le(4, 2) + le(32, 2) + "data" + le(data, 4);
    for (const float sample : samples) {
        std::uint32_t bits = 0;
        // Copies the bit pattern and not the value, so NaN and the infinities reach the file
        // unchanged.
        std::memcpy(&bits, &sample, 4);
        wav += le(bits, 4);
    }
    return wav;
}

// The seed is fixed, so each run sends the same noise and a failure can be repeated. Calls with
// the same size return identical bytes.
std::string random_bytes(std::size_t size) {
    std::mt19937 generator(172);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xff);
    }
    return bytes;
}

// Sends a recording to the assistant tool as a JSON-RPC call, with the WAV bytes in base64. It
// needs the port of the running program, so it is made after start().
struct McpTool {
    explicit McpTool(std::uint16_t port) : client("127.0.0.1", port) {
        client.set_read_timeout(std::chrono::seconds(120));
    }
    // The text of the tool's refusal; empty when it did not refuse.
    std::string refusal(const std::string& wav) {
        const Json message = {
            {"jsonrpc", "2.0"},
            {"id", 1},
            {"method", "tools/call"},
            {"params",
             {{"name", "wim_dax.transcribe_wav"},
              {"arguments", {{"audio_base64", stt::servers::base64_encode(wav)}}}}}};
        const auto reply = client.Post("/mcp", {{"x-wim-dax-api-token", test::kLocalApiToken}},
                                       message.dump(), "application/json");
        // A tool's refusal still arrives with status 200 and is marked by isError. Anything else
        // becomes a text that matches neither an expected sentence nor the empty string of an
        // accepted call.
        if (!reply || reply->status != 200) {
            return "no reply";
        }
        // `auto` makes a copy here, which matters because operator[] returns a reference into a
        // parsed value that is gone at the end of the statement.
        const auto result = Json::parse(reply->body)["result"];
        return result.value("isError", false) ? result["content"][0]["text"].get<std::string>()
                                              : std::string();
    }
    httplib::Client client;
};

using CallerFileErrors = test::LocalApiBinary;

TEST_F(CallerFileErrors, EachBadRecordingIsRefusedWith400AndItsSentenceOnEveryRoute) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        std::string name;
        std::string bytes;
        std::string by_path;   // the file route's sentence, after the file's path where it names it
        std::string uploaded;  // the upload's and the assistant tool's sentence
    } cases[] = {
        {"noise.mp3", random_bytes(100'000), "ffmpeg exited with status Some(1): ",
         "WavReader: Ill-formed WAVE file: no RIFF tag found"},
        {"header-only.wav", float_wav({}), "Audio file did not contain usable samples.",
         "Audio file did not contain usable samples."},
        {"not-a-number.wav", float_wav({0.25f, nan, 0.5f}),
         "' holds samples that are not finite numbers",
         "WAV data holds samples that are not finite numbers"},
        {"infinite.wav", float_wav({0.25f, -inf, inf}),
         "' holds samples that are not finite numbers",
         "WAV data holds samples that are not finite numbers"},
    };
    // A fatal failure inside start() leaves only start(); this macro ends the test as well, before
    // anything uses the port.
    ASSERT_NO_FATAL_FAILURE(start());
    McpTool mcp(port);
    for (const auto& c : cases) {
        const fs::path file = home.home.root() / c.name;
        // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
        // closed before the program is asked to open it.
        std::ofstream(file, std::ios::binary) << c.bytes;
        const bool wav = c.name.ends_with(".wav");
        // A sentence that begins with a quote is the rest of one that names the file, so the part
        // up to the path is put in front. The others are compared as they stand.
        const std::string by_path =
            c.by_path.starts_with("'") ? "WAV file '" + file.string() + c.by_path : c.by_path;

        const auto [status, body] =
            api.post("/v1/audio/transcribe-file", Json{{"path", file.string()}}.dump());
        EXPECT_EQ(status, 400) << c.name << ": " << body;
        // Only the start is compared, since the ffmpeg sentence goes on with more text after its
        // colon.
        EXPECT_TRUE(Json::parse(body).value("error", "").starts_with(by_path))
            << c.name << ": " << body;

        const auto [upload_status, upload_body] = api.transcribe(c.bytes);
        EXPECT_EQ(upload_status, 400) << c.name << ": " << upload_body;
        EXPECT_EQ(Json::parse(upload_body).value("error", ""),
                  "could not decode WAV upload: " + c.uploaded)
            << c.name;

        // The mp3 noise goes by path and by upload only.
        if (wav) {
            EXPECT_EQ(mcp.refusal(c.bytes), c.uploaded) << c.name;
        }
    }
    stop();
}

TEST_F(CallerFileErrors, DocumentsTheReaderCannotReadAre400AndANulIsDropped) {
    ASSERT_NO_FATAL_FAILURE(start());
    const struct {
        std::string name;
        std::string bytes;
        std::string refusal;  // how the sentence starts
    } cases[] = {
        {"noise.pdf", random_bytes(100'000), "This file is not a PDF document."},
        {"noise.docx", random_bytes(100'000), "Failed to read DOCX: "},
        {"noise.epub", random_bytes(100'000), "Failed to read EPUB: "},
        {"nothing.txt", "  \n\n  ", "No readable text was found in this document."},
    };
    // The three noise files hold the same bytes, so the differing refusals come from the file
    // name's extension. The text file can be read but has only white space.
    for (const auto& c : cases) {
        const fs::path file = home.home.root() / c.name;
        std::ofstream(file, std::ios::binary) << c.bytes;
        const auto [status, body] =
            api.post("/v1/reader/document", Json{{"source_path", file.string()}}.dump());
        EXPECT_EQ(status, 400) << c.name << ": " << body;
        EXPECT_TRUE(Json::parse(body).value("error", "").starts_with(c.refusal))
            << c.name << ": " << body;
    }

    const fs::path notes = home.home.root() / "notes.md";
    constexpr char kNotes[] = "# Notes\n\nWords\0 and\0\0 more.";
    // The length is given because the text holds NUL bytes: built from the pointer alone, the
    // string would end after "Words". The 1 taken off is the literal's own terminator.
    std::ofstream(notes, std::ios::binary) << std::string(kNotes, sizeof kNotes - 1);
    const auto [status, body] =
        api.post("/v1/reader/document", Json{{"source_path", notes.string()}}.dump());
    ASSERT_EQ(status, 200) << body;
    const auto text = Json::parse(body)["text"].get<std::string>();
    EXPECT_EQ(text.find('\0'), std::string::npos) << body;
    // Holds only if the NULs are removed: a space in place of each would leave a double space
    // after "Words".
    EXPECT_NE(text.find("Words and more."), std::string::npos) << body;
    stop();
}

}  // namespace
}  // namespace wim_dax::app
