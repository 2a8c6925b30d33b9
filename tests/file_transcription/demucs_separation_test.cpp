// Demucs vocal isolation: when the runtime and model count as installed, and runs of the
// stand-in runtime through the enhancement job.
#include "file_transcription/demucs_separation.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "audio_files_fixture.h"
#include "audio_toolkit/wav_samples.h"
#include "file_transcription/audio_enhancement.h"
#include "file_transcription/media_fixture.h"
#include "file_transcription/media_paths.h"
#include "platform/file_access/caller_files.h"
#include "support/file_mode.h"

namespace wim_dax::file_transcription {
namespace {

namespace fs = std::filesystem;

class DemucsSeparation : public testing::AudioFilesHome {
protected:
    DemucsSeparation() { install_demucs_stand_in(); }

    // No output path is given, so the job picks the name itself. The 8000 is a rate that the
    // result must not have, as the stem keeps its own.
    std::expected<EnhanceAudioFileResult, std::string> separate(const fs::path& input) {
        return run_audio_enhancement(input.string(), std::nullopt,
                                     EnhanceAudioOptions{"demucs", 8000, std::nullopt});
    }
    // The script writes one argument per line. "a\nb\n" gives "a" at 0 and "b" at 2, then stops at
    // 4, so the closing newline adds no empty entry. An empty argument is kept as an empty string.
    std::vector<std::string> recorded_arguments() const {
        std::vector<std::string> lines;
        std::string text = test::read_file(home_.root() / "demucs-args.txt");
        for (std::size_t at = 0; at < text.size();) {
            const auto end = text.find('\n', at);
            // Without a closing newline `end` is npos, and the length is then large enough to take
            // the rest of the text.
            lines.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }
};

TEST_F(DemucsSeparation, WhatCountsAsInstalled) {
    const fs::path binary = runtime_dir() / "demucs-mlx-swift";
    const std::string digest = testing::sha256_hex_of(binary);
    std::string upper = digest;
    // std::toupper is undefined for negative values, hence the unsigned char.
    std::ranges::transform(upper, upper.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const struct {
        const char* name;
        std::function<void()> arrange;
        bool installed;
    } cases[] = {
        {"as installed", [] {}, true},
        {"upper-case expected digest",
         [&] { home_.set_env("WIM_DAX_DEMUCS_RUNTIME_SHA256", upper); }, true},
        {"no execute bit",
         [&] { fs::permissions(binary, fs::perms::owner_read | fs::perms::owner_write); }, false},
        {"missing binary", [&] { fs::remove(binary); }, false},
        {"a folder at the binary's path",
         [&] {
             fs::remove(binary);
             fs::create_directories(binary);
         },
         false},
        {"library damaged", [&] { test::write_file(runtime_dir() / "mlx.metallib", "metal!"); },
         false},
        {"no digests configured", [&] { home_.unset_env("WIM_DAX_DEMUCS_METALLIB_SHA256"); },
         false},
    };
    for (const auto& c : cases) {
        // Installing again also sets both digests anew, which undoes the cases that changed the
        // environment.
        install_demucs_stand_in();
        c.arrange();
        EXPECT_EQ(demucs_runtime_binary().has_value(), c.installed) << c.name;
        if (!c.installed) {
            // Whatever is wrong with the runtime, the job answers with the same text.
            const auto result = separate(speech_copy(work_dir() / "in.wav"));
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(),
                      "Demucs runtime is not installed. Install it from Model Hub → Audio Cleanup.")
                << c.name;
        }
        // Clears what a case left behind; a folder standing at the binary's path would otherwise
        // block the next install.
        fs::remove_all(runtime_dir());
    }
    // A missing file is an answer of "no match" and not an error: the result holds a value, and
    // that value is false.
    EXPECT_TRUE(file_sha256_matches(work_dir() / "nothing-here", digest).has_value());
    EXPECT_FALSE(*file_sha256_matches(work_dir() / "nothing-here", digest));
}

TEST_F(DemucsSeparation, AnEmptyWeightsFileMeansNoModel) {
    test::write_file(model_dir() / "htdemucs.safetensors", "");
    EXPECT_FALSE(demucs_model_files_present(model_dir()));
    const auto result = separate(speech_copy(work_dir() / "in.wav"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "Demucs model is not installed. Download it from Model Hub → Audio Cleanup.");
}

TEST_F(DemucsSeparation, TheRuntimeGetsItsArgumentsAndTheStemIsKept) {
    const fs::path wav = speech_copy(work_dir() / "source.wav");
    // The name has two dots to show that only the last extension is dropped: take.2.m4a becomes
    // take.2-enhanced.wav.
    const fs::path input = testing::ffmpeg_convert(wav, work_dir() / "take.2.m4a");
    const auto result = separate(input);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->model, "demucs");
    EXPECT_EQ(result->sample_rate, 44100u) << "the stem's rate, not the asked 8000";
    EXPECT_EQ(result->output_path, (work_dir() / "take.2-enhanced.wav").string());
    EXPECT_EQ(audio_toolkit::read_wav_file_samples(result->output_path)->sample_rate, 44100u);
    const auto args = recorded_arguments();
    ASSERT_EQ(args.size(), 10u) << test::read_file(home_.root() / "demucs-args.txt");
    EXPECT_EQ(args[0], input.string());
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // The script's "$9" is index 8 here, as args[0] is "$1". The folder's name is not known
    // beforehand, so it is read from the record and put into the expected list.
    const fs::path work = args[8];
    EXPECT_EQ(rest, (std::vector<std::string>{"-n", "htdemucs", "--model-dir", model_dir().string(),
                                              "--two-stems", "vocals", "-o", work.string(),
                                              "--float32"}));
    EXPECT_EQ(work.parent_path(), home_.runtime_dir());
    EXPECT_TRUE(work.filename().string().starts_with("wim-dax-demucs-"));
    EXPECT_FALSE(fs::exists(work));
    EXPECT_TRUE(leftovers().empty());
}

// The user's voice passes through the work folder and the stem's copy: both are this user's
// alone whatever the umask, and a name already there is not written through.
TEST_F(DemucsSeparation, TheWorkFolderAndTheStemAreThisUsersAlone) {
    const test::OpenUmask umask;
    const fs::path input = speech_copy(work_dir() / "voice.wav");
    const fs::path stem = home_.runtime_dir() / "stem.wav";
    const auto separated = separate_vocals_with_demucs(input.string(), stem);
    ASSERT_TRUE(separated) << separated.error();
    // The script noted the mode while it ran, because the folder is gone once the call returns.
    // The newline is from stat.
    EXPECT_EQ(test::read_file(home_.root() / "demucs-args.txt.mode"), "700\n");
    EXPECT_EQ(test::file_mode(stem), 0600u);
    // A plain PCM WAV header takes 44 bytes, so a larger file holds samples as well.
    EXPECT_GT(fs::file_size(stem), 44u);

    // The stem of the first call is still there, and the second must refuse it rather than
    // overwrite it. Error 17 is EEXIST on Linux.
    const auto again = separate_vocals_with_demucs(input.string(), stem);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), vocals_stem_save_error("File exists (os error 17)"));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(DemucsSeparation, RuntimeFailuresAreReported) {
    const fs::path input = speech_copy(work_dir() / "in.wav");
    // In "nothing" the script exits with 0 but writes no stem, so success of the process is not
    // enough. In "fail" it prints blank lines and an indented text, and the message carries that
    // text trimmed.
    const struct {
        const char* mode;
        std::string_view error;
    } cases[] = {{"nothing", "Demucs produced no vocals stem."},
                 {"fail", "Demucs separation failed: separation exploded"}};
    for (const auto& c : cases) {
        home_.set_env("DEMUCS_MODE", c.mode);
        const auto result = separate(input);
        ASSERT_FALSE(result) << c.mode;
        EXPECT_EQ(result.error(), c.error);
        EXPECT_TRUE(leftovers().empty()) << c.mode;
        EXPECT_FALSE(fs::exists(work_dir() / "in-enhanced.wav"));
    }
}

// A caller's checked input reaches the runtime as the descriptor the check opened (inherited),
// so a file renamed over the path meanwhile is not the one separated; names come from the path.
TEST_F(DemucsSeparation, ACheckedInputReachesTheRuntimeThroughItsDescriptor) {
    constexpr file_access::InputFileKind kAudioFile{
        .noun = "audio file", .extensions = kMediaExtensions, .max_bytes = std::uint64_t{1} << 30};
    const fs::path input = silence(work_dir() / "in.wav", 48000, 16000);  // one second
    const fs::path other = silence(work_dir() / "other.wav", 144000, 16000);
    auto source = file_access::check_input_file(input.string(), kAudioFile);
    ASSERT_TRUE(source) << source.error();
    // The rename changes only what the name leads to; the file opened by the check lives on
    // through its descriptor.
    fs::rename(other, input);

    const auto separated = run_audio_enhancement(*source, std::nullopt,
                                                 EnhanceAudioOptions{"demucs", 8000, std::nullopt});
    ASSERT_TRUE(separated) << separated.error();
    // The file renamed over it would give 144000 / 16000 = 3 seconds, far outside the 5 ms
    // allowed.
    EXPECT_NEAR(static_cast<double>(separated->duration_ms), 1000.0, 5.0)
        << "the second that was checked, not the three renamed over it";
    EXPECT_EQ(separated->output_path, (work_dir() / "in-enhanced.wav").string());
    // /proc/self is resolved by the process that opens it, so the descriptor must be inherited
    // under the same number. The script names its stem folder after that number: for
    // /proc/self/fd/7 the stem is at 7/vocals.wav in the work folder, and the job has to find it
    // there.
    EXPECT_TRUE(recorded_arguments().front().starts_with("/proc/self/fd/"));
}

}  // namespace
}  // namespace wim_dax::file_transcription
