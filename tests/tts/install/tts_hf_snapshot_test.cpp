// Snapshots of a whole Hub repository: the progress events and their cadence, the staging folder
// that replaces the old content only after the last file, and the refusals.
#include "tts/install/tts_hf_snapshot.h"

#include <gtest/gtest.h>

#include <thread>

#include "../packs/pack_fixture.h"
#include "install_fixture.h"

namespace wim_dax::tts::install {
namespace {

namespace fs = std::filesystem;
using test::file_tree;
using test::ScriptedResponse;
using test::staging_dirs;

// Downloads a repository from a scripted hub into an install folder that already holds one old
// file, so a test can tell a replaced folder from an untouched one. The hub serves a listing and
// its files, snapshot() makes the blocking call, and the checks then read the progress events, the
// folder tree, the leftover staging folders and the requests the hub received. A test that needs
// an odd answer scripts the normal repository first and then overrides one file, so the listing
// keeps the sizes of the original bodies.
constexpr std::string_view kLabel = "Kokoro 82M MLX model assets";
const std::string kRepo = "org/model";
constexpr std::size_t kMiB = 1 << 20;

class TtsHfSnapshot : public ::testing::Test {
protected:
    // Runs after the members below are initialised, so install already names a path inside the
    // temporary home.
    TtsHfSnapshot() { test::write_file(install / "old.txt", "old"); }

    std::expected<void, std::string> snapshot(const std::string& repo = kRepo) {
        return download_tts_hf_snapshot(
            context, {.repo_id = repo, .install_dir = install, .label = kLabel, .cancel = cancel});
    }
    std::vector<std::string> stages() const {
        std::vector<std::string> found;
        for (const auto& event : fixture.progress()) {
            found.push_back(event["stage"].get<std::string>());
        }
        return found;
    }

    // Must stay the first member: context and install are initialised from it, and members are
    // built in the order they are declared.
    test::InstallHome fixture;
    InstallContext context = fixture.context();
    models::CancelFlag cancel = models::make_cancel_flag();
    fs::path install = fixture.home.root() / "store" / "MLX" / "model";
    const std::map<std::string, std::string> old_tree{{"old.txt", "old"}};
};

TEST_F(TtsHfSnapshot, AnEmptyListingLeavesAnEmptyFolder) {
    fixture.serve_repo(kRepo, {});
    ASSERT_TRUE(snapshot());
    EXPECT_EQ(stages(), (std::vector<std::string>{"preparing", "downloading", "complete"}));
    const auto events = fixture.progress();
    // The count is null until the listing has been read, and 0 afterwards, so "not known yet" and
    // "no files" stay distinct.
    EXPECT_EQ(events[0]["file_count"], nullptr);
    EXPECT_EQ(events[1]["file_count"], 0);
    EXPECT_EQ(events[1]["downloaded_bytes"], 0);
    EXPECT_EQ(events[1]["total_bytes"], 0);
    EXPECT_EQ(events[2]["file_index"], 0);
    EXPECT_EQ(events[2]["error"], nullptr);
    EXPECT_TRUE(fs::is_directory(install));
    EXPECT_TRUE(file_tree(install).empty());
}

TEST_F(TtsHfSnapshot, FilesLandAndOneUnsizedFileLeavesTheTotalUnknown) {
    // The false lists sub/w.bin without a size. That one gap makes total_bytes null in all the
    // events, although the size of config.json is known.
    fixture.serve_repo(kRepo, {{"config.json", "{}"}, {"sub/w.bin", "weights", false}});
    ASSERT_TRUE(snapshot());
    EXPECT_EQ(file_tree(install), (std::map<std::string, std::string>{{"config.json", "{}"},
                                                                      {"sub/w.bin", "weights"}}));
    EXPECT_TRUE(staging_dirs(install).empty());
    const auto events = fixture.progress();
    ASSERT_EQ(events.size(), 7u);  // preparing, listing, two per file, complete
    for (const auto& event : events) {
        EXPECT_EQ(event["total_bytes"], nullptr) << event.dump();
    }
    // Events 0 and 1 are the preparing and listing steps, 2 and 3 belong to config.json, 4 and 5
    // to sub/w.bin. file_index counts finished files: 1 when the second file starts, 2 when it
    // ends. The last event adds up the real bytes, 2 for "{}" and 7 for "weights", which makes 9
    // even without a known total.
    EXPECT_EQ(events[4]["file"], "sub/w.bin");
    EXPECT_EQ(events[4]["file_index"], 1);
    EXPECT_EQ(events[5]["file_index"], 2);
    EXPECT_EQ(events[6]["downloaded_bytes"], 9);
}

TEST_F(TtsHfSnapshot, AListingWithoutSiblingsIsRefusedAndTheOldContentStays) {
    // The body is valid JSON, so the refusal comes from the absent file list and not from the JSON
    // syntax.
    fixture.hub.on("GET", "/api/models/" + kRepo, ScriptedResponse{.body = R"({"id":"x"})"});
    const auto failed = snapshot();
    EXPECT_TRUE(failed.error().starts_with(
        "Failed to parse HuggingFace API response for Kokoro 82M MLX model assets: "))
        << failed.error();
    EXPECT_EQ(file_tree(install), old_tree);
}

TEST_F(TtsHfSnapshot, ChunkProgressComesOncePerMebibyte) {
    // 3.5 MiB, sent as 56 pieces of 64 KiB, so the body ends between two whole mebibytes and the
    // end event cannot coincide with a chunk event.
    const std::string body(3 * kMiB + kMiB / 2, 'x');
    fixture.serve_repo(kRepo, {{"w.bin", body}});
    std::vector<std::string> chunks;
    for (std::size_t at = 0; at < body.size(); at += 64 * 1024) {
        chunks.push_back(body.substr(at, 64 * 1024));
    }
    // Paced, so that the client reads the pieces one by one.
    fixture.serve_file(kRepo, "w.bin",
                       {.chunks = chunks, .chunk_delay = std::chrono::milliseconds(15)});
    ASSERT_TRUE(snapshot());
    std::vector<std::uint64_t> counts;
    for (const auto& event : fixture.progress()) {
        // Events of the snapshot as a whole do not name the file and are left out of the count.
        if (event["file"] == "w.bin") {
            counts.push_back(event["downloaded_bytes"].get<std::uint64_t>());
        }
    }
    // The start, one event past each whole mebibyte, the end.
    ASSERT_EQ(counts.size(), 5u);
    EXPECT_EQ(counts.front(), 0u);
    EXPECT_EQ(counts.back(), body.size());
    // An event comes with the first read that reaches the mark, which need not end exactly on it.
    // The half mebibyte of slack lets the client read up to eight pieces at once and still catches
    // a skipped mark.
    for (std::size_t mib = 1; mib <= 3; ++mib) {
        EXPECT_GE(counts[mib], mib * kMiB);
        EXPECT_LT(counts[mib], mib * kMiB + kMiB / 2);
    }
}

TEST_F(TtsHfSnapshot, CancellingDuringABodyEndsTheSnapshotAndKeepsTheOldContent) {
    fixture.serve_repo(kRepo, {{"w.bin", std::string(2 * kMiB, 'x')}});
    // A first mebibyte, then silence until the end of the test.
    std::vector<std::string> chunks(17, std::string(64 * 1024, 'x'));
    // The 17 pieces make 1088 KiB, just past the first mebibyte, while the listing promises 2 MiB.
    // One chunk event is therefore sent and the download then waits for bytes that do not come.
    fixture.serve_file(kRepo, "w.bin", {.chunks = chunks, .stall = true});
    // snapshot() blocks this thread, so the flag has to be raised from another one.
    std::thread canceller([&] {
        // The fourth event is the first mebibyte, after preparing, the listing and the start of
        // w.bin. Waiting for it guarantees that the cancel falls inside the body.
        if (fixture.events.wait_for("tts-hf-download-progress", 4, std::chrono::seconds(60))) {
            cancel->store(true);
        }
    });
    const auto cancelled = snapshot();
    // The thread uses locals and the fixture by reference, and destroying an unjoined thread ends
    // the program, so it is joined before any check can leave the test.
    canceller.join();
    EXPECT_EQ(cancelled.error(), "Download cancelled.");
    EXPECT_EQ(file_tree(install), old_tree);
    // A cancelled download leaves its staging folder with the partial file in it, whereas a
    // refused one clears it away.
    const auto staged = staging_dirs(install);
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_GE(fs::file_size(staged[0] / "w.bin"), kMiB);
}

TEST_F(TtsHfSnapshot, TheSubfolderVariantNamesTheFolderAfterTheRepository) {
    // The folder is the part after the slash, or the whole id where there is no slash.
    const std::pair<std::string, std::string> cases[] = {{"org/model", "model"}, {"solo", "solo"}};
    for (const auto& [repo, folder] : cases) {
        fixture.serve_repo(repo, {{"config.json", repo}});
        ASSERT_TRUE(download_tts_hf_snapshot_subdir(
            context, {.repo_id = repo, .install_dir = install, .label = kLabel, .cancel = {}}));
        // The second pass installs over the first, so the exact tree also shows that model/ is
        // gone once solo/ is in place.
        EXPECT_EQ(file_tree(install),
                  (std::map<std::string, std::string>{{folder + "/config.json", repo}}))
            << repo;
    }
}

TEST_F(TtsHfSnapshot, RefusedAccessNamesTheRepositoryPage) {
    const std::string access = "org/model requires Hugging Face access. Open " +
                               fixture.hub.base_url() +
                               "/org/model, accept the model terms, save a Hugging Face read token "
                               "in Wim Dax, then download again.";
    for (const int status : {401, 403}) {
        fixture.hub.on("GET", "/api/models/" + kRepo, ScriptedResponse{.status = status});
        EXPECT_EQ(snapshot().error(), access) << status;
    }
    // A re-download refused at its third file keeps the installed model as it was.
    fixture.serve_repo(kRepo, {{"a.json", "a"}, {"b.json", "b"}, {"c.json", "c"}});
    // The listing, a.json and b.json succeed, so the refusal arrives when two files are already
    // staged.
    fixture.serve_file(kRepo, "c.json", {.status = 403});
    EXPECT_EQ(snapshot().error(), access);
    EXPECT_EQ(file_tree(install), old_tree);
    EXPECT_TRUE(staging_dirs(install).empty());
}

TEST_F(TtsHfSnapshot, TheTokenAndEscapedNamesGoOnEveryRequest) {
    fixture.home.set_env("HF_TOKEN", "hf_secret");
    fixture.serve_repo(kRepo, {{"a b#c.json", "odd"}, {"d.json", "d"}});
    ASSERT_TRUE(snapshot());
    const auto requests = fixture.hub.requests();
    // One request for the listing and one for each of the two files.
    ASSERT_EQ(requests.size(), 3u);
    // A bare # would start a URL fragment and cut the name short, so it must be sent as %23. On
    // disk the file keeps its plain name, as the last check shows.
    EXPECT_EQ(requests[1].target, "/org/model/resolve/main/a%20b%23c.json");
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("Authorization"), "Bearer hf_secret") << request.path;
    }
    EXPECT_EQ(test::read_file(install / "a b#c.json"), "odd");
}

TEST_F(TtsHfSnapshot, AnEntryLeavingTheFolderIsRefusedUnwritten) {
    fixture.serve_repo(kRepo, {{"../x", "escape"}});
    const auto refused = snapshot();
    EXPECT_NE(refused.error().find("../x"), std::string::npos) << refused.error();
    EXPECT_TRUE(fixture.hub.requests("GET", "/org/x").empty());
    // The only request is the listing: the name is refused before any file is fetched.
    EXPECT_EQ(fixture.hub.requests().size(), 1u);
    // This is where "../x" would land if it were joined to the install folder.
    EXPECT_FALSE(fs::exists(install.parent_path() / "x"));
    EXPECT_EQ(file_tree(install), old_tree);
}

TEST_F(TtsHfSnapshot, ABodyShorterThanItsListedSizeFails) {
    fixture.serve_repo(kRepo, {{"a.json", "0123456789"}});
    // The listing still says 10 bytes, while the answer is a complete response of 5, so it is the
    // comparison with the listed size that has to notice.
    fixture.serve_file(kRepo, "a.json", {.body = "01234"});
    EXPECT_EQ(snapshot().error(), "Downloaded a.json but expected 10 bytes and found 5 bytes.");
    EXPECT_EQ(file_tree(install), old_tree);
}

}  // namespace
}  // namespace wim_dax::tts::install
