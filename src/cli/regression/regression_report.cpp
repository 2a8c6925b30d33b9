/*
 * Renders a regression report as indented JSON and stores it on disk. A small writer appends to
 * one string and keeps a stack of open brackets, from which it derives commas, line breaks and
 * indentation. The summary and entry routines write through that same writer, so each begin needs
 * its matching end before the next sibling starts. Rendering and storing are separate steps:
 * report_json only returns text, and write_regression_report puts any text in place through a
 * temporary file.
 */
#include "cli/regression/regression_report.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <system_error>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "platform/json/shortest_float.h"
#include "platform/random/random.h"
#include "platform/text/utf8.h"

namespace wim_dax::cli::regression {
namespace {

namespace fs = std::filesystem;

// Writes one JSON value at a time, each object member or array element on a line of its own.
class PrettyWriter {
public:
    // Moves the text out, so it belongs after the last bracket is closed; the writer is not meant
    // for further use.
    std::string take() { return std::move(out_); }

    void begin(char bracket) {
        out_ += bracket;
        firsts_.push_back(true);
    }
    // The level is popped before the line break, so the closing bracket lines up with the line
    // that opened it. With nothing written inside, the break is skipped and the pair stays
    // together as "[]".
    void end(char bracket) {
        const bool empty = firsts_.back();
        firsts_.pop_back();
        if (!empty) {
            newline();
        }
        out_ += bracket;
    }
    // Starts an array element.
    void element() {
        // Needs an open bracket, since `back` on an empty stack is undefined. The first element
        // only clears the flag; later ones put a comma before their line break.
        if (!firsts_.back()) {
            out_ += ',';
        }
        firsts_.back() = false;
        newline();
    }
    // A key counts as an element, so it brings its own comma and line. Exactly one value must
    // follow it.
    void key(std::string_view name) {
        element();
        out_ += nlohmann::json(name).dump();
        out_ += ": ";
    }
    template <typename T>
    void member(std::string_view name, const T& v) {
        key(name);
        value(v);
    }

    // nlohmann's dump throws on invalid UTF-8 by default, so the text is made valid first. A
    // transcript with broken bytes then still gets into the report.
    void value(const std::string& v) { out_ += nlohmann::json(text::utf8_lossy(v)).dump(); }
    // A string literal passed to `member` would land here, because a pointer converts to bool
    // before it converts to std::string. Pass a std::string for text.
    void value(bool v) { out_ += v ? "true" : "false"; }
    void value(std::uint64_t v) { out_ += std::to_string(v); }
    // JSON has no form for NaN or infinity, so these become null.
    void value(float v) { out_ += std::isfinite(v) ? json::format_shortest(v) : "null"; }
    // A present value goes back through the overloads, so an optional float that holds NaN is also
    // written as null.
    template <typename T>
    void value(const std::optional<T>& v) {
        if (v) {
            value(*v);
        } else {
            out_ += "null";
        }
    }
    void value(const std::vector<std::string>& items) {
        begin('[');
        for (const auto& item : items) {
            element();
            value(item);
        }
        end(']');
    }

private:
    void newline() {
        out_ += '\n';
        // Two spaces per open bracket: a summary field sits inside two of them and is indented by
        // four.
        out_.append(2 * firsts_.size(), ' ');
    }

    std::string out_;
    std::vector<bool> firsts_;  // per open bracket: nothing written inside yet
};

void write_summary(PrettyWriter& w, const RegressionSummary& s) {
    w.begin('{');
    w.member("total_entries", s.total_entries);
    w.member("processed_entries", s.processed_entries);
    w.member("failed_entries", s.failed_entries);
    w.member("raw_exact_matches", s.raw_exact_matches);
    w.member("final_exact_matches", s.final_exact_matches);
    w.member("raw_normalized_matches", s.raw_normalized_matches);
    w.member("final_normalized_matches", s.final_normalized_matches);
    w.member("improved_entries", s.improved_entries);
    w.member("worsened_entries", s.worsened_entries);
    w.member("unchanged_entries", s.unchanged_entries);
    w.member("average_raw_wer", s.average_raw_wer);
    w.member("average_final_wer", s.average_final_wer);
    w.member("stt_latency_ms_p50", s.stt_latency_ms_p50);
    w.member("stt_latency_ms_p95", s.stt_latency_ms_p95);
    w.member("stt_latency_ms_max", s.stt_latency_ms_max);
    w.member("stt_rtf_p50", s.stt_rtf_p50);
    w.member("stt_rtf_p95", s.stt_rtf_p95);
    w.end('}');
}

// Writes just the object; the caller starts the array element first, which supplies the comma and
// the line break.
void write_entry(PrettyWriter& w, const RegressionEntryResult& e) {
    w.begin('{');
    w.member("id", e.id);
    w.member("audio_path", e.audio_path);
    w.member("duration_secs", e.duration_secs);
    w.member("expected_text", e.expected_text);
    w.member("raw_transcription", e.raw_transcription);
    w.member("plain_text_fallback", e.plain_text_fallback);
    w.member("dictionary_hits", e.dictionary_hits);
    w.member("post_processed_text", e.post_processed_text);
    w.member("final_paste_text", e.final_paste_text);
    w.member("raw_wer", e.raw_wer);
    w.member("final_wer", e.final_wer);
    w.member("raw_exact_match", e.raw_exact_match);
    w.member("final_exact_match", e.final_exact_match);
    w.member("raw_normalized_match", e.raw_normalized_match);
    w.member("final_normalized_match", e.final_normalized_match);
    w.member("post_process_route", e.post_process_route);
    w.member("paste_gate_fallback_applied", e.paste_gate_fallback_applied);
    w.member("stt_latency_ms", e.stt_latency_ms);
    w.member("stt_real_time_factor", e.stt_real_time_factor);
    w.member("error", e.error);
    w.end('}');
}

}  // namespace

std::string rfc3339_utc(std::chrono::system_clock::time_point time) {
    // Rounds down rather than toward zero, so the remainder is never negative: a quarter second
    // before the epoch becomes second -1 plus 750,000,000 ns.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(time - seconds).count();
    const std::time_t whole = std::chrono::system_clock::to_time_t(seconds);
    std::tm utc{};
    gmtime_r(&whole, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    std::string fraction;
    if (nanos != 0) {
        fraction = fmt::format(".{:09}", nanos);
        // Drops zeros in groups of three: 120,000,000 ns starts as ".120000000" and ends as
        // ".120". The length test keeps the point and at least three digits.
        while (fraction.size() > 4 && fraction.ends_with("000")) {
            fraction.resize(fraction.size() - 3);
        }
    }
    return fmt::format("{}{}+00:00", stamp, fraction);
}

std::string report_json(const RegressionReport& report) {
    PrettyWriter w;
    w.begin('{');
    w.member("generated_at", report.generated_at);
    w.member("manifest_path", report.manifest_path);
    w.member("settings_path", report.settings_path);
    w.member("model_id", report.model_id);
    w.member("model_path", report.model_path);
    w.member("post_process_enabled", report.post_process_enabled);
    w.member("post_process_provider_id", report.post_process_provider_id);
    w.member("post_process_model", report.post_process_model);
    // Nested objects and arrays of objects have no `value` overload, so the key is written alone
    // and the brackets follow by hand.
    w.key("summary");
    write_summary(w, report.summary);
    w.key("entries");
    w.begin('[');
    for (const auto& entry : report.entries) {
        w.element();
        write_entry(w, entry);
    }
    w.end(']');
    w.end('}');
    return w.take();
}

std::expected<void, std::string> write_regression_report(const fs::path& path,
                                                         const std::string& text) {
    const fs::path folder = path.parent_path();
    std::error_code ec;
    // create_directories also returns false when the folder already exists, so the error code
    // decides instead. A bare file name has no parent folder and skips this step.
    if (!folder.empty() && (fs::create_directories(folder, ec), ec)) {
        return std::unexpected(
            fmt::format("Failed to create regression report directory '{}'", folder.string()));
    }
    const auto failed = [&] {
        return std::unexpected(
            fmt::format("Failed to write regression report to '{}'", path.string()));
    };
    // The temporary name extends the target's own, which keeps both in one folder and lets the
    // rename replace the file in a single step. The random part keeps two runs from writing to the
    // same temporary file.
    fs::path temporary = path;
    temporary += fmt::format(".{}.tmp", random::random_hex(8));
    {
        // The inner block closes the stream before the rename. Flushing inside it brings a late
        // write error, such as a full disk, to light while the earlier report is still untouched.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!(out << text) || !out.flush()) {
            fs::remove(temporary, ec);
            return failed();
        }
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return failed();
    }
    return {};
}

}  // namespace wim_dax::cli::regression
