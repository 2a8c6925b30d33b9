/*
 * Pins down the exact text of the regression report, the timestamp format used in it and the way
 * the report reaches the disk. The first test fills a report struct by hand and compares the
 * serialized JSON character by character, so one literal fixes key order, number format and null
 * handling. The second checks the time formatter alone. The last writes real files under a
 * temporary home and forces three failures, counting the directory entries after two of them.
 */
#include "cli/regression/regression_report.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <limits>

#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::cli::regression {
namespace {

namespace fs = std::filesystem;

TEST(RegressionRunReport, ReportTextKeepsKeyOrderAndSinglePrecision) {
    // The numbers fit together: "a x c d" against "a b c" is one substitution and one insertion
    // over three words, so 2/3, and 1234 ms over 2.5 s gives a factor of about 0.4936. Members
    // left out here keep their defaults, which the expected text shows as 0, false, null or an
    // empty list.
    RegressionReport report{
        .generated_at = "2026-12-16T19:00:00.250+00:00",
        .manifest_path = "m.json",
        .settings_path = "/s/settings_store.json",
        .model_id = "mlx-qwen3-asr",
        .model_path = "/s/models/stt/MLX/\xFFq",
        .post_process_enabled = false,
        .post_process_provider_id = "custom",
        .post_process_model = "",
        .summary = {.total_entries = 2,
                    .processed_entries = 1,
                    .failed_entries = 1,
                    .unchanged_entries = 1,
                    .average_raw_wer = 2.0f / 3.0f,
                    .average_final_wer = 1.0f,
                    .stt_latency_ms_p50 = 1234,
                    .stt_latency_ms_p95 = 1234,
                    .stt_latency_ms_max = 1234,
                    .stt_rtf_p50 = 0.49359998f,
                    .stt_rtf_p95 = 0.49359998f},
        .entries = {{.id = "a",
                     .audio_path = "a.wav",
                     .duration_secs = 2.5f,
                     .expected_text = "a b c",
                     .raw_transcription = "a x c d",
                     .plain_text_fallback = "a x c d",
                     .dictionary_hits = {"X"},
                     .final_paste_text = "a x c d",
                     .raw_wer = 2.0f / 3.0f,
                     .final_wer = std::numeric_limits<float>::infinity(),
                     .post_process_route = "skip",
                     .stt_latency_ms = 1234,
                     .stt_real_time_factor = 0.49359998f},
                    {.id = "b",
                     .audio_path = "b.wav",
                     .duration_secs = 1.0f,
                     .expected_text = "b",
                     .error = "WAV file has no channels: b.wav"}},
    };
    // Values that JSON cannot hold are replaced, not refused: the stray byte 0xFF in the model
    // path becomes the replacement character, and the infinite final_wer becomes null, just like
    // an unset value. Floats get the fewest digits that give back the same single-precision value,
    // hence 0.6666667, while whole ones keep their ".0". The text ends at the brace without a
    // newline.
    EXPECT_EQ(report_json(report), R"({
  "generated_at": "2026-12-16T19:00:00.250+00:00",
  "manifest_path": "m.json",
  "settings_path": "/s/settings_store.json",
  "model_id": "mlx-qwen3-asr",
  "model_path": "/s/models/stt/MLX/�q",
  "post_process_enabled": false,
  "post_process_provider_id": "custom",
  "post_process_model": "",
  "summary": {
    "total_entries": 2,
    "processed_entries": 1,
    "failed_entries": 1,
    "raw_exact_matches": 0,
    "final_exact_matches": 0,
    "raw_normalized_matches": 0,
    "final_normalized_matches": 0,
    "improved_entries": 0,
    "worsened_entries": 0,
    "unchanged_entries": 1,
    "average_raw_wer": 0.6666667,
    "average_final_wer": 1.0,
    "stt_latency_ms_p50": 1234,
    "stt_latency_ms_p95": 1234,
    "stt_latency_ms_max": 1234,
    "stt_rtf_p50": 0.49359998,
    "stt_rtf_p95": 0.49359998
  },
  "entries": [
    {
      "id": "a",
      "audio_path": "a.wav",
      "duration_secs": 2.5,
      "expected_text": "a b c",
      "raw_transcription": "a x c d",
      "plain_text_fallback": "a x c d",
      "dictionary_hits": [
        "X"
      ],
      "post_processed_text": null,
      "final_paste_text": "a x c d",
      "raw_wer": 0.6666667,
      "final_wer": null,
      "raw_exact_match": false,
      "final_exact_match": false,
      "raw_normalized_match": false,
      "final_normalized_match": false,
      "post_process_route": "skip",
      "paste_gate_fallback_applied": false,
      "stt_latency_ms": 1234,
      "stt_real_time_factor": 0.49359998,
      "error": null
    },
    {
      "id": "b",
      "audio_path": "b.wav",
      "duration_secs": 1.0,
      "expected_text": "b",
      "raw_transcription": null,
      "plain_text_fallback": null,
      "dictionary_hits": [],
      "post_processed_text": null,
      "final_paste_text": null,
      "raw_wer": null,
      "final_wer": null,
      "raw_exact_match": false,
      "final_exact_match": false,
      "raw_normalized_match": false,
      "final_normalized_match": false,
      "post_process_route": null,
      "paste_gate_fallback_applied": false,
      "stt_latency_ms": null,
      "stt_real_time_factor": null,
      "error": "WAV file has no channels: b.wav"
    }
  ]
})");
}

TEST(RegressionRunReport, GeneratedAtShowsTheFewestExactFractionDigits) {
    using namespace std::chrono;
    const sys_seconds base = sys_days{year{2026} / 12 / 16} + hours{19} + minutes{5} + seconds{7};
    // The fraction is written in groups of three digits, with no more groups than the exact value
    // needs. 120000 ns is 120 microseconds, so two groups are needed and the last zero stays:
    // .000120. A zero fraction drops the point as well.
    const struct {
        nanoseconds fraction;
        const char* text;
    } cases[] = {
        {nanoseconds{0}, "2026-12-16T19:05:07+00:00"},
        {milliseconds{250}, "2026-12-16T19:05:07.250+00:00"},
        {microseconds{1}, "2026-12-16T19:05:07.000001+00:00"},
        {nanoseconds{123456789}, "2026-12-16T19:05:07.123456789+00:00"},
        {nanoseconds{120000}, "2026-12-16T19:05:07.000120+00:00"},
    };
    for (const auto& c : cases) {
        // Adding the fraction gives a time point in nanoseconds, which the cast turns into the
        // clock's own tick. The nine-digit row therefore needs a system clock that ticks in
        // nanoseconds.
        EXPECT_EQ(rfc3339_utc(time_point_cast<system_clock::duration>(base + c.fraction)), c.text);
    }
}

TEST(RegressionRunReport, ReportReplacesTheEarlierOneWhole) {
    test::TempHome home;
    const fs::path base = home.root() / "out";
    const fs::path path = base / "deep" / "er" / "report.json";
    // Neither "deep" nor "er" exists yet, so the first write has to create both folders.
    ASSERT_TRUE(write_regression_report(path, "first, and longer than the second"));
    ASSERT_TRUE(write_regression_report(path, "second"));
    EXPECT_EQ(test::read_file(path), "second");
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()),
              1)
        << "no temporary file is left";

    {
        // A write that the file system cuts short leaves the earlier report as it was.
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        // Just the soft limit is lowered, so it can be raised again without privileges. With
        // SIGXFSZ ignored, writing 100 bytes against a limit of 16 makes the write fail instead of
        // ending the process.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 16;
        setrlimit(RLIMIT_FSIZE, &small);
        const auto cut = write_regression_report(path, std::string(100, 'x'));
        // The limit and the signal handler belong to the whole process, so both are restored
        // before the checks below run.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, old_handler);
        EXPECT_EQ(cut.error(), "Failed to write regression report to '" + path.string() + "'");
        EXPECT_EQ(test::read_file(path), "second");
        EXPECT_EQ(
            std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
    }

    // The target is an existing folder, which a file cannot replace. The message is the same as
    // for a write that is cut short.
    fs::create_directories(base / "taken");
    EXPECT_EQ(write_regression_report(base / "taken", "x").error(),
              "Failed to write regression report to '" + (base / "taken").string() + "'");
    EXPECT_EQ(std::distance(fs::directory_iterator(base), fs::directory_iterator()), 2)
        << "deep and taken: no temporary file beside the folder";

    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // next call needs it as a folder. It is created after the count above, which would otherwise
    // be 3.
    std::ofstream(base / "file") << "x";
    EXPECT_EQ(write_regression_report(base / "file" / "r.json", "x").error(),
              "Failed to create regression report directory '" + (base / "file").string() + "'");
}

}  // namespace
}  // namespace wim_dax::cli::regression
