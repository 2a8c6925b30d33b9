// The routes that take a file path from the caller, over a real server: each refuses paths
// into the kernel's folders, links, relative paths, missing folders, FIFOs and files of
// another type, and still reads and writes the files it is for.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "audio_toolkit/wav_samples.h"
#include "platform/tasks/task_runtime.h"
#include "reader_audio_route_fixture.h"
#include "recording_corrections.h"
#include "support/file_bytes.h"
#include "support/speech_fixture.h"

namespace wim_dax::http_api {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// One path a route must refuse. The name goes into the failure message, the path into the request,
// and the refusal is searched for in the answer, so that a path refused for some other reason
// still fails the test.
struct HostilePath {
    const char* name;
    std::string path;
    const char* refusal;  // a part of the error sentence
};

// Serves the routes from the reader fixture's own server, with a state that adds recorded
// corrections and a task runtime. Nearly all files lie below root(), the temporary home, and the
// secret sits in a subfolder of it that no request may reach.
struct ApiFilePaths : ::testing::Test {
    ApiFilePaths() {
        reader.harness.home.unset_env("WIM_DAX_READER_PYTHON");
        // The extractor points to a script the fixture does not create. The .md and .txt documents
        // in the tests below are read all the same.
        reader.harness.home.set_env("WIM_DAX_READER_EXTRACTOR", (root() / "missing.py").string());
        api.serve_with(RouteState(api.loopback, {}, corrections,
                                  {.runtime = runtime, .reader_audio = reader.source}));
        fs::create_directories(secret.parent_path());
        // expect_refused looks for a part of this text in the answers and compares the whole file
        // afterwards, so one file shows both a leak and an overwrite.
        wim_dax::test::write_file(secret, "API_KEY=hunter2\n");
    }

    fs::path root() const { return reader.harness.home.root(); }

    // A file of the test's folder that is a link to the secret in another one.
    std::string link_to_secret(const std::string& name) {
        const fs::path link = root() / name;
        // The target comes first, the new link second. Creating a link that exists already throws,
        // so a name can be used once in a test; the input and output cases therefore use different
        // names.
        fs::create_symlink(secret, link);
        return link.string();
    }
    // The test's folder followed by a ".." for each of its parts: "/" as written the long way.
    std::string climb_to_root() const {
        std::string path = root().string();
        // Adds one step up for each folder below "/". A root of /tmp/a has two parts and becomes
        // /tmp/a/../.., which is "/" without looking like it. A check on the start of the written
        // path would miss that.
        for ([[maybe_unused]] const auto& part : root().relative_path()) {
            path += "/..";
        }
        return path;
    }
    std::string fifo(const std::string& name) {
        const fs::path path = root() / name;
        // Nobody opens the other end of the FIFO. A route that opened it the usual way for reading
        // would wait there, so the refusal has to come from looking at the file's type first.
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path.string();
    }

    // Every input a caller could use to read what is not its file, named with `extension`.
    std::vector<HostilePath> hostile_inputs(const std::string& extension) {
        // The link, the relative path, the missing folder and the FIFO carry the accepted
        // extension, so the type check cannot be what stops them. The /proc and /dev paths lack it
        // and must still be refused for their place, which means the place is checked before the
        // extension.
        return {
            {"the environment of a process", "/proc/self/environ", "lies in /proc"},
            {"a device", "/dev/zero", "lies in /dev"},
            {"a climb into /proc", climb_to_root() + "/proc/self/cmdline", "lies in /proc"},
            {"a link to a file outside", link_to_secret("link." + extension), "is a link"},
            {"a relative path", "notes." + extension, "is relative"},
            {"a folder that does not exist", (root() / "nowhere" / ("x." + extension)).string(),
             "does not exist"},
            {"a FIFO", fifo("pipe." + extension), "is not a regular file"},
            {"a file of another kind", secret.string(), "must end in"},
        };
    }
    // Every output a caller could use to write over what is not a WAV file or make folders.
    std::vector<HostilePath> hostile_wav_outputs() {
        // Text under an audio name: to refuse it as an output the route has to look into the file,
        // since the name alone says WAV.
        wim_dax::test::write_file(root() / "notes.wav", "not audio at all\n");
        return {
            {"the environment of a process", "/proc/self/environ", "lies in /proc"},
            {"a device", "/dev/zero", "lies in /dev"},
            {"a link to a file outside", link_to_secret("out-link.wav"), "is a link"},
            {"a relative path", "out.wav", "is relative"},
            {"a folder that does not exist", (root() / "nowhere" / "out.wav").string(),
             "does not exist"},
            {"an existing text file", (root() / "notes.wav").string(), "is not a WAV file"},
            {"a FIFO", fifo("out-pipe.wav"), "something other than a file"},
            {"another type", (root() / "out.txt").string(), "must name a file ending in .wav"},
        };
    }

    // Posts each case with its path in `field` and the other fields taken from `rest`. Those must
    // be valid, so that the path under test is the one thing left to refuse. EXPECT keeps going
    // after a failure, so one run reports all cases that fail.
    void expect_refused(std::string_view route, const std::string& field,
                        const std::vector<HostilePath>& cases, const Json& rest = Json::object()) {
        for (const auto& c : cases) {
            Json body = rest;
            body[field] = c.path;
            const auto reply = api.call("POST", route, body.dump());
            EXPECT_EQ(reply.status, 400) << route << ", " << c.name << ": " << reply.body;
            // An answer without an error field gives an empty text here, which then fails the
            // search for the refusal.
            const std::string error = Json::parse(reply.body).value("error", "");
            EXPECT_NE(error.find(c.refusal), std::string::npos) << route << ", " << c.name;
            EXPECT_EQ(error.find("hunter2"), std::string::npos) << route << ", " << c.name;
        }
        // Checked after the whole list: a write through one of the links would have changed the
        // secret even if the answer was a 400.
        EXPECT_EQ(wim_dax::test::read_file(secret), "API_KEY=hunter2\n") << route;
        EXPECT_FALSE(fs::exists(root() / "nowhere")) << route << ": no folder is made";
    }

    // Has to stay first: api refers into it, and secret calls root(), which reads the home inside
    // it.
    test::ReaderAudioApi reader;
    test::ApiTestServer& api = reader.api;
    std::shared_ptr<test::RecordingCorrections> corrections =
        std::make_shared<test::RecordingCorrections>();
    std::shared_ptr<tasks::TaskRuntime> runtime = std::make_shared<tasks::TaskRuntime>();
    fs::path secret = root() / "private" / "secret.env";
};

TEST_F(ApiFilePaths, DictionaryImportReadsOnlyDictionaryFiles) {
    auto cases = hostile_inputs("txt");
    const fs::path huge = root() / "huge.csv";
    wim_dax::test::write_file(huge, "a,b\n");
    // 10u << 20 is 10,485,760, so the file gets 10,485,761 bytes, one more than 10 MB counted in
    // powers of two. resize_file fills up with zero bytes, which saves building that much text.
    fs::resize_file(huge, (10u << 20) + 1);
    cases.push_back({"a file past the size limit", huge.string(), "is larger than 10 MB"});
    expect_refused("/v1/dictionary/corrections/import", "path", cases);
    // A refusal must come before the corrections are asked for anything, so the record is still
    // empty after all cases.
    EXPECT_TRUE(corrections->calls().empty());

    // The capital letters show that the extension is compared without regard to case.
    const fs::path words = root() / "Words.TXT";
    wim_dax::test::write_file(words, "teh => the\n");
    const auto reply = api.call("POST", "/v1/dictionary/corrections/import",
                                Json{{"path", words.string()}}.dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
    // One call in the record, with the path as it was sent: the refused requests before it added
    // nothing.
    EXPECT_EQ(corrections->calls(),
              std::vector<std::string>{"import file [" + words.string() + "]"});
}

TEST_F(ApiFilePaths, ReaderDocumentOpensOnlyDocuments) {
    expect_refused("/v1/reader/document", "source_path", hostile_inputs("txt"));

    const fs::path notes = root() / "notes.md";
    wim_dax::test::write_file(notes, "# Notes\n\nWords to read.");
    const auto reply =
        api.call("POST", "/v1/reader/document", Json{{"source_path", notes.string()}}.dump());
    ASSERT_EQ(reply.status, 200) << reply.body;
    // The name in the answer is the file's own, without its folder.
    EXPECT_EQ(Json::parse(reply.body)["name"], "notes.md");
}

TEST_F(ApiFilePaths, AudioCleanReadsAudioAndWritesOnlyNewOrWavFiles) {
    expect_refused("/v1/audio/clean", "path", hostile_inputs("wav"));
    const fs::path input = root() / "talk.wav";
    fs::copy_file(wim_dax::test::speech_file("Clean this file please."), input);
    // The input is a real recording this time, so a refusal can come from the output path alone.
    expect_refused("/v1/audio/clean", "output_path", hostile_wav_outputs(),
                   {{"path", input.string()}});
    // The refused request must leave the existing file as it was, not empty it while finding out
    // what it is.
    EXPECT_EQ(wim_dax::test::read_file(root() / "notes.wav"), "not audio at all\n");

    const fs::path output = root() / "clean.wav";
    // The first round writes a file that does not exist, the second finds its own result there.
    // Together they show that an existing WAV file may be replaced while the text file above may
    // not.
    for (const char* round : {"a new file", "the WAV file it made before"}) {
        const auto reply =
            api.call("POST", "/v1/audio/clean",
                     Json{{"path", input.string()}, {"output_path", output.string()}}.dump());
        ASSERT_EQ(reply.status, 200) << round << ": " << reply.body;
        const auto written = audio_toolkit::read_wav_file_samples(output);
        ASSERT_TRUE(written) << round << ": " << written.error();
        EXPECT_EQ(written->sample_rate, 16000u) << round;
    }
}

TEST_F(ApiFilePaths, ReaderExportReadsDocumentsAndWritesOnlyFilesOfItsFormat) {
    expect_refused("/v1/reader/export-audio", "source_path", hostile_inputs("txt"));
    const fs::path notes = root() / "notes.txt";
    wim_dax::test::write_file(notes, "Words to read aloud.");
    expect_refused("/v1/reader/export-audio", "output_path", hostile_wav_outputs(),
                   {{"source_path", notes.string()}});
    // The path ends in .wav while the format asks for mp3, so the file's name would not match what
    // is in it.
    const auto mp3_as_wav = api.call("POST", "/v1/reader/export-audio",
                                     Json{{"source_path", notes.string()},
                                          {"output_path", (root() / "notes.wav").string()},
                                          {"format", "mp3"}}
                                         .dump());
    EXPECT_EQ(mp3_as_wav.status, 400) << mp3_as_wav.body;
    // Counts over all refusals above: the paths have to be checked before any text is turned into
    // speech.
    EXPECT_EQ(reader.harness.renderer->count(), 0u) << "nothing was spoken for a refusal";

    // A new name, because notes.wav is the text file made for the output cases. The request names
    // no format, and a readable WAV file is expected from it.
    const fs::path output = root() / "notes-audio.wav";
    const auto reply =
        api.call("POST", "/v1/reader/export-audio",
                 Json{{"source_path", notes.string()}, {"output_path", output.string()}}.dump());
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(Json::parse(reply.body)["output_path"], output.string());
    EXPECT_TRUE(audio_toolkit::read_wav_file_samples(output));
}

}  // namespace
}  // namespace wim_dax::http_api
