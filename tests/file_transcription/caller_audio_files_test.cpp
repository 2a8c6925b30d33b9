// A caller's audio file and output path swapped for something else between their check and
// their use: the jobs read the file that was checked and write only what the check allows.
#include <functional>

#include "audio_files_fixture.h"
#include "audio_toolkit/wav_samples.h"
#include "file_transcription/audio_cleanup.h"
#include "file_transcription/media_fixture.h"
#include "file_transcription/media_paths.h"
#include "file_transcription/processed_output.h"
#include "platform/file_access/caller_files.h"

namespace wim_dax::file_transcription {
namespace {

namespace fs = std::filesystem;

using CallerAudioFiles = testing::AudioFilesHome;

// The shift is done in 64 bits and gives 1,073,741,824 bytes. The longest sound made here, 48000
// samples of 16 bits, is about 96 kB, so the size limit plays no part in these cases.
constexpr file_access::InputFileKind kAudioFile{
    .noun = "audio file", .extensions = kMediaExtensions, .max_bytes = std::uint64_t{1} << 30};

// What stands at `path` after the check: another file renamed over it, or a link to that file.
enum class Swap { RenamedOver, Linked };

// Either way the name at `path` leads to the other file afterwards, while a file opened through
// that name earlier stays readable. After a rename `other` is gone under its own name; after a
// link it must stay, because the link resolves to it.
void swap_in(const fs::path& path, const fs::path& other, Swap swap) {
    if (swap == Swap::RenamedOver) {
        fs::rename(other, path);
        return;
    }
    // A symlink cannot be created over an existing name, so the old file has to go first.
    fs::remove(path);
    fs::create_symlink(other, path);
}

TEST_F(CallerAudioFiles, TheCheckedInputIsReadEvenWhenThePathNowNamesAnotherFile) {
    const struct {
        const char* name;
        const char* extension;  // .wav goes to the WAV reader, the rest to ffmpeg
        Swap swap;
    } cases[] = {
        {"the WAV reader, another file renamed over it", ".wav", Swap::RenamedOver},
        {"the WAV reader, a link in its place", ".wav", Swap::Linked},
        {"ffmpeg, another file renamed over it", ".flac", Swap::RenamedOver},
        {"ffmpeg, a link in its place", ".flac", Swap::Linked},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The swap uses up or moves the files of its case, so each case works in a folder of its
        // own.
        const fs::path folder = work_dir() / std::to_string(++n);
        // Makes `count` silent samples at 16000 Hz and converts them unless the case wants a WAV.
        // The "-source" in the name keeps the conversion's input apart from its output.
        const auto made = [&](const char* stem, int count) {
            const fs::path wav =
                silence(folder / (std::string(stem) + "-source.wav"), count, 16000);
            return std::string_view(c.extension) == ".wav"
                       ? wav
                       : testing::ffmpeg_convert(wav, folder / (std::string(stem) + c.extension));
        };
        // One second against three: the length alone tells later which of the two files was read.
        const fs::path checked = made("checked", 16000);
        const fs::path other = made("other", 48000);
        // A failed load counts as 0 samples, which the ASSERT_GT below turns into a failure of the
        // setup.
        const auto count_at = [](const fs::path& path) {
            const auto read = load_audio_file_samples(path.string(), 16000);
            return read ? read->samples.size() : 0;
        };
        const std::size_t checked_count = count_at(checked);
        const std::size_t other_count = count_at(other);
        ASSERT_GT(checked_count, 0u);
        ASSERT_NE(checked_count, other_count);
        // `source` must be taken before the swap and kept until the load, since it stands for the
        // file as it was when checked.
        const auto source = file_access::check_input_file(checked.string(), kAudioFile);
        ASSERT_TRUE(source) << source.error();

        swap_in(checked, other, c.swap);

        const auto read = load_audio_file_samples(*source, 16000);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->samples.size(), checked_count) << "the file the check opened is read";
        // Without this, a swap that did nothing would let the expectation above pass.
        EXPECT_EQ(count_at(checked), other_count) << "the path itself names the other file now";
    }
}

TEST_F(CallerAudioFiles, AnOutputSwappedAfterItsCheckIsJudgedOnWhatIsReallyThere) {
    const fs::path input = silence(work_dir() / "in.wav", 16000, 16000);
    // The target of the link case. Its bytes are compared after the loop, so a write through the
    // link in any case would show.
    const fs::path kept = silence(work_dir() / "elsewhere" / "kept.wav", 800, 16000);
    const auto kept_bytes = test::read_file(kept);
    const struct {
        const char* name;
        std::function<void(const fs::path&)> swap;
        std::string refusal;  // empty: the clean-up is written
    } cases[] = {
        {"a text file renamed over it",
         [&](const fs::path& out) {
             test::write_file(work_dir() / "notes.txt", "my notes");
             fs::rename(work_dir() / "notes.txt", out);
         },
         " exists and is not a WAV file, so it is not replaced."},
        {"a link to another WAV in its place",
         [&](const fs::path& out) {
             fs::remove(out);
             fs::create_symlink(kept, out);
         },
         " is a link; give the file itself."},
        {"a link to nowhere in its place",
         [&](const fs::path& out) {
             fs::remove(out);
             fs::create_symlink(work_dir() / "made-through-the-link.wav", out);
         },
         " is a link; give the file itself."},
        {"removed", [](const fs::path& out) { fs::remove(out); }, ""},
        {"another WAV renamed over it",
         [&](const fs::path& out) {
             fs::rename(silence(work_dir() / "other.wav", 320, 16000), out);
         },
         ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out =
            silence(work_dir() / ("out-" + std::to_string(++n) + ".wav"), 160, 16000);
        // The check passes on a real WAV of 160 samples. The job below is then given just the path
        // text, so it has to judge the output again itself.
        ASSERT_TRUE(file_access::check_output_file(out.string(), file_access::kWavOutputFile));

        c.swap(out);
        // Reading a link would follow it, and one of them leads nowhere, so links get an empty
        // string that is not compared.
        const std::string swapped_in = fs::is_symlink(out) ? std::string() : test::read_file(out);

        const auto cleaned = run_audio_cleanup(input.string(), out.string(), OutputOwner::Caller);
        if (c.refusal.empty()) {
            ASSERT_TRUE(cleaned) << cleaned.error();
            const auto written = audio_toolkit::read_wav_file_samples(out);
            ASSERT_TRUE(written) << written.error();
            // The input has 16000 samples, while the files that stood at the output have 160 or
            // 320. More than 320 can therefore come only from the clean-up.
            EXPECT_GT(written->samples.size(), 320u) << "the clean-up, not a file swapped in";
            continue;
        }
        ASSERT_FALSE(cleaned);
        EXPECT_NE(cleaned.error().find(c.refusal), std::string::npos) << cleaned.error();
        EXPECT_NE(cleaned.error().find("'" + out.string() + "'"), std::string::npos);
        if (!fs::is_symlink(out)) {
            EXPECT_EQ(test::read_file(out), swapped_in) << "what was swapped in is untouched";
        }
    }
    EXPECT_EQ(test::read_file(kept), kept_bytes) << "nothing is written through a link";
    // Opening a dangling link for creation would make its target, so the target's absence shows
    // that the link was not followed.
    EXPECT_FALSE(fs::exists(work_dir() / "made-through-the-link.wav"));
}

}  // namespace
}  // namespace wim_dax::file_transcription
