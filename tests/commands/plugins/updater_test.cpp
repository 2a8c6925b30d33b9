// The updater against a fake release server on 127.0.0.1, with throwaway minisign keys: only
// a release signed with the configured key ever takes the executable's place.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/plugins/updater_commands.h"
#include "platform/bridge/command_channel.h"
#include "platform/updater/http_updater.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace wim_dax::updater {
namespace {

namespace fs = std::filesystem;

// Encodes three bytes at a time into four digits. A short last group is filled with zero bits and
// gives n + 1 digits, then "=" up to four. The single byte "M" (0x4D) becomes the block 0x4D0000,
// whose first two six-bit values are 19 and 16, so the result is "TQ==". Empty input gives empty
// text.
std::string base64(const std::string& bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t block = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            // Without the cast, a byte of 0x80 or more would be sign-extended where char is
            // signed, and would overwrite the bits of the bytes before it.
            block = block << 8 | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0);
        }
        for (std::size_t j = 0; j < 4; ++j) {
            // The shifts are 18, 12, 6 and 0, taking the highest six bits first.
            text += j <= n ? kDigits[(block >> (18 - 6 * j)) & 63] : '=';
        }
    }
    return text;
}

// Returns the exact bytes, which signatures and comparisons need. A file that cannot be opened
// reads as empty text, so a missing file shows up as a mismatch.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A key pair made by minisign in `folder`, its secret key without a password.
struct KeyPair {
    fs::path public_file;
    fs::path secret_file;
    // Encodes the entire key file, comment line included, which is the form the updater is
    // configured with.
    std::string public_base64() const { return base64(read(public_file)); }
};

// Chunk sizes are added up instead of being listed, since the way a body is split depends on how
// the network delivers it.
class Progress final : public DownloadProgress {
public:
    void started(std::optional<std::uint64_t> length) override {
        steps.push_back("started " + (length ? std::to_string(*length) : "?"));
    }
    void chunk(std::uint64_t length) override { received += length; }
    void finished() override { steps.push_back("finished " + std::to_string(received)); }
    std::vector<std::string> steps;
    std::uint64_t received = 0;
};

// 200,031 bytes in all, long enough to be sent in several pieces and to make a cut download
// obvious.
const std::string kRelease = "#!/bin/sh\necho the new release\n" + std::string(200000, '#');

class Updater : public testing::Test {
protected:
    void SetUp() override {
        // The keys and signatures come from the real tool. GTEST_SKIP leaves SetUp at once, so
        // nothing below runs without it and the test body is not entered.
        if (test::run_process({"minisign", "-v"}).exit_code != 0) {
            GTEST_SKIP() << "minisign is not installed";
        }
        ours_ = make_keys("ours");
        theirs_ = make_keys("theirs");
        // The executable gets a folder of its own. Keys and files to sign go in the root above, so
        // anything else found in "bin" was left there by the updater.
        executable_ = home_.root() / "bin" / "wim_dax";
        fs::create_directories(executable_.parent_path());
        std::ofstream(executable_) << "the running release";
        // Starts as 0700, so the 0755 expected after the first install cannot simply be the old
        // mode carried over.
        fs::permissions(executable_, fs::perms::owner_all);
    }

    KeyPair make_keys(const std::string& name) {
        KeyPair keys{home_.root() / (name + ".pub"), home_.root() / (name + ".key")};
        // -W leaves out the password, which minisign would otherwise ask for and block an
        // unattended run; -f allows existing files to be replaced.
        const auto made =
            test::run_process({"minisign", "-G", "-W", "-f", "-p", keys.public_file.string(), "-s",
                               keys.secret_file.string()});
        // EXPECT and not ASSERT, because gtest's fatal checks only work in functions that return
        // void.
        EXPECT_EQ(made.exit_code, 0) << made.output;
        return keys;
    }
    // The signature file for `bytes` by `keys`, base64-encoded as manifests carry it.
    std::string sign(const std::string& bytes, const KeyPair& keys, bool legacy = false,
                     const std::string& comment = kSignedFor) {
        // Manifests carry the whole signature file in base64, comments included, not just the
        // signature line.
        return base64(signature_file(bytes, keys, legacy, comment));
    }
    // The release tools sign the version and the file name into the trusted comment.
    static constexpr const char* kSignedFor = "timestamp:1767000000\tfile:wim_dax\tversion:1.0.22";
    // Gives the plain text of the signature, for tests that need to edit it before encoding. Every
    // call reuses the same file name, so the result has to be read before the next call signs
    // something else.
    std::string signature_file(const std::string& bytes, const KeyPair& keys, bool legacy,
                               const std::string& comment = kSignedFor) {
        const auto file = home_.root() / "to-sign.bin";
        // The temporary stream closes at the end of this statement, so all bytes are on disk
        // before minisign reads them.
        std::ofstream(file, std::ios::binary) << bytes;
        std::vector<std::string> argv{"minisign", "-S",          "-s", keys.secret_file.string(),
                                      "-m",       file.string(), "-t", comment};
        if (legacy) {
            // Asks for the older form, which signs the file itself instead of its hash. The
            // updater has to accept both.
            argv.push_back("-l");
        }
        const auto signed_ = test::run_process(argv);
        EXPECT_EQ(signed_.exit_code, 0) << signed_.output;
        return read(file.string() + ".minisig");
    }
    // Publishes a manifest and the file it points to. The darwin entry has an unusable url and
    // signature, so an updater that picked the wrong platform would fail. Calling this again
    // replaces both answers, which the loops rely on.
    void serve(const std::string& version, const std::string& signature,
               test::ScriptedResponse download) {
        const nlohmann::json manifest{
            {"version", version},
            {"notes", "Faster dictation"},
            {"pub_date", "2026-12-01T10:00:00Z"},
            {"platforms",
             {{"linux-x86_64",
               {{"url", server_.base_url() + "/wim_dax"}, {"signature", signature}}},
              {"darwin-aarch64", {{"url", "https://elsewhere.test/x"}, {"signature", "x"}}}}}};
        server_.on("GET", "/latest.json", test::ScriptedResponse{.body = manifest.dump()});
        download.content_type = "application/octet-stream";
        server_.on("GET", "/wim_dax", std::move(download));
    }
    // Runs as 1.0.21, so the 1.0.22 that the tests serve counts as new. A failed creation is
    // reported here, but the null still reaches the caller.
    std::shared_ptr<HttpUpdater> updater(const KeyPair& keys) {
        auto made = HttpUpdater::create({.endpoint = server_.base_url() + "/latest.json",
                                         .public_key = keys.public_base64(),
                                         .current_version = "1.0.21",
                                         .executable = executable_});
        EXPECT_TRUE(made) << made.error();
        return made ? *made : nullptr;
    }
    // The directory order is unspecified, which does no harm as long as callers expect a single
    // name.
    std::vector<std::string> files_beside() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(executable_.parent_path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    test::TempHome home_;
    test::FakeHttpServer server_;
    KeyPair ours_;
    KeyPair theirs_;
    fs::path executable_;
};

TEST_F(Updater, AGoodReleaseStreamsInOrderOnTheChannelAndTakesTheExecutablesPlace) {
    for (const bool legacy : {false, true}) {
        // The previous pass has installed the release, so the old content must be put back for the
        // second install to prove anything.
        std::ofstream(executable_) << "the running release";
        // Sent as chunks of 70,000, 70,000 and 60,031 bytes, without a declared length.
        serve("1.0.22", sign(kRelease, ours_, legacy),
              {.chunks = {kRelease.substr(0, 70000), kRelease.substr(70000, 70000),
                          kRelease.substr(140000)}});
        auto release = updater(ours_);
        auto offered = release->check();
        // Two things can go wrong: the check itself fails, or it succeeds with nothing to offer.
        // The message tells them apart.
        ASSERT_TRUE(offered && *offered) << (offered ? "none" : offered.error());
        EXPECT_EQ((*offered)->version, "1.0.22");
        EXPECT_EQ((*offered)->notes, "Faster dictation");

        // Through the page's command, as the main window calls it.
        command_frame::settings_frame::CommandTable table;
        commands::plugins::add_updater_commands(table, release, "1.0.21");
        std::vector<nlohmann::ordered_json> messages;
        platform::CommandChannel channel(
            3, [&](const nlohmann::ordered_json& event) { messages.push_back(event); });
        const nlohmann::json args = nlohmann::json::object();
        // If the command were missing from the table, nothing would run here and the message count
        // below would catch it.
        for (const auto& [name, handler] : table) {
            if (name == "plugin:updater|download_and_install") {
                const auto done = handler({"main", args, &channel});
                ASSERT_TRUE(done) << done.error();
            }
        }
        // At least one each of Started, Progress and Finished. The number of Progress messages is
        // left open, as reads need not follow the chunks that were sent.
        ASSERT_GE(messages.size(), 3u);
        EXPECT_EQ(messages.front(),
                  (nlohmann::ordered_json{
                      {"channel", 3},
                      {"index", 0},
                      {"message", {{"event", "Started"}, {"data", {{"contentLength", nullptr}}}}}}))
            << "chunked: no length is declared";
        // Walks everything between the first and last message. The indexes must rise without gaps
        // and the lengths must add up to the full 200,031 bytes.
        std::uint64_t total = 0;
        for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
            EXPECT_EQ(messages[i]["index"], i);
            EXPECT_EQ(messages[i]["message"]["event"], "Progress");
            total += messages[i]["message"]["data"]["chunkLength"].get<std::uint64_t>();
        }
        EXPECT_EQ(total, kRelease.size());
        EXPECT_EQ(messages.back()["message"], (nlohmann::ordered_json{{"event", "Finished"}}));
        EXPECT_EQ(read(executable_), kRelease) << (legacy ? "legacy" : "prehashed");
        EXPECT_TRUE(fs::status(executable_).permissions() == fs::perms(0755));
        // The download must not leave a temporary file next to the executable, even when it
        // succeeds.
        EXPECT_EQ(files_beside(), std::vector<std::string>{"wim_dax"});
    }
}

TEST_F(Updater, ATamperedFileAnotherKeyOrACutDownloadInstallsNothing) {
    const std::string tampered = kRelease + "rm -rf $HOME\n";
    // Each row serves one bad combination, in three groups: the bytes or the key do not fit the
    // signature, the signature text is broken or edited, or a valid signature was made for
    // something else. "1.0.22-rc.1" shows that the signed version must match as a whole and not as
    // a prefix, and "wim_dax_tools" shows the same for the file name. The last row has neither
    // field and is refused for the version, so the version is looked at before the file.
    const struct {
        const char* name;
        std::string signature;
        test::ScriptedResponse download;
        std::string error;
    } cases[] = {
        {"tampered",
         sign(kRelease, ours_),
         {.body = tampered},
         "The release's signature does not match its file."},
        {"another key",
         sign(kRelease, theirs_),
         {.body = kRelease},
         "The release was signed with another key."},
        {"cut short",
         sign(kRelease, ours_),
         {.body = kRelease.substr(0, 1000), .declared_length = kRelease.size()},
         "The release could not be downloaded: "},
        {"not a signature",
         base64("untrusted comment: x\nnothing\n"),
         {.body = kRelease},
         "The release's signature is not a minisign signature."},
        {"the trusted comment changed",
         [&] {
             // The replacement has the same 14 characters and leaves the file's own signature
             // valid. Only the second signature, the one that covers the trusted comment, can
             // reveal the change.
             auto text = signature_file(kRelease, ours_, false);
             text.replace(text.find("version:1.0.22"), 14, "version:9.9.99");
             return base64(text);
         }(),
         {.body = kRelease},
         "The trusted comment of the release's signature is not signed."},
        {"an older signed release offered as new",
         sign(kRelease, ours_, false, "timestamp:1700000000\tfile:wim_dax\tversion:1.0.20"),
         {.body = kRelease},
         "The release's signature is not for version 1.0.22, which the release manifest offers."},
        {"a version that only begins like the offered one",
         sign(kRelease, ours_, false, "file:wim_dax version:1.0.22-rc.1"),
         {.body = kRelease},
         "The release's signature is not for version 1.0.22, which the release manifest offers."},
        {"signed for another file",
         sign(kRelease, ours_, false, "file:wim_dax_tools\tversion:1.0.22"),
         {.body = kRelease},
         "The release's signature is not for the file wim_dax, which the release manifest names."},
        {"a comment that names no release",
         sign(kRelease, ours_, false, "wim dax 1.0.22"),
         {.body = kRelease},
         "The release's signature is not for version 1.0.22, which the release manifest offers."},
    };
    for (const auto& c : cases) {
        serve("1.0.22", c.signature, c.download);
        // A new updater for each row, so that no state from an earlier download carries over.
        auto release = updater(ours_);
        // The check accepts all of these, because it does not verify the signature. Verification
        // happens during the download.
        ASSERT_TRUE(release->check());
        Progress progress;
        const auto fetched = release->download(progress);
        ASSERT_FALSE(fetched) << c.name;
        // A prefix match, since the message for the cut download goes on with the cause of the
        // failure.
        EXPECT_TRUE(fetched.error().starts_with(c.error)) << c.name << ": " << fetched.error();
        // A refused download must not count as a checked release, so installing afterwards finds
        // nothing to install.
        EXPECT_EQ(release->install().error(),
                  "There is no checked release to install: download first.");
        EXPECT_EQ(read(executable_), "the running release") << c.name;
        EXPECT_EQ(files_beside(), std::vector<std::string>{"wim_dax"})
            << c.name << ": no file left";
    }
}

TEST_F(Updater, OnlyANewerVersionWithALinuxBuildIsOffered) {
    // The first three rows offer nothing and have no builds listed, yet give no error: the
    // versions are compared before a build is looked up. By semantic versioning 1.0.21-rc.1 comes
    // before 1.0.21, while 1.1.0-beta.2 comes after it and is offered. A leading "v" is dropped
    // from the offered version. The url "u" and signature "s" pass because the check only asks
    // that they are present. Status 204 means no update, not a failure.
    const struct {
        std::string manifest;
        int status;
        std::string offered;  // empty: none
        std::string error;
    } cases[] = {
        {R"({"version":"1.0.21","platforms":{}})", 200, "", ""},
        {R"({"version":"1.0.20","platforms":{}})", 200, "", ""},
        {R"({"version":"1.0.21-rc.1","platforms":{}})", 200, "", ""},
        {R"({"version":"v1.0.22","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})", 200,
         "1.0.22", ""},
        {R"({"version":"1.1.0-beta.2","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})",
         200, "1.1.0-beta.2", ""},
        {R"({"version":"1.0.22","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})", 200,
         "", "The release manifest has no build with a url and a signature for linux-x86_64."},
        {R"({"version":"next"})", 200, "",
         "The release manifest's version is unusable: \"next\" is not a semantic version."},
        {"", 204, "", ""},
        {"", 500, "", "The update endpoint answered 500 Internal Server Error."},
    };
    for (const auto& c : cases) {
        server_.on("GET", "/latest.json",
                   test::ScriptedResponse{.status = c.status, .body = c.manifest});
        const auto found = updater(ours_)->check();
        if (!c.error.empty()) {
            // A check that succeeds by mistake is turned into the text "no error", so the failure
            // can still be printed beside the expected message.
            EXPECT_EQ(found ? std::string("no error") : found.error(), c.error) << c.manifest;
            continue;
        }
        ASSERT_TRUE(found) << c.manifest << ": " << found.error();
        // An absent offer becomes empty text, matching the rows that expect none.
        EXPECT_EQ(*found ? (*found)->version : std::string(), c.offered) << c.manifest;
    }
    // The key is examined when the updater is created, so a wrong one is reported before any
    // request is made.
    EXPECT_EQ(HttpUpdater::create({.public_key = "bm90IGEga2V5"}).error(),
              "The update key is not a minisign public key.");
}

}  // namespace
}  // namespace wim_dax::updater
