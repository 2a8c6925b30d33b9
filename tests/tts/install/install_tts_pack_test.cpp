// Installing by id: the dispatch, and each kind from its sources in order (resources, models
// mirror, release server or Hub), with the old install kept whenever a download fails.
#include "tts/install/tts_pack_install.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include <fmt/core.h>

#include "../packs/pack_fixture.h"
#include "core/storage/storage_paths.h"
#include "install_fixture.h"
#include "models/file_digest.h"
#include "support/log_capture.h"
#include "support/process.h"
#include "tts/packs/qwen3_native_models.h"
#include "tts/packs/sherpa_runtime.h"
#include "tts/packs/voice_packs.h"
#include "tts/speech_store.h"

namespace wim_dax::tts::install {
namespace {

namespace fs = std::filesystem;
using test::file_tree;
using test::ScriptedResponse;

constexpr std::string_view kLessac = "tts-sherpa-en-us-lessac-medium";
// The pack id in capitals with each '-' turned into '_', behind a fixed prefix. Setting this
// variable is how the tests pin the digest of Lessac's archive.
constexpr std::string_view kLessacDigest = "WIM_DAX_TTS_PACK_SHA256_TTS_SHERPA_EN_US_LESSAC_MEDIUM";

const SherpaPackDefinition& lessac() {
    // Relies on Lessac being the first entry of the table; the tests that read
    // tts_pack_catalog().front() rely on the same order there.
    return sherpa_packs().front();
}

std::string upstream_path(const SherpaPackDefinition& pack) {
    return "/k2-fsa/sherpa-onnx/releases/download/tts-models/" + std::string(pack.upstream_file);
}

class InstallTtsPack : public ::testing::Test {
protected:
    std::expected<void, std::string> install(std::string_view id,
                                             const models::CancelFlag& flag = {}) {
        // With the default argument the flag is empty, so the install has nothing that could
        // cancel it.
        return install_tts_pack(context, id, flag);
    }

    // A tar.bz2 of the pack's files under one top folder, as the upstream release has it.
    std::string pack_archive(const std::string& top) {
        // The archive is built on disk and handed back as bytes, because a scripted answer carries
        // its body as a string.
        const auto archive = fixture.home.root() / "pack.tar.bz2";
        test::write_archive(archive, "bz2",
                            {{.name = top + "/" + std::string(lessac().model_file), .data = "m"},
                             {.name = top + "/" + std::string(lessac().tokens_file), .data = "t"}});
        return test::read_file(archive);
    }
    // Serves `answer` as Lessac's upstream archive, whose digest the bytes of `pinned` give.
    void serve_upstream(ScriptedResponse answer, std::optional<std::string> pinned = {}) {
        const auto file = fixture.home.root() / "pinned.bin";
        // Without `pinned` the digest is that of the body served, so the check passes. Passing
        // other bytes, such as the body plus "another", gives an answer that arrives whole and
        // still fails the check.
        test::write_file(file, pinned.value_or(answer.body));
        fixture.home.set_env(kLessacDigest, *models::sha256_file_hex(file, 4096));
        answer.content_type = "application/octet-stream";
        fixture.releases.on("GET", upstream_path(lessac()), answer);
    }

    // The packaged speech runtime: app.py and a config.py naming every managed model.
    void package_speech_runtime() {
        // tar runs from runtime-work, so the archive's entries start at speech-runtime/ and app.py
        // sits at speech-runtime/runtime/app.py.
        const auto work = fixture.home.root() / "runtime-work" / "speech-runtime" / "runtime";
        test::write_file(work / "app.py", "");
        std::string config;
        // The ids come from the product's own table, so a model added there is named in config.py
        // without a change here.
        for (const auto& model : sidecar_tts_model_table()) {
            config += fmt::format("'{}'\n", model.id);
        }
        test::write_file(work / "config.py", config);
        const auto archive =
            resources / "resources" / "tts-runtime" / "speech-runtime-linux-x64.tar.gz";
        fs::create_directories(archive.parent_path());
        // A failed ASSERT returns from this helper only; the calling test goes on to its next
        // line.
        ASSERT_EQ(
            test::run_process({"tar", "-czf", archive.string(), "-C",
                               (fixture.home.root() / "runtime-work").string(), "speech-runtime"})
                .exit_code,
            0);
    }

    fs::path store() const { return *tts_model_store_dir(*context.settings); }

    // Must stay the first member: the initialisers of `resources` and `context` below use it, and
    // `context` keeps a pointer to its event recorder.
    test::InstallHome fixture;
    fs::path resources = fixture.home.override_dir("WIM_DAX_RESOURCE_DIR");
    InstallContext context = fixture.context();
};

TEST_F(InstallTtsPack, ARaisedFlagOrAnUnknownIdEndsBeforeAnyRequest) {
    const auto raised = models::make_cancel_flag();
    raised->store(true);
    // The first three cases show that a raised flag is reported ahead of everything else, even for
    // an id that does not exist. The last has no flag and differs from a real id in case alone, so
    // ids are matched case-sensitively.
    const struct {
        std::string id;
        models::CancelFlag flag;
        std::string error;
    } cases[] = {
        {std::string(kLessac), raised, "Download cancelled."},
        {"kokoro-82m-v1.0", raised, "Download cancelled."},
        {"no-such-pack", raised, "Download cancelled."},
        {"TTS-SHERPA-EN-US-LESSAC-MEDIUM", nullptr,
         "Unknown TTS pack 'TTS-SHERPA-EN-US-LESSAC-MEDIUM'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(install(c.id, c.flag).error(), c.error) << c.id;
    }
    EXPECT_TRUE(fixture.mirror.requests().empty());
    EXPECT_TRUE(fixture.hub.requests().empty());
}

TEST_F(InstallTtsPack, EachKindNamesItsDownloadWhenItsLastSourceFails) {
    // With a runner digest configured the LFM install gets past its runner check, so its first
    // model file is what fails. Without it the error would be the missing runner.
    fixture.home.set_env("WIM_DAX_LFM_RUNNER_SHA256", std::string(64, '0'));
    // The runtime model needs a runtime to install before its Hub query is reached.
    package_speech_runtime();
    const struct {
        std::string id;
        std::string error;
        fs::path destination;
    } cases[] = {
        {"kokoro-82m",
         "Failed to query HuggingFace API for Kokoro 82M MLX model assets: HTTP 404 Not Found",
         store() / "MLX" / "Kokoro-82M-bf16"},
        {"kokoro-82m-v1.0",
         "Failed to query HuggingFace API for Kokoro 82M model assets: HTTP 404 Not Found",
         store() / "Kokoro"},
        {"qwen3-0.6b-base",
         "Failed to query HuggingFace API for Qwen3 pack 'Qwen3 0.6B Base': HTTP 404 Not Found",
         *tts_packs_dir("qwen3-0.6b-base")},
        {"vibevoice-realtime-0-5b",
         "Failed to download config.json for VibeVoice assets: HTTP 404 Not Found",
         *core::vibevoice_store_dir()},
        {"lfm2-5-audio-1-5b-q4-0",
         "Failed to download LFM2.5-Audio-1.5B-Q4_0.gguf for LFM2.5 Audio GGUF assets: HTTP 404 "
         "Not Found",
         *core::lfm_audio_gguf_store_dir()},
    };
    // No route is registered on any server, so each source answers 404 and the error comes from
    // the last one tried. The label inside the message tells which kind of install was dispatched.
    for (const auto& c : cases) {
        EXPECT_EQ(install(c.id).error(), c.error);
        EXPECT_FALSE(fs::exists(c.destination)) << c.destination;
        EXPECT_TRUE(test::staging_dirs(c.destination).empty()) << c.destination;
    }
    // An offline pack has no Hub fallback: its label names the archive downloads.
    test::install_sherpa_stand_in(*sherpa_runtime_dir() / "wrapper");
    // A pin has to exist, or the pack would be refused before its archive is requested and no
    // artifact event would be recorded.
    fixture.home.set_env(kLessacDigest, std::string(64, '0'));
    EXPECT_FALSE(install(kLessac));
    EXPECT_FALSE(fs::exists(*tts_packs_dir(kLessac)));
    // Progress events can repeat an artifact id, so a set keeps one of each.
    std::set<std::string> artifacts;
    for (const auto& event : fixture.events.payloads("artifact-download-progress")) {
        artifacts.insert(event["artifact_id"].get<std::string>());
    }
    EXPECT_TRUE(artifacts.contains("TTS pack 'English (US) - Lessac'"));
}

TEST_F(InstallTtsPack, AnOfflinePackComesFromUpstreamWhenTheMirrorHasNone) {
    serve_upstream({.body = pack_archive("vits-piper-en_US-lessac-medium")});
    // With a runtime already in place the install goes straight on to the pack and does not turn
    // to pip, which the fixture keeps offline.
    test::install_sherpa_stand_in(*sherpa_runtime_dir() / "wrapper");
    ASSERT_TRUE(install(kLessac));
    // The mirror has no route for the archive, so this one request got a 404 before the release
    // server was asked.
    EXPECT_EQ(
        fixture.mirror.requests("GET", "/releases/" + std::string(lessac().archive_name)).size(),
        1u);
    // The archive's top folder is kept below the pack's folder, and the lookup has to return that
    // inner folder.
    const auto top = *tts_packs_dir(kLessac) / "vits-piper-en_US-lessac-medium";
    EXPECT_EQ(installed_tts_pack_dirs(kLessac), top);
    // pack_archive holds a model and a tokens file only, so the manifest is written by the
    // install.
    EXPECT_TRUE(fs::is_regular_file(top / kSherpaManifestFile));
    EXPECT_TRUE(tts_pack_catalog().front().installed);
    const auto voices = sherpa_pack_voices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].id, kLessac);
    EXPECT_TRUE(test::staging_dirs(*tts_packs_dir(kLessac)).empty());
}

TEST_F(InstallTtsPack, WithoutARuntimeToBeHadNoPackRequestIsMade) {
    // Pins Lessac's digest and makes its archive available, so the missing runtime is the one
    // thing left to stop it.
    serve_upstream({.body = pack_archive("vits-piper-en_US-lessac-medium")});
    for (const auto& pack : sherpa_packs()) {
        // Archive packs other than Lessac have no pin here and would be refused for that reason,
        // before the runtime matters.
        if (pack.id != kLessac && pack.hub == nullptr)
            continue;
        const auto refused = install(pack.id);
        ASSERT_FALSE(refused) << pack.id;
        EXPECT_TRUE(refused.error().starts_with("pip could not download sherpa-onnx-bin 1.12.20"))
            << refused.error();
        EXPECT_FALSE(fs::exists(*tts_packs_dir(pack.id))) << pack.id;
    }
    // The runtime is settled before the pack: had the order been reversed, one of the three
    // servers would have seen a request.
    EXPECT_TRUE(fixture.hub.requests().empty());
    EXPECT_TRUE(fixture.mirror.requests().empty());
    EXPECT_TRUE(fixture.releases.requests().empty());
}

TEST_F(InstallTtsPack, AHubVoiceWhoseBytesDifferFromTheirDigestIsRefusedAndLeavesNothing) {
    test::install_sherpa_stand_in(*sherpa_runtime_dir() / "wrapper");
    // Takes the first pack with a Hub source; the dereference needs the table to hold at least
    // one.
    const auto& pack = *std::ranges::find_if(sherpa_packs(), [](const auto& p) { return p.hub; });
    const auto& source = *pack.hub;
    // This source is tied to a revision, so both the listing and the file are served under that
    // revision instead of main.
    fixture.hub.on("GET",
                   fmt::format("/api/models/{}/revision/{}", source.repo_id, source.revision),
                   ScriptedResponse{.body = "{}"});
    // The body served below has exactly the size the table gives, filled with 'x'. A size check
    // would let it through, which leaves the digest to refuse it.
    const auto& model = source.files[0];
    // Whole, but not the voice.
    fixture.hub.on(
        "GET", fmt::format("/{}/resolve/{}/{}", source.repo_id, source.revision, model.path),
        ScriptedResponse{.content_type = "application/octet-stream",
                         .shared_body = std::make_shared<const std::string>(model.size, 'x')});
    const auto refused = install(pack.id);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with(
        fmt::format("SHA-256 mismatch for downloaded model: expected {}, got ", model.sha256)))
        << refused.error();
    const auto folder = *tts_packs_dir(pack.id);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(test::staging_dirs(folder).empty());
    // The parent folder was created and must now be empty, which also rules out leftovers under
    // other names than ".staging-".
    EXPECT_TRUE(fs::is_empty(folder.parent_path()));
    std::vector<std::string> stages;
    for (const auto& event : fixture.progress()) {
        EXPECT_EQ(event["repo_id"], pack.id);
        // Collapses runs of equal stages, so the result does not depend on how many progress
        // events a download sends: preparing, downloading, downloading, verifying becomes three
        // entries.
        if (stages.empty() || stages.back() != event["stage"])
            stages.push_back(event["stage"]);
    }
    // The list ends at "verifying": a refused voice reports no later stage.
    EXPECT_EQ(stages, (std::vector<std::string>{"preparing", "downloading", "verifying"}));
}

TEST_F(InstallTtsPack, AnArchiveIsFetchedOnlyAgainstItsPinnedDigest) {
    test::install_sherpa_stand_in(*sherpa_runtime_dir() / "wrapper");
    // No digest is configured yet, so each archive pack, Lessac included, is refused before a
    // request goes out.
    for (const auto& pack : sherpa_packs()) {
        if (pack.hub != nullptr)
            continue;
        EXPECT_EQ(install(pack.id).error(),
                  std::string(pack.label) +
                      " is not downloaded: its archive has no pinned SHA-256, so Wim Dax cannot "
                      "check that the bytes it receives are the voice's.");
        EXPECT_FALSE(fs::exists(*tts_packs_dir(pack.id))) << pack.id;
    }
    EXPECT_TRUE(fixture.mirror.requests().empty());
    EXPECT_TRUE(fixture.releases.requests().empty());

    // Whole, but not the archive pinned: neither the mirror's copy nor upstream's is taken.
    const std::string whole = pack_archive("vits-piper-en_US-lessac-medium");
    // Has to come after the loop above, because it sets Lessac's digest in the environment and
    // Lessac would then no longer be refused for lacking one.
    serve_upstream({.body = whole}, whole + "another");
    fixture.mirror.on("GET", "/releases/" + std::string(lessac().archive_name),
                      ScriptedResponse{.content_type = "application/gzip", .body = whole});
    // Both servers now hold the same whole archive under a digest that fits neither, so falling
    // back from the mirror to upstream does not help.
    const auto refused = install(kLessac);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("SHA-256 mismatch"), std::string::npos) << refused.error();
    EXPECT_FALSE(fs::exists(*tts_packs_dir(kLessac)));
    EXPECT_FALSE(tts_pack_catalog().front().installed);
}

TEST_F(InstallTtsPack, AnArchiveThatIsEmptyOrCutLeavesNoPack) {
    test::install_sherpa_stand_in(*sherpa_runtime_dir() / "wrapper");
    const auto empty = fixture.home.root() / "empty.tar.bz2";
    test::write_archive(empty, "bz2", {});
    // The digest is taken from the empty archive itself, so it passes the check and unpacks; the
    // install fails later, when no pack is found among the unpacked files.
    serve_upstream({.body = test::read_file(empty)});
    EXPECT_EQ(install(kLessac).error(),
              "Downloaded TTS pack 'tts-sherpa-en-us-lessac-medium' could not be located");
    EXPECT_FALSE(fs::exists(*tts_packs_dir(kLessac)));

    const std::string whole = pack_archive("vits-piper-en_US-lessac-medium");
    // serve_upstream pins the half body, so the digest would match the bytes that arrive. The cut
    // shows only in the declared length: for a 200-byte archive, 200 announced and 100 sent.
    serve_upstream({.body = whole.substr(0, whole.size() / 2), .declared_length = whole.size()});
    EXPECT_FALSE(install(kLessac));
    EXPECT_FALSE(fs::exists(*tts_packs_dir(kLessac)));
    EXPECT_FALSE(tts_pack_catalog().front().installed);

    // Over an installed pack, a cut download keeps that pack as it was.
    test::install_placeholder_pack(*tts_packs_dir(kLessac) / "installed");
    // The cut answer is still registered upstream, so the next install fails as the last one did,
    // this time with a pack in place to lose.
    const auto before = file_tree(*tts_packs_dir(kLessac));
    EXPECT_FALSE(install(kLessac));
    EXPECT_EQ(file_tree(*tts_packs_dir(kLessac)), before);
    EXPECT_TRUE(test::staging_dirs(*tts_packs_dir(kLessac)).empty());
}

TEST_F(InstallTtsPack, TheQwen3PackTriesTheResourcesThenTheMirrorThenTheHub) {
    // An unpacked folder among the resources is enough: its files are installed directly and the
    // mirror is not asked.
    const auto copy = resources / "resources" / "tts-packs" / "qwen3" / "qwen3-0.6b-base";
    test::write_file(copy / "config.json", "{}");
    test::write_file(copy / "speech_tokenizer" / "t.json", "{}");
    ASSERT_TRUE(install("qwen3-0.6b-base"));
    EXPECT_TRUE(fixture.mirror.requests().empty());
    EXPECT_EQ(test::read_file(*tts_packs_dir("qwen3-0.6b-base") / "config.json"), "{}");

    fs::remove_all(copy);
    // A local archive that exists but cannot be unpacked makes the first source fail instead of
    // being absent, which is what puts the "local source failed" line in the log.
    test::write_file(copy.parent_path() / "qwen3-0.6b-base.tar.gz", "not an archive");
    fixture.serve_repo("Qwen/Qwen3-TTS-12Hz-0.6B-Base", {{"config.json", "hub"}});
    test::LogCapture logs;
    ASSERT_TRUE(install("qwen3-0.6b-base"));
    EXPECT_EQ(logs.count(log::Level::Info, "Qwen3 pack 'Qwen3 0.6B Base': local source failed ("),
              1u);
    EXPECT_EQ(
        logs.count(log::Level::Info, "Qwen3 pack 'Qwen3 0.6B Base': prepackaged mirror failed ("),
        1u);
    EXPECT_TRUE(logs.contains("falling back to Hugging Face (Qwen/Qwen3-TTS-12Hz-0.6B-Base)"));
    // The files of the first install, config.json and speech_tokenizer/t.json, are gone: the new
    // install replaces the folder instead of merging into it. A Hub snapshot lands in a subfolder
    // named after the last part of the repository name.
    EXPECT_EQ(
        file_tree(*tts_packs_dir("qwen3-0.6b-base")),
        (std::map<std::string, std::string>{{"Qwen3-TTS-12Hz-0.6B-Base/config.json", "hub"}}));
}

TEST_F(InstallTtsPack, ARuntimeModelFallsBackToTheHubAndBringsTheRuntime) {
    // The model is available from the start, so the empty request lists below show that the
    // runtime is checked first.
    fixture.serve_repo("Tavrolin/kokoro", {{"kokoro.pth", "weights"}});
    // Without a runtime to install, nothing of the model is fetched.
    EXPECT_EQ(install("kokoro-82m-v1.0").error(),
              "No verified Speech runtime is configured for this system.");
    EXPECT_TRUE(fixture.hub.requests().empty());
    EXPECT_TRUE(fixture.mirror.requests().empty());
    EXPECT_FALSE(fs::exists(store() / "Kokoro"));

    package_speech_runtime();
    test::LogCapture logs;
    ASSERT_TRUE(install("kokoro-82m-v1.0"));
    std::size_t lines = 0;
    for (const auto& record : logs.records()) {
        // The comparison adds 1 for each matching record and 0 for the others.
        lines += record.level == log::Level::Info &&
                 record.message.starts_with("Kokoro 82M model assets");
    }
    EXPECT_EQ(lines, 1u);  // no packaged copy: the mirror's failure only
    EXPECT_EQ(file_tree(store() / "Kokoro"),
              (std::map<std::string, std::string>{{"kokoro/kokoro.pth", "weights"}}));
}

TEST_F(InstallTtsPack, XttsComesFromTheMirrorIntoItsNestedFolder) {
    package_speech_runtime();
    const auto archive = fixture.home.root() / "xtts.tar.gz";
    // The entry has no top folder, so model.pth lands directly in Coqui/XTTS.
    test::write_archive(archive, "gz", {{.name = "model.pth", .data = "xtts"}});
    fixture.mirror.on(
        "GET", "/releases/tts-xtts-v2.tar.gz",
        ScriptedResponse{.content_type = "application/gzip", .body = test::read_file(archive)});
    ASSERT_TRUE(install("xtts-v2"));
    EXPECT_EQ(test::read_file(store() / "Coqui" / "XTTS" / "model.pth"), "xtts");
    EXPECT_TRUE(fixture.hub.requests().empty());
}

TEST_F(InstallTtsPack, KugelAudioAddsItsTokenizerFiles) {
    const auto* model = find_mlx_tts_model("kugel-audio-7b");
    fixture.serve_repo(std::string(model->repo_id), {{"config.json", "{}"}});
    // Three of the four tokenizer files; vocab.json is left out so that the last step fails after
    // everything else has arrived.
    for (const auto* name : {"merges.txt", "tokenizer.json", "tokenizer_config.json"}) {
        fixture.serve_file("Qwen/Qwen2.5-7B", name, {.body = name});
    }
    const auto folder = *mlx_tts_model_dir(*context.settings, *model);
    EXPECT_EQ(install("kugel-audio-7b").error(),
              "Failed to download vocab.json for KugelAudio tokenizer assets: HTTP 404 Not Found");
    // Unlike a pack install, a failure here does not take back what came before: the tokenizer
    // files go into the model's folder after its snapshot is in place.
    EXPECT_EQ(file_tree(folder).size(), 4u);  // the snapshot and three tokenizer files

    fixture.serve_file("Qwen/Qwen2.5-7B", "vocab.json", {.body = "vocab"});
    // Drops the failed run's events, so the sequence below belongs to the second run alone.
    fixture.events.clear();
    ASSERT_TRUE(install("kugel-audio-7b"));
    std::vector<std::pair<std::string, int>> tokenizer;
    for (const auto& event : fixture.progress()) {
        // The snapshot reports under another repository id, so this filter leaves the tokenizer's
        // steps.
        if (event["repo_id"] == "Qwen/Qwen2.5-7B") {
            tokenizer.emplace_back(event["stage"], event["file_index"]);
        }
    }
    // file_index counts from 0 while downloading, and the closing "complete" carries the number of
    // files, 4.
    EXPECT_EQ(tokenizer, (std::vector<std::pair<std::string, int>>{{"downloading", 0},
                                                                   {"downloading", 1},
                                                                   {"downloading", 2},
                                                                   {"downloading", 3},
                                                                   {"complete", 4}}));
    EXPECT_EQ(test::read_file(folder / "vocab.json"), "vocab");
    EXPECT_EQ(folder.parent_path().filename(), "MLX");
}

TEST_F(InstallTtsPack, TheFileSetsLandWholeAndTheRunnerOnlyWithItsDigest) {
    const std::string repo = "Tavrolin/microsoft-VibeVoice-Realtime-0.5B";
    for (const auto* name : {"config.json", "model.safetensors", "preprocessor_config.json"}) {
        fixture.serve_file(repo, name, {.body = name});
    }
    ASSERT_TRUE(install("vibevoice-realtime-0-5b"));
    EXPECT_EQ(file_tree(*core::vibevoice_store_dir()).size(), 3u);

    const std::string lfm = "Tavrolin/LiquidAI-LFM2.5-Audio-1.5B-GGUF";
    EXPECT_EQ(install("lfm2-5-audio-1-5b-q4-0").error(),
              "No verified LFM2.5 Audio runner is configured for this system.");
    // The runner's digest is looked up before the large model files are requested, so an
    // unconfigured system downloads none of them.
    EXPECT_TRUE(fixture.hub.requests("GET", "/" + lfm + "/resolve/main/LFM2.5-Audio-1.5B-Q4_0.gguf")
                    .empty());
    const auto flag = models::make_cancel_flag();
    for (const auto* name :
         {"LFM2.5-Audio-1.5B-Q4_0.gguf", "mmproj-LFM2.5-Audio-1.5B-Q4_0.gguf",
          "vocoder-LFM2.5-Audio-1.5B-Q4_0.gguf", "tokenizer-LFM2.5-Audio-1.5B-Q4_0.gguf"}) {
        // Each answer raises the flag while the install is already running, which places the
        // cancel in the middle of the set.
        fixture.hub.on("GET", test::InstallHome::file_path(lfm, name),
                       [flag, name](const test::ReceivedRequest&) {
                           flag->store(true);  // too late: the set runs to its end
                           return ScriptedResponse{.body = name};
                       });
    }
    fixture.serve_file(lfm, "runners/llama-liquid-audio-linux-x64.zip", {.body = "zip"});
    fixture.home.set_env("WIM_DAX_LFM_RUNNER_SHA256", std::string(64, '0'));
    EXPECT_TRUE(
        install("lfm2-5-audio-1-5b-q4-0")
            .error()
            .starts_with(
                "SHA-256 mismatch for runners/llama-liquid-audio-linux-x64.zip: expected 000"));
    // The runner belongs to the set: when its digest is wrong, the model files are not installed
    // either.
    EXPECT_FALSE(fs::exists(*core::lfm_audio_gguf_store_dir()));

    // The handlers may have raised the flag during the refused install above. It must be down when
    // the next one starts, since a flag raised beforehand ends an install at once.
    flag->store(false);
    const auto zip = fixture.home.root() / "zip";
    test::write_file(zip, "zip");
    fixture.home.set_env("WIM_DAX_LFM_RUNNER_SHA256", *models::sha256_file_hex(zip, 64));
    ASSERT_TRUE(install("lfm2-5-audio-1-5b-q4-0", flag));
    // Proves that a handler did raise the flag during this install, so the success above happened
    // in spite of it.
    EXPECT_TRUE(flag->load());
    const auto files = file_tree(*core::lfm_audio_gguf_store_dir());
    // Four model files and the runner, which is stored by its file name without the "runners/"
    // folder it has in the repository.
    EXPECT_EQ(files.size(), 5u);
    EXPECT_EQ(files.at("llama-liquid-audio-linux-x64.zip"), "zip");
}

}  // namespace
}  // namespace wim_dax::tts::install
