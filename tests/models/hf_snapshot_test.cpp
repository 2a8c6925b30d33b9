/*
 * Runs whole snapshot downloads from a fake Hugging Face server into a temporary home. A test
 * scripts the repository listing and the file bodies, adjusts the request made by the fixture, and
 * passes it to the download. Files are first gathered in a staging folder, which then takes the
 * place of the install folder, and progress records arrive through a callback along the way. The
 * tests check the error texts, the files left on disk, the recorded requests and the order of
 * phases. URL path encoding is tested on its own at the end.
 */
#include "models/hf_snapshot.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "model_harness.h"
#include "support/fake_http_server.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;
using test::ScriptedResponse;
using testing::read_text;
using testing::write_text;

constexpr std::string_view kRepo = "owner/repo";

class HfSnapshot : public ::testing::Test {
protected:
    // The trailing slash is deliberate input: requests must still arrive as /owner/repo/...
    // without a doubled slash.
    void SetUp() override { home_.set_env("WIM_DAX_HF_BASE_URL", server_.base_url() + "/"); }

    // Staging and install folders share one parent, so the final rename stays within one file
    // system. The callback writes to reports_ of the fixture, so the fixture must live until the
    // download returns.
    HfSnapshotRequest request() {
        return {.domain = "ocr",
                .artifact_id = "pack",
                .repo_id = std::string(kRepo),
                .staging_dir = home_.root() / "store" / ".staging-pack",
                .install_dir = home_.root() / "store" / "pack",
                .progress = [this](ArtifactDownloadProgress record) {
                    reports_.push_back(std::move(record));
                }};
    }
    // Takes raw JSON text for the siblings array, so that a test can leave out sizes or other
    // fields.
    void list(std::string siblings) {
        server_.on("GET", "/api/models/owner/repo",
                   ScriptedResponse{.body = R"({"id":"owner/repo","siblings":)" + siblings + "}"});
    }
    // The name is given as the server sees it after decoding, with spaces and not %20.
    void serve(std::string_view name, std::string body) {
        server_.on("GET", "/owner/repo/resolve/main/" + std::string(name),
                   ScriptedResponse{.body = std::move(body)});
    }
    std::vector<std::string> phases() const {
        std::vector<std::string> list;
        for (const auto& r : reports_) {
            list.push_back(r.phase);
        }
        return list;
    }

    test::TempHome home_;
    test::FakeHttpServer server_;
    std::vector<ArtifactDownloadProgress> reports_;
};

TEST_F(HfSnapshot, DownloadsSortedFilesAndInstallsThem) {
    // Listed as b before a, so the order of the requests shows the sorting. The two git entries
    // are housekeeping and are dropped, which leaves 2 files and 2 + 3 = 5 bytes.
    list(R"([{"rfilename":"weights/b.bin","size":3},{"rfilename":"a.json","size":2},
             {"rfilename":".gitattributes","size":1},{"rfilename":"x/.git/config"}])");
    serve("a.json", "{}");
    serve("weights/b.bin", "bbb");
    // An earlier install with a file the new snapshot lacks; it would survive if the folders were
    // merged instead of replaced.
    write_text(home_.root() / "store" / "pack" / "old.txt", "previous install");
    auto r = request();
    r.token = "hf_abc";
    const auto result = download_hugging_face_snapshot(std::move(r));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->file_count, 2u);
    EXPECT_EQ(result->downloaded_bytes, 5u);
    EXPECT_EQ(result->total_bytes, 5u);
    const auto pack = home_.root() / "store" / "pack";
    EXPECT_EQ(read_text(pack / "weights" / "b.bin"), "bbb");
    EXPECT_FALSE(fs::exists(pack / "old.txt")) << "the old install is replaced";
    EXPECT_FALSE(fs::exists(home_.root() / "store" / ".staging-pack"));
    EXPECT_EQ(phases().front(), "preparing");
    EXPECT_EQ(phases().back(), "complete");
    EXPECT_EQ(reports_.back().file_index, 2u);
    EXPECT_EQ(server_.requests().at(0).header("Authorization"), "Bearer hf_abc");
    // Request 0 is the listing. Request 1 is already the first file, because the listed sizes make
    // a size probe unnecessary.
    EXPECT_EQ(server_.requests().at(1).path, "/owner/repo/resolve/main/a.json");
}

TEST_F(HfSnapshot, RefusesWhatItCannotUse) {
    // Expected errors are compared as whole texts. No siblings value and an empty one both produce
    // the body {}, while other text is wrapped as the siblings array.
    const struct {
        const char* name;
        std::string repo;
        std::optional<std::string> siblings;
        int status;
        bool requires_access;
        std::string error;
    } cases[] = {
        {"repo id without slash", "noslash", std::nullopt, 200, false,
         "Invalid Hugging Face repo id 'noslash'."},
        {"no siblings", "owner/repo", "", 200, false, "No downloadable files in owner/repo."},
        {"only housekeeping", "owner/repo",
         R"([{"rfilename":".cache/x"},{"rfilename":"a/.cache/b"}])", 200, false,
         "No downloadable files in owner/repo."},
        {"parent reference", "owner/repo", R"([{"rfilename":"a/../b","size":1}])", 200, false,
         "Unsafe artifact path: a/../b"},
        {"forbidden, open repo", "owner/repo", std::nullopt, 403, false,
         "owner/repo cannot be accessed from Hugging Face. Save a Hugging Face read token if this "
         "repo requires authentication."},
        {"not found", "owner/repo", std::nullopt, 404, false,
         "owner/repo was not found on Hugging Face."},
        {"server error", "owner/repo", std::nullopt, 500, false,
         "Failed to fetch repo info for owner/repo: HTTP 500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeHttpServer server;
        // Replaces the address set by the fixture, so each case talks to its own server and sees
        // only its own scripted answer.
        home_.set_env("WIM_DAX_HF_BASE_URL", server.base_url());
        const std::string body =
            c.siblings
                ? (c.siblings->empty() ? std::string("{}") : R"({"siblings":)" + *c.siblings + "}")
                : "{}";
        server.on("GET", "/api/models/owner/repo",
                  ScriptedResponse{.status = c.status, .body = body});
        // Reports start afresh for each case, so what is left after the loop belongs to the last
        // one.
        reports_.clear();
        auto r = request();
        r.repo_id = c.repo;
        r.requires_access = c.requires_access;
        r.token = "t";
        const auto result = download_hugging_face_snapshot(std::move(r));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
    }
    EXPECT_TRUE(reports_.size() <= 2u);
}

TEST_F(HfSnapshot, GatedRepositoriesNeedATokenAndSayHowToGetAccess) {
    // Access is required but no token is set, so the refusal must come before the network is used.
    // The preparing phase is reported even so.
    auto without = request();
    without.requires_access = true;
    EXPECT_EQ(download_hugging_face_snapshot(std::move(without)).error(),
              "owner/repo requires Hugging Face access. Accept the model terms and save a read "
              "token before downloading.");
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_EQ(phases(), std::vector<std::string>{"preparing"});

    // With a token the listing is requested, and a 403 now means that the terms were not accepted.
    // The text therefore differs from the one for an open repository.
    server_.on("GET", "/api/models/owner/repo", ScriptedResponse{.status = 403});
    auto denied = request();
    denied.requires_access = true;
    denied.token = "t";
    EXPECT_EQ(download_hugging_face_snapshot(std::move(denied)).error(),
              "owner/repo cannot be accessed from Hugging Face. Accept the model terms on Hugging "
              "Face, then save a read token in Wim Dax.");
}

TEST_F(HfSnapshot, SizesComeFromTheLinkedSizeOfARedirect) {
    // The listing gives no size, so it has to be found with a HEAD request before the download.
    list(R"([{"rfilename":"my folder/big file.bin"}])");
    // The server sees the path decoded; a request without the encoding would not be sent.
    const std::string path = "/owner/repo/resolve/main/my folder/big file.bin";
    // The size is read from the redirect answer itself, and "+5" is accepted as 5. Following the
    // Location header would show up as a HEAD for /cdn/big.
    server_.on("HEAD", path,
               ScriptedResponse{.status = 302,
                                .headers = {{"Location", "/cdn/big"}, {"x-linked-size", "+5"}}});
    server_.on("GET", path, ScriptedResponse{.body = "12345"});
    const auto result = download_hugging_face_snapshot(request());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->total_bytes, 5u);
    EXPECT_EQ(server_.requests("HEAD", path).size(), 1u);
    EXPECT_TRUE(server_.requests("HEAD", "/cdn/big").empty()) << "no second probe";
}

TEST_F(HfSnapshot, ResumedStagingAsksForTheRestAndCountsWhatIsDone) {
    // Both cases start with 10 staged bytes of a 30-byte file. A 206 carries only the remaining
    // 20, which are appended. A 200 means the server ignored the range and sent the whole file, so
    // the staged bytes must be thrown away; appending would give 40.
    const struct {
        const char* name;
        ScriptedResponse answer;
        std::string expected;
        std::uint64_t lowest_after_request;
    } cases[] = {
        {"206 appends",
         {.status = 206, .body = std::string(20, 'b')},
         std::string(10, 'a') + std::string(20, 'b'),
         10},
        {"200 truncates", {.body = std::string(30, 'c')}, std::string(30, 'c'), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeHttpServer server;
        home_.set_env("WIM_DAX_HF_BASE_URL", server.base_url());
        server.on("GET", "/api/models/owner/repo",
                  ScriptedResponse{.body = R"({"siblings":[{"rfilename":"a.bin","size":30},
                                     {"rfilename":"done.bin","size":4},{"rfilename":"empty","size":0}]})"});
        server.on("GET", "/owner/repo/resolve/main/a.bin", c.answer);
        reports_.clear();
        auto r = request();
        r.resume_staging = true;
        // Both cases share one home, so the install of the previous pass has to go before the next
        // one starts.
        fs::remove_all(r.install_dir);
        write_text(r.staging_dir / "a.bin", std::string(10, 'a'));
        // This file already has its listed length of 4 bytes, so it must not be requested again.
        write_text(r.staging_dir / "done.bin", "dddd");
        const auto result = download_hugging_face_snapshot(std::move(r));
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(read_text(home_.root() / "store" / "pack" / "a.bin"), c.expected);
        const auto gets = server.requests("GET", "/owner/repo/resolve/main/a.bin");
        ASSERT_EQ(gets.size(), 1u);
        EXPECT_EQ(gets[0].header("Range"), "bytes=10-");
        EXPECT_TRUE(server.requests("GET", "/owner/repo/resolve/main/done.bin").empty());
        // A file of size 0 needs no request either.
        EXPECT_TRUE(server.requests("GET", "/owner/repo/resolve/main/empty").empty());
        EXPECT_EQ(reports_[1].phase, "recovering");
        // Staged bytes count as downloaded: 10 + 20 + 4 for the appended case and 30 + 4 for the
        // truncated one, 34 in both.
        EXPECT_EQ(result->downloaded_bytes, 34u);
    }
}

TEST_F(HfSnapshot, CancelBetweenFilesKeepsTheStagedOnes) {
    list(R"([{"rfilename":"a.bin","size":1},{"rfilename":"b.bin","size":1}])");
    serve("a.bin", "a");
    serve("b.bin", "b");
    auto r = request();
    r.cancel_flag = make_cancel_flag();
    // The flag is captured by copy because the request is moved into the call. It has to be
    // created before this line, or the callback would hold an empty one.
    r.progress = [flag = r.cancel_flag](ArtifactDownloadProgress record) {
        // Fires once the single byte of a.bin has arrived, so the cancel is noticed before b.bin
        // is requested.
        if (record.file == "a.bin" && record.downloaded_bytes == 1) {
            flag->store(true);
        }
    };
    EXPECT_EQ(download_hugging_face_snapshot(std::move(r)).error(), "Download cancelled.");
    // A cancelled download leaves finished files in staging, where a later run with resume_staging
    // can use them.
    EXPECT_EQ(read_text(home_.root() / "store" / ".staging-pack" / "a.bin"), "a");
    EXPECT_TRUE(server_.requests("GET", "/owner/repo/resolve/main/b.bin").empty());
}

TEST_F(HfSnapshot, AFailedMoveGivesTheOldInstallBack) {
    list(R"([{"rfilename":"a.bin","size":1}])");
    serve("a.bin", "a");
    auto r = request();
    // A staging folder on another file system cannot be renamed into place.
    const auto staging = fs::path("/dev/shm") / ("wimdax-staging-" + std::to_string(::getpid()));
    fs::remove_all(staging);
    r.staging_dir = staging;
    write_text(r.install_dir / "old.txt", "previous");
    const auto result = download_hugging_face_snapshot(std::move(r));
    // Cleaned up before the assertions, since a failing ASSERT leaves the test at once and would
    // keep the folder in shared memory.
    fs::remove_all(staging);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Failed to move staging into place ("))
        << result.error();
    // The failed rename must leave the user with the previous install and not with an empty place.
    EXPECT_EQ(read_text(home_.root() / "store" / "pack" / "old.txt"), "previous");
}

// Slashes separate segments and stay, even when a segment is empty, and the tilde needs no
// encoding. Inside a segment each UTF-8 byte is encoded by itself, so ü becomes %C3%BC.
TEST(HfUrlPath, EncodesEverySegment) {
    EXPECT_EQ(encode_url_path("my folder/my file.txt"), "my%20folder/my%20file.txt");
    EXPECT_EQ(encode_url_path("a//b~c"), "a//b~c");
    EXPECT_EQ(encode_url_path_segment("ü+?"), "%C3%BC%2B%3F");
}

}  // namespace
}  // namespace wim_dax::models
