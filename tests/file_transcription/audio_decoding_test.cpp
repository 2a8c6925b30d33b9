// Decoding media files with the ffmpeg program: the program's choice, the formats, the error
// texts, and paths that ffmpeg must not read as one of its protocols.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>

#include "audio_toolkit/wav_samples.h"
#include "file_transcription/ffmpeg_decoding.h"
#include "file_transcription/media_fixture.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace wim_dax::file_transcription {
namespace {

namespace fs = std::filesystem;
using testing::ffmpeg_convert;
using testing::speech_wav;

// Makes a small shell script that can take the place of ffmpeg. The stream is a temporary, so the
// file is complete and closed before the next statement gives it the execute permission it needs
// to be run.
void write_script(const fs::path& path, std::string_view body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
}

TEST(AudioDecoding, ResolvesTheBundledProgramFirst) {
    test::TempHome home;
    const fs::path dir = home.root() / "bin";
    fs::create_directories(dir);
    // With nothing bundled the bare name comes back, which leaves the search to PATH.
    EXPECT_EQ(resolve_ffmpeg_binary_in(dir), "ffmpeg");
    // Candidates are added from the weaker to the stronger name while the earlier ones stay in
    // place, so each step shows which name wins. They are empty and not executable: the choice
    // rests on the file being there.
    std::ofstream(dir / "wim-dax-ffmpeg") << "";
    EXPECT_EQ(resolve_ffmpeg_binary_in(dir), (dir / "wim-dax-ffmpeg").string());
    std::ofstream(dir / "wim-dax-ffmpeg-x86_64-unknown-linux-gnu") << "";
    EXPECT_EQ(resolve_ffmpeg_binary_in(dir),
              (dir / "wim-dax-ffmpeg-x86_64-unknown-linux-gnu").string());
    EXPECT_EQ(resolve_ffmpeg_binary(), "ffmpeg") << "nothing is bundled beside the test program";
}

TEST(AudioDecoding, EveryContainerGivesTheSpeechAt16k) {
    test::TempHome home;
    const auto wav = speech_wav();
    const auto reference = audio_toolkit::read_wav_file_samples(wav);
    ASSERT_TRUE(reference);
    // Lengths are compared in seconds, because the reference may have another sample rate than the
    // decoded audio.
    const double seconds = static_cast<double>(reference->samples.size()) / reference->sample_rate;
    const struct {
        const char* name;
        // Further ffmpeg arguments that choose the encoder; an empty list leaves the choice to
        // ffmpeg.
        std::vector<std::string> extra;
    } cases[] = {{"speech.mp3", {}},
                 {"speech.m4a", {"-c:a", "aac"}},
                 {"speech.webm", {"-c:a", "libopus"}},
                 {"speech.wav", {}}};
    for (const auto& c : cases) {
        const auto file = ffmpeg_convert(wav, home.root() / c.name, c.extra);
        const auto samples = decode_audio_with_ffmpeg("ffmpeg", file, 16000);
        ASSERT_TRUE(samples) << c.name << ": " << samples.error();
        const double decoded = static_cast<double>(samples->size()) / 16000.0;
        // Lossy formats may add padding at the start and end, so the length can't be expected to
        // match exactly.
        EXPECT_NEAR(decoded, seconds, 0.1) << c.name;
        // The length check alone would also pass for a decoder that returns only zeros.
        float peak = 0;
        for (const float s : *samples) {
            peak = std::max(peak, std::abs(s));
        }
        EXPECT_GT(peak, 0.05f) << c.name << " holds speech, not silence";
    }
    // A second rate shows that the argument is obeyed and 16000 isn't built in. The margin of 0.05
    // s is 400 samples here.
    const auto at_8k = decode_audio_with_ffmpeg("ffmpeg", wav, 8000);
    ASSERT_TRUE(at_8k);
    EXPECT_NEAR(static_cast<double>(at_8k->size()) / 8000.0, seconds, 0.05);
}

TEST(AudioDecoding, FailuresHaveTheirTexts) {
    test::TempHome home;
    const fs::path corrupt = home.root() / "corrupt.mp3";
    std::ofstream(corrupt) << "this is not audio at all";
    const fs::path odd_bytes = home.root() / "odd-ffmpeg";
    // Six bytes of output with a successful exit: 6 leaves a remainder of 2 when divided by the 4
    // bytes of a float sample.
    write_script(odd_bytes, "printf abcdef");
    const fs::path killed = home.root() / "killed-ffmpeg";
    // The shell kills itself, so the process ends by a signal and has no exit code. The error
    // shows this as None, where a normal failure has Some(1).
    write_script(killed, "kill -9 $$");

    struct Case {
        std::string program;
        fs::path input;
        std::string starts_with;
    };
    // The input exists in every case, so no case can end early with the error for a missing file.
    // Only the start of each message is fixed, since ffmpeg's own output may follow it.
    const Case cases[] = {
        {"/nonexistent/ffmpeg", corrupt,
         "Could not run ffmpeg (/nonexistent/ffmpeg): No such file or directory (os error 2). "
         "Install ffmpeg on your PATH or bundle the sidecar."},
        {"ffmpeg", corrupt, "ffmpeg exited with status Some(1): "},
        {odd_bytes.string(), corrupt, "ffmpeg output byte length 6 is not a multiple of 4 (f32le)"},
        {killed.string(), corrupt, "ffmpeg exited with status None: "},
    };
    for (const auto& c : cases) {
        const auto result = decode_audio_with_ffmpeg(c.program, c.input, 16000);
        ASSERT_FALSE(result) << c.program << " " << c.input;
        EXPECT_EQ(result.error().substr(0, c.starts_with.size()), c.starts_with) << result.error();
    }
    // The message must carry ffmpeg's own words, recognised here by the file name, and must not
    // end in the line break that ffmpeg prints.
    const auto corrupt_error = decode_audio_with_ffmpeg("ffmpeg", corrupt, 16000).error();
    EXPECT_NE(corrupt_error.find("corrupt.mp3"), std::string::npos) << corrupt_error;
    EXPECT_FALSE(std::isspace(static_cast<unsigned char>(corrupt_error.back())))
        << "the standard error is trimmed";
}

// What ffmpeg decodes is held to the WAV reader's rules: a length the file declares past the
// frame limit is refused before anything is decoded, and samples that are no numbers are too.
TEST(AudioDecoding, TheWavLimitsHoldForWhatFfmpegDecodes) {
    using namespace std::string_literals;
    test::TempHome home;
    const fs::path long_flac = home.root() / "long.flac";
    // 15001 s at 8000 Hz are 120008000 frames, just 8000 above the limit. FLAC packs silence
    // tightly, so the file stays small although its declared length is huge.
    const auto made = test::run_process({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi",
                                         "-i", "anullsrc=r=8000:cl=mono", "-t", "15001", "-c:a",
                                         "flac", long_flac.string()});
    ASSERT_EQ(made.exit_code, 0) << made.output;
    // The header literal below needs its s suffix: it contains zero bytes, and a string built from
    // a plain character pointer would end at the first of them.
    const fs::path odd = home.root() / "odd.wav";
    // 16 kHz mono 32-bit float, four samples.
    std::string wav =
        "RIFF\x34\0\0\0WAVEfmt \x10\0\0\0\x03\0\x01\0\x80\x3e\0\0\0\xfa\0\0\x04\0\x20\0data\x10\0\0\0"s;
    // The header is written for four samples, so this list must keep that length. Finite values
    // stand between the others, so a check of the first sample alone would miss the problem.
    for (const float sample : {0.25f, std::numeric_limits<float>::quiet_NaN(), 0.5f,
                               std::numeric_limits<float>::infinity()}) {
        wav.append(reinterpret_cast<const char*>(&sample), sizeof sample);
    }
    std::ofstream(odd, std::ios::binary) << wav;
    const struct {
        fs::path file;
        std::string refusal;
    } cases[] = {
        {long_flac, " declares 120008000 frames; the supported maximum is 120000000"},
        {odd, " holds samples that are not finite numbers"},
    };
    for (const auto& c : cases) {
        const auto result = decode_audio_with_ffmpeg("ffmpeg", c.file, 16000);
        ASSERT_FALSE(result) << c.file;
        // The whole message is compared, so the refusal must be the reader's own text with nothing
        // from ffmpeg added.
        EXPECT_EQ(result.error(), "Audio file '" + c.file.string() + "'" + c.refusal);
    }
}

TEST(AudioDecoding, AVideoWithoutSoundProducesNoAudioData) {
    test::TempHome home;
    const fs::path video = home.root() / "silent.mkv";
    testing::silent_video(video);
    const auto result = decode_audio_with_ffmpeg("ffmpeg", video, 16000);
    ASSERT_FALSE(result);
    // ffmpeg may either finish without output or stop with an error when there is no sound stream,
    // so both outcomes are accepted.
    EXPECT_TRUE(result.error() == "ffmpeg produced no audio data" ||
                result.error().starts_with("ffmpeg exited with status Some("))
        << result.error();
}

TEST(AudioDecoding, APathIsNeverReadAsAnFfmpegProtocol) {
    test::TempHome home;
    const auto wav = speech_wav();
    fs::copy_file(wav, home.root() / "a.wav");
    fs::copy_file(wav, home.root() / "b.wav");
    const fs::path previous = fs::current_path();
    // The names inside the concat text are relative, so they only resolve from this folder.
    // Without the change of folder the decoding would fail even if ffmpeg did read the text as a
    // protocol, and the test would prove nothing.
    fs::current_path(home.root());
    const auto result = decode_audio_with_ffmpeg("ffmpeg", "concat:a.wav|b.wav", 16000);
    // The working folder belongs to the whole process. It is restored before the assertions,
    // because a fatal one returns from the test at once.
    fs::current_path(previous);
    ASSERT_FALSE(result) << "decoded " << result->size() << " samples through concat";
    // The full text, colon and bar included, is treated as one file name, and no such file exists.
    EXPECT_EQ(result.error(), "Audio file not found: concat:a.wav|b.wav");
}

}  // namespace
}  // namespace wim_dax::file_transcription
