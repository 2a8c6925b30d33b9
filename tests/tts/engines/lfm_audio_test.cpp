#include "tts/engines/lfm_audio.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "../packs/pack_fixture.h"
#include "engine_stand_ins.h"
#include "support/file_mode.h"
#include "support/log_capture.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "tts/engines/riff_size_repair.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;
using test::ArchiveEntry;

constexpr std::string_view kCancelled = "Story rendering was cancelled.";

// Bytes 4 to 7 hold the size, lowest byte first: 64 42 0F 00 in hex is 1,000,036. The top byte is
// widened to unsigned before the shift, as a value of 128 or more would not fit an int after it.
// The file must have at least eight bytes.
std::uint32_t riff_size(const fs::path& path) {
    const auto bytes = test::read_file(path);
    return static_cast<unsigned char>(bytes[4]) | (static_cast<unsigned char>(bytes[5]) << 8) |
           (static_cast<unsigned char>(bytes[6]) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[7])) << 24);
}

class LfmAudioRunner : public ::testing::Test {
protected:
    void SetUp() override {
        home_.set_env("TMPDIR", temp_.string());
        home_.set_env("STAND_IN_RECORD", record_.string());
        fs::create_directories(temp_);
    }

    fs::path store() const {
        return home_.data_dir() / "com.tavrolin.wimdax" / "models" / "tts" / "store" /
               "lfm-audio-gguf";
    }

    // The four model files and a runner zip holding the stand-in.
    void install_model(std::vector<ArchiveEntry> zip) {
        fs::create_directories(store());
        for (const auto* prefix : {"", "mmproj-", "vocoder-", "tokenizer-"}) {
            test::write_file(store() / (std::string(prefix) + "LFM2.5-Audio-1.5B-Q4_0.gguf"),
                             "GGUF placeholder");
        }
        test::write_archive(store() / std::string(kLfmRunnerZip), "zip", zip);
    }

    // The mode holds the file type as well as the permissions: 0100000 marks a regular file and
    // 0755 makes it executable.
    static ArchiveEntry runner_entry(std::string name, std::string_view behaviour = "") {
        return {.name = std::move(name),
                .data = test::stand_in_script("-o", behaviour),
                .mode = 0100755};
    }

    LfmAudioModel model() const {
        auto found = lfm_audio_model_files();
        EXPECT_TRUE(found) << "model not found";
        return found.value_or(LfmAudioModel{});
    }

    // Members are built in this order, and temp_ and record_ take their paths from home_, so it
    // has to come first.
    test::TempHome home_;
    fs::path temp_ = home_.runtime_dir();
    fs::path record_ = home_.root() / "record";
    std::atomic<bool> stop_{false};
};

TEST(LfmAudioRunnerSpeakers, IndexFollowsLettersAndDigits) {
    // "Female" contains the letters "male" and still gives 0. US female and male are 0 and 1, UK
    // female and male 2 and 3. A region alone gives its female voice, so "uk" is 2, and a missing
    // or empty id gives 0.
    const std::vector<std::pair<std::optional<std::string>, int>> cases = {
        {"en_GB_male", 1}, {"UK Female", 2}, {"british-male-1", 3}, {"Female", 0},
        {"uk", 2},         {"", 0},          {std::nullopt, 0},     {"US male", 1}};
    for (const auto& [id, index] : cases) {
        EXPECT_EQ(lfm_speaker_index(id), index) << id.value_or("<none>");
    }
}

TEST(LfmAudioRunnerRiff, RepairsOnlyRiffFilesLongerThanSevenBytes) {
    test::TempHome home;
    struct Case {
        std::string name;
        std::string head;
        std::size_t length;
        std::optional<std::uint32_t> size_after;  // none: the file is left as it was
    };
    // Lengths are passed to the strings because the NUL bytes would end them early. The expected
    // size is the file length less 8, for the tag and the size field itself: 1,000,044 gives
    // 1,000,036 and 12 gives 4.
    const std::vector<Case> cases = {
        {"riff size 0", std::string("RIFF\0\0\0\0WAVE", 12), 1'000'044, 1'000'036},
        {"riff already right", std::string("RIFF\x04\0\0\0WAVE", 12), 12, 4},
        {"rifx", std::string("RIFX\0\0\0\0WAVE", 12), 100, std::nullopt},
        {"seven bytes", std::string("RIFF\0\0\0", 7), 7, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto path = home.root() / "audio.wav";
        auto bytes = c.head;
        bytes.resize(c.length, '\x11');
        test::write_file(path, bytes);
        repair_wav_riff_size(path);
        const auto after = test::read_file(path);
        ASSERT_EQ(after.size(), c.length) << c.name;
        if (c.size_after) {
            EXPECT_EQ(riff_size(path), *c.size_after) << c.name;
            EXPECT_EQ(after.substr(8), bytes.substr(8)) << c.name;
        } else {
            EXPECT_EQ(after, bytes) << c.name;
        }
    }
    // A missing path must neither fail nor leave a new file behind.
    repair_wav_riff_size(home.root() / "missing.wav");
    EXPECT_FALSE(fs::exists(home.root() / "missing.wav"));
}

// The zip wraps its files in one top folder, which the unpacking drops. The modes checked below
// have two sources: the Unix mode 0755 of the program, and the DOS read-only bit of the README,
// which turns into 0444.
TEST_F(LfmAudioRunner, UnpacksWrappedRunnerAndRunsItWithSevenOptions) {
    // The stand-in writes a WAV whose RIFF size was never filled in.
    install_model({runner_entry("llama-liquid-audio-linux-x64/llama-liquid-audio-cli",
                                R"(printf 'RIFF\000\000\000\000WAVEdata' > "$out"
head -c 200 /dev/zero >> "$out")"),
                   {.name = "llama-liquid-audio-linux-x64/README.txt",
                    .data = "read only",
                    .dos_attributes = 0x01},
                   {.name = "llama-liquid-audio-linux-x64/lib/",
                    .kind = ArchiveEntry::Kind::Folder,
                    .mode = 040755}});
    const auto file = render_lfm_audio("-5 degrees outside", model(), "UK male", stop_);
    ASSERT_TRUE(file) << file.error();

    const auto runner = store() / "runner";
    EXPECT_FALSE(fs::exists(runner / "llama-liquid-audio-linux-x64"));
    EXPECT_EQ(test::file_mode(runner / "llama-liquid-audio-cli"), 0755u);
    EXPECT_EQ(test::file_mode(runner / "README.txt"), 0444u);
    EXPECT_TRUE(fs::is_directory(runner / "lib"));

    const auto call = test::read_stand_in_call(record_);
    ASSERT_TRUE(call);
    const auto gguf = [&](std::string prefix) {
        return (store() / (prefix + "LFM2.5-Audio-1.5B-Q4_0.gguf")).string();
    };
    // Seven options with a value each. The last pair is checked apart because only the beginning
    // of the output path is known beforehand.
    ASSERT_EQ(call->argv.size(), 14u);
    const std::vector<std::string> expected = {"-m",
                                               gguf(""),
                                               "--mmproj",
                                               gguf("mmproj-"),
                                               "-mv",
                                               gguf("vocoder-"),
                                               "--tts-speaker-file",
                                               gguf("tokenizer-"),
                                               "-sys",
                                               "Perform TTS. Use the UK male voice.",
                                               "-p",
                                               "-5 degrees outside"};
    EXPECT_EQ(std::vector(call->argv.begin(), call->argv.begin() + 12), expected);
    EXPECT_EQ(call->argv[12], "-o");
    EXPECT_TRUE(call->argv[13].starts_with((temp_ / "lfm-audio-gguf-").string()));
    EXPECT_FALSE(fs::exists(fs::path(call->argv[13]).parent_path())) << "working folder kept";

    // The result has to outlive the working folder, so it lies directly in temp_ under another
    // name.
    EXPECT_EQ(file->parent_path(), temp_);
    EXPECT_TRUE(file->filename().string().starts_with("wim-dax-lfm-audio-"));
    EXPECT_EQ(riff_size(*file), fs::file_size(*file) - 8);

    // The unpacked runner is reused: a changed zip is not read again.
    fs::remove(store() / std::string(kLfmRunnerZip));
    fs::remove(*file);
    const auto again = render_lfm_audio("again", model(), std::nullopt, stop_);
    ASSERT_TRUE(again) << again.error();
    // Argument 9 is the value of -sys; a render without a voice asks for the US female one.
    EXPECT_EQ(test::read_stand_in_call(record_)->argv[9], "Perform TTS. Use the US female voice.");
    fs::remove(*again);
}

TEST_F(LfmAudioRunner, TwoFirstRendersUnpackTheRunnerOnce) {
    install_model({runner_entry("llama-liquid-audio-cli")});
    const auto found = model();
    // Capturing starts before the threads, so the unpacking message cannot be missed. Two messages
    // would mean that each render unpacked the runner for itself.
    test::LogCapture log;
    auto first = std::async(std::launch::async,
                            [&] { return render_lfm_audio("one", found, std::nullopt, stop_); });
    auto second = std::async(std::launch::async,
                             [&] { return render_lfm_audio("two", found, std::nullopt, stop_); });
    const auto a = first.get();
    const auto b = second.get();
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(log.count(log::Level::Info, "Extracted LFM Audio runner to"), 1u);
    fs::remove(*a);
    fs::remove(*b);
}

TEST_F(LfmAudioRunner, RefusesUnsafeRunnerArchives) {
    struct Case {
        std::string name;
        std::vector<ArchiveEntry> entries;
        std::string text;  // empty: the zip is not written at all
    };
    const auto program = runner_entry("llama-liquid-audio-cli");
    // A symlink in a zip is an entry whose mode has the link type bits, 0120000, and whose data is
    // the target. The two path cases also hold the proper program, so it is the path that gets
    // them refused.
    const std::vector<Case> cases = {
        {"symlink",
         {{.name = "llama-liquid-audio-cli",
           .kind = ArchiveEntry::Kind::File,
           .data = "/bin/sh",
           .mode = 0120777}},
         "LFM Audio runner zip contains unsupported symlinks."},
        {"parent",
         {{.name = "../x", .data = "x"}, program},
         "LFM Audio runner zip contains unsafe path: ../x"},
        {"absolute",
         {{.name = "/x", .data = "x"}, program},
         "LFM Audio runner zip contains unsafe path: /x"},
        {"no program",
         {{.name = "tools/other", .data = "x"}, {.name = "notes", .data = "x"}},
         "LFM Audio CLI binary not found after extraction at " +
             (store() / "runner" / "llama-liquid-audio-cli").string()},
        {"missing zip", {}, ""},
    };
    for (const auto& c : cases) {
        // A runner unpacked for an earlier case would be reused and hide this one's archive.
        fs::remove_all(store());
        // An empty text stands for the missing zip: the model files are installed, so the lookup
        // succeeds, and only the zip is taken away.
        if (c.text.empty()) {
            install_model({program});
            fs::remove(store() / std::string(kLfmRunnerZip));
        } else {
            install_model(c.entries);
        }
        const auto file = render_lfm_audio("hello", model(), std::nullopt, stop_);
        ASSERT_FALSE(file) << c.name;
        EXPECT_EQ(file.error(), c.text.empty() ? "LFM Audio runner zip is missing at " +
                                                     (store() / std::string(kLfmRunnerZip)).string()
                                               : c.text)
            << c.name;
        EXPECT_FALSE(fs::exists(home_.root() / "x")) << c.name;
        // A machine may have its own /x, so only one of a single byte, the size of the entry's
        // data, counts as written by the unpacking.
        EXPECT_FALSE(fs::exists("/x") && fs::file_size("/x") == 1) << c.name;
        EXPECT_TRUE(test::entries_named(temp_, "lfm-audio-gguf-").empty()) << c.name;
    }
}

TEST_F(LfmAudioRunner, FailureTextsQuoteTheRunner) {
    const std::string long_tail(1000, 'z');
    struct Case {
        std::string name;
        std::string behaviour;
        std::string text;
    };
    // The quoted output is cut only when long: 2048 characters come back whole, while of 3000 just
    // the last 1000 remain behind an ellipsis, here the z's and none of the a's. In the third case
    // the shell kills itself, so the text names a signal instead of an exit status.
    const std::vector<Case> cases = {
        {"3000 characters",
         "head -c 2000 /dev/zero | tr '\\0' a >&2; head -c 1000 /dev/zero | tr '\\0' z >&2; exit 3",
         "LFM Audio TTS exited with exit status: 3: \u2026" + long_tail},
        {"2048 characters", "head -c 2048 /dev/zero | tr '\\0' b >&2; exit 1",
         "LFM Audio TTS exited with exit status: 1: " + std::string(2048, 'b')},
        {"killed", "kill -9 $$", "LFM Audio TTS exited with signal: 9 (SIGKILL): "},
        {"no output", "exit 0", "LFM Audio CLI completed but produced no output file."},
    };
    for (const auto& c : cases) {
        fs::remove_all(store());
        install_model({runner_entry("llama-liquid-audio-cli", c.behaviour)});
        const auto file = render_lfm_audio("hello", model(), std::nullopt, stop_);
        ASSERT_FALSE(file) << c.name;
        EXPECT_EQ(file.error(), c.text) << c.name;
        EXPECT_TRUE(test::entries_named(temp_, "lfm-audio-gguf-").empty()) << c.name;
    }
}

TEST_F(LfmAudioRunner, StopKillsTheRunnerAtOnce) {
    install_model({runner_entry("llama-liquid-audio-cli", test::kSleepingGrandchild)});
    const auto found = model();
    const auto outcomes = test::stop_several_times(
        [&] { return render_lfm_audio("hello", found, std::nullopt, stop_); },
        [&] { return test::read_grandchild(record_).has_value(); }, stop_,
        [&] {
            if (const auto call = test::read_stand_in_call(record_)) {
                EXPECT_TRUE(test::wait_until_ended(call->pid));
            }
            if (const auto grandchild = test::read_grandchild(record_)) {
                EXPECT_TRUE(test::wait_until_ended(*grandchild)) << "the runner's own program";
            }
            EXPECT_TRUE(test::entries_named(temp_, "lfm-audio-gguf-").empty());
            // The next run's start is recognised by the grandchild file, so an old one would set
            // the flag too early.
            fs::remove_all(record_);
        });
    test::expect_prompt_stops(outcomes);

    // With the flag set before the call, the render must answer the cancel text and leave nothing
    // in the temp folder.
    stop_ = true;
    const auto before = render_lfm_audio("hello", found, std::nullopt, stop_);
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error(), kCancelled);
    EXPECT_TRUE(fs::is_empty(temp_));
}

}  // namespace
}  // namespace wim_dax::tts
