// The package patches on fixture files that hold the pinned package's upstream lines.
#include "tts/sidecar/mlx_audio_package_patches.h"

#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/eventually.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace wim_dax::tts::sidecar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The order of this list matters, because the tests pick files by index: 0 is Voxtral, 1
// KugelAudio, 2 Llama, 4 the speech-to-text utilities and 6 the server. Add new targets at the
// end, or every index below has to move with them.
const std::vector<std::string> kTargets = {"mlx_audio/stt/models/voxtral/voxtral.py",
                                           "mlx_audio/tts/models/kugelaudio/kugelaudio.py",
                                           "mlx_audio/tts/models/llama/llama.py",
                                           "mlx_audio/tts/models/qwen3/qwen3.py",
                                           "mlx_audio/stt/utils.py",
                                           "mlx_audio/tts/models/kitten_tts/istftnet.py",
                                           "mlx_audio/server.py"};

class MlxAudioPatches : public ::testing::Test {
protected:
    // Each test patches its own copy of the fixture package, so a pass that rewrites or breaks
    // files never reaches the shared fixture. TMPDIR points inside the temporary home, so child
    // processes that honour it put their temporary files there. The folder has to exist before the
    // first child starts.
    void SetUp() override {
        fs::copy(WIM_DAX_MLX_AUDIO_PACKAGE, site_, fs::copy_options::recursive);
        home_.set_env("TMPDIR", (home_.root() / "tmp").string());
        fs::create_directories(home_.root() / "tmp");
    }

    // Reads the whole text of each target into a map keyed by its relative path, so one comparison
    // of two maps shows whether a pass changed any byte of the target files.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto& target : kTargets) {
            files[target] = test::read_file(site_ / target);
        }
        return files;
    }

    test::TempHome home_;
    // Built from home_, so it has to stay declared after it: members are initialised in the order
    // of their declaration.
    fs::path site_ = home_.root() / "site-packages";
};

TEST_F(MlxAudioPatches, EachTargetIsPatchedOnceIntoValidPython) {
    const auto upstream = snapshot();
    ASSERT_TRUE(patch_mlx_audio_package(site_));
    const auto patched = snapshot();
    for (const auto& target : kTargets) {
        EXPECT_NE(patched.at(target), upstream.at(target)) << target << " not patched";
        // py_compile parses a file without running its imports, so a patch that breaks indentation
        // or syntax is caught although the MLX libraries need not be installed.
        const auto compiled =
            test::run_process({"/usr/bin/python3", "-m", "py_compile", (site_ / target).string()});
        EXPECT_EQ(compiled.exit_code, 0) << target << ": " << compiled.output;
    }
    const auto& voxtral = patched.at(kTargets[0]);
    EXPECT_NE(voxtral.find("model._processor._wim_dax_eos_token_ids = tokenizer_eos_ids"),
              std::string::npos);
    // The old access has to be gone as well as the new line present, since an insertion that left
    // the upstream line in place would satisfy the previous check alone.
    EXPECT_EQ(voxtral.find("self._processor.tokenizer.eos_token_ids"), std::string::npos);
    EXPECT_NE(voxtral.find("with wired_limit(self):"), std::string::npos);
    EXPECT_NE(patched.at(kTargets[1]).find("str(model_path), trust_remote_code=False"),
              std::string::npos);
    EXPECT_NE(patched.at(kTargets[2])
                  .find("    snac_model = SNAC.from_pretrained(_wim_dax_snac_repo).eval()"),
              std::string::npos);
    EXPECT_NE(
        patched.at(kTargets[4]).find("MODEL_REMAPPING = {\n    \"parakeet\": \"parakeet\",\n"),
        std::string::npos);

    // By now the upstream lines that the patches look for have been replaced. The second pass
    // still has to succeed, and it must recognise its own work instead of inserting it twice.
    ASSERT_TRUE(patch_mlx_audio_package(site_));
    EXPECT_EQ(snapshot(), patched) << "a second pass changed a file";
}

TEST_F(MlxAudioPatches, FilesOfOtherRevisionsAreLeftAlone) {
    const std::string server = test::read_file(site_ / kTargets[6]);
    // Drops the first occurrence of one upstream line. If the fixture no longer holds that text,
    // find returns npos and erase throws std::out_of_range, so a case cannot pass by testing an
    // uncut file.
    const auto cut = [&](std::string_view part) {
        auto text = server;
        text.erase(text.find(part), part.size());
        return text;
    };
    struct Case {
        std::string name;
        std::string target;
        std::string text;
    };
    // Each of the three server cases lacks just one of the places the patch needs. The file must
    // then stay byte for byte as it is, because a half-applied patch would leave code that refers
    // to missing pieces. The single-quoted table already has its parakeet entry and must not gain
    // a second one.
    const std::vector<Case> cases = {
        {"server without the route", kTargets[6], cut("@app.post(\"/v1/audio/transcriptions\")")},
        {"server without the start lines", kTargets[6],
         cut("    await _preflight_model_load(payload.model)")},
        {"server without the broker call", kTargets[6],
         cut("    handle = get_inference_broker().submit(")},
        {"parakeet in single quotes", kTargets[4],
         "MODEL_REMAPPING = {\n    'parakeet': 'parakeet',\n}\n"},
        {"voxtral of another revision", kTargets[0], "class Model:\n    pass\n"},
    };
    for (const auto& c : cases) {
        // The cases share one package folder, so from the second round on the other targets are
        // already patched. The pass has to report success all the same, as a skipped file is not
        // an error.
        test::write_file(site_ / c.target, c.text);
        test::LogCapture log;
        ASSERT_TRUE(patch_mlx_audio_package(site_)) << c.name;
        EXPECT_EQ(test::read_file(site_ / c.target), c.text) << c.name;
        if (c.target == kTargets[0]) {
            EXPECT_TRUE(log.contains(
                "Skipping mlx-audio Voxtral tokenizer patch because the expected upstream block "
                "was not found in '" +
                (site_ / c.target).string() + "'"));
        }
    }
}

TEST_F(MlxAudioPatches, ReadAndWriteFailuresStopThePass) {
    // A folder where the Voxtral file belongs cannot be read.
    fs::remove(site_ / kTargets[0]);
    fs::create_directories(site_ / kTargets[0]);
    const auto unread = patch_mlx_audio_package(site_);
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error(),
              "Failed to read '" + (site_ / kTargets[0]).string() + "': Is a directory");
    // The folder is not replaced by a file, so the next pass runs without any Voxtral file. That
    // pass still gets as far as the utilities file: a missing target is passed over, while one
    // that exists but cannot be read stops the pass.
    fs::remove(site_ / kTargets[0]);

    // A running program cannot be written over, not even by root: the utilities file is made
    // an executable that still ends in the table line, and kept running.
    const auto utils = site_ / kTargets[4];
    fs::copy_file("/bin/sleep", utils, fs::copy_options::overwrite_existing);
    // Bytes appended behind the program image do not stop it from running. They give the patch the
    // table line it searches for, so the pass reaches the write instead of skipping the file.
    std::ofstream(utils, std::ios::app) << "\nMODEL_REMAPPING = {\n}\n";
    fs::permissions(utils, fs::perms(0755), fs::perm_options::replace);
    test::BackgroundProcess running({utils.string(), "30"});
    const auto exe = "/proc/" + std::to_string(running.pid()) + "/exe";
    // A write is refused with "Text file busy" only while the file is being executed. Until the
    // child has called exec, its exe link still names another program, so patching earlier could
    // succeed. The error_code overload turns an unreadable link into one more try.
    ASSERT_TRUE(test::eventually([&] {
        std::error_code error;
        return fs::read_symlink(exe, error) == utils;
    }));
    const auto unwritten = patch_mlx_audio_package(site_);
    ASSERT_FALSE(unwritten);
    EXPECT_EQ(unwritten.error(), "Failed to write patched mlx-audio STT utils file '" +
                                     utils.string() + "': Text file busy");
    // The targets before it were patched all the same.
    EXPECT_NE(test::read_file(site_ / kTargets[2]).find("WIM_DAX_MLX_SNAC_24KHZ_DIR"),
              std::string::npos);
}

TEST_F(MlxAudioPatches, ThePatchedPcmRouteChecksItsInput) {
    ASSERT_TRUE(patch_mlx_audio_package(site_));
    const auto ran =
        test::run_process({"/usr/bin/python3", WIM_DAX_MLX_PCM_DRIVER, site_.string()});
    ASSERT_EQ(ran.exit_code, 0) << ran.output;
    // Parsing starts at the first brace, so text printed ahead of the JSON object does no harm.
    const auto results = nlohmann::json::parse(ran.output.substr(ran.output.find('{')));
    // Builds the pair the driver reports for a refusal, for example [400, {"error": "invalid
    // sample rate"}]. Comparing the pair checks status and message together.
    const auto refused = [](int status, std::string error) {
        return nlohmann::json::array({status, {{"error", error}}});
    };
    // The accepted rates end at 192000 inclusive: 192001 is refused, and so is 0.
    EXPECT_EQ(results["rate 0"], refused(400, "invalid sample rate"));
    EXPECT_EQ(results["rate 192001"], refused(400, "invalid sample rate"));
    EXPECT_EQ(results["rate 192000"], 200);
    // A float32 sample takes four bytes, so six bytes are one sample and a half. They get the same
    // answer as an empty body.
    EXPECT_EQ(results["six bytes"], refused(400, "audio must be non-empty float32 PCM"));
    EXPECT_EQ(results["empty"], refused(400, "audio must be non-empty float32 PCM"));
    EXPECT_EQ(results["nan"], refused(400, "audio contains non-finite samples"));
    EXPECT_EQ(results["infinite"], refused(400, "audio contains non-finite samples"));
    // Exactly two hours is still accepted; a single frame more is refused, with 413 for the size
    // instead of the 400 given for malformed input.
    EXPECT_EQ(results["two hours"][0], 200);
    EXPECT_EQ(results["one frame more"], refused(413, "audio exceeds the two-hour PCM limit"));

    const auto& good = results["good"];
    EXPECT_EQ(good[0], 200);
    EXPECT_EQ(good[1]["text"], "heard 4 frames in en");
    // Only the presence of the timings is checked, since their values differ from run to run.
    for (const auto* key : {"model_was_cached", "model_load", "temp_wav_write", "inference",
                            "server_total", "transport_decode"}) {
        EXPECT_TRUE(good[1]["_wim_dax_timing_ms"].contains(key)) << key;
    }

    const auto& escape = results["escape"];
    EXPECT_EQ(escape["left in the private folder"], nlohmann::json::array());
    EXPECT_EQ(escape["escape files"], nlohmann::json::array());
    EXPECT_EQ(escape["written inside"], true);
    // The spaces at both ends are part of the expectation: the text has to come back untrimmed.
    EXPECT_EQ(escape["text"], "  heard 160 frames in en  ");
    // Only the driver's own folder is there; the recognition's folder is gone.
    EXPECT_EQ(escape["new beside it"], nlohmann::json::array());
}

}  // namespace
}  // namespace wim_dax::tts::sidecar
