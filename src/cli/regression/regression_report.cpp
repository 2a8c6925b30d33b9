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
    std::string take() { return std::move(out_); }

    void begin(char bracket) {
        out_ += bracket;
        firsts_.push_back(true);
    }
    void end(char bracket) {
        const bool empty = firsts_.back();
        firsts_.pop_back();
        if (!empty) {
            newline();
        }
        out_ += bracket;
    }
    void key(std::string_view name) {
        element();
        out_ += nlohmann::json(name).dump();
        out_ += ": ";
    }
    // Starts an array element.
    void element() {
        if (!firsts_.back()) {
            out_ += ',';
        }
        firsts_.back() = false;
        newline();
    }
    void text(std::string_view value) { out_ += nlohmann::json(text::utf8_lossy(value)).dump(); }
    void raw(std::string_view value) { out_ += value; }
    void boolean(bool value) { out_ += value ? "true" : "false"; }
    void number(std::uint64_t value) { out_ += std::to_string(value); }
    void number(float value) {
        out_ += std::isfinite(value) ? json::format_shortest(value) : std::string("null");
    }
    template <typename T>
    void optional(const std::optional<T>& value) {
        if (!value) {
            out_ += "null";
            return;
        }
        if constexpr (std::is_same_v<T, std::string>) {
            text(*value);
        } else {
            number(*value);
        }
    }

private:
    void newline() {
        out_ += '\n';
        out_.append(2 * firsts_.size(), ' ');
    }

    std::string out_;
    std::vector<bool> firsts_;  // per open bracket: nothing written inside yet
};

void write_summary(PrettyWriter& w, const RegressionSummary& s) {
    w.begin('{');
    const std::pair<std::string_view, std::uint64_t> counts[] = {
        {"total_entries", s.total_entries},
        {"processed_entries", s.processed_entries},
        {"failed_entries", s.failed_entries},
        {"raw_exact_matches", s.raw_exact_matches},
        {"final_exact_matches", s.final_exact_matches},
        {"raw_normalized_matches", s.raw_normalized_matches},
        {"final_normalized_matches", s.final_normalized_matches},
        {"improved_entries", s.improved_entries},
        {"worsened_entries", s.worsened_entries},
        {"unchanged_entries", s.unchanged_entries},
    };
    for (const auto& [name, value] : counts) {
        w.key(name);
        w.number(value);
    }
    w.key("average_raw_wer");
    w.number(s.average_raw_wer);
    w.key("average_final_wer");
    w.number(s.average_final_wer);
    w.key("stt_latency_ms_p50");
    w.number(s.stt_latency_ms_p50);
    w.key("stt_latency_ms_p95");
    w.number(s.stt_latency_ms_p95);
    w.key("stt_latency_ms_max");
    w.number(s.stt_latency_ms_max);
    w.key("stt_rtf_p50");
    w.number(s.stt_rtf_p50);
    w.key("stt_rtf_p95");
    w.number(s.stt_rtf_p95);
    w.end('}');
}

void write_entry(PrettyWriter& w, const RegressionEntryResult& e) {
    w.begin('{');
    w.key("id");
    w.text(e.id);
    w.key("audio_path");
    w.text(e.audio_path);
    w.key("duration_secs");
    w.number(e.duration_secs);
    w.key("expected_text");
    w.text(e.expected_text);
    w.key("raw_transcription");
    w.optional(e.raw_transcription);
    w.key("plain_text_fallback");
    w.optional(e.plain_text_fallback);
    w.key("dictionary_hits");
    w.begin('[');
    for (const auto& hit : e.dictionary_hits) {
        w.element();
        w.text(hit);
    }
    w.end(']');
    w.key("post_processed_text");
    w.optional(e.post_processed_text);
    w.key("final_paste_text");
    w.optional(e.final_paste_text);
    w.key("raw_wer");
    w.optional(e.raw_wer);
    w.key("final_wer");
    w.optional(e.final_wer);
    const std::pair<std::string_view, bool> matches[] = {
        {"raw_exact_match", e.raw_exact_match},
        {"final_exact_match", e.final_exact_match},
        {"raw_normalized_match", e.raw_normalized_match},
        {"final_normalized_match", e.final_normalized_match},
    };
    for (const auto& [name, value] : matches) {
        w.key(name);
        w.boolean(value);
    }
    w.key("post_process_route");
    w.optional(e.post_process_route);
    w.key("paste_gate_fallback_applied");
    w.boolean(e.paste_gate_fallback_applied);
    w.key("stt_latency_ms");
    w.optional(e.stt_latency_ms);
    w.key("stt_real_time_factor");
    w.optional(e.stt_real_time_factor);
    w.key("error");
    w.optional(e.error);
    w.end('}');
}

}  // namespace

std::string rfc3339_utc(std::chrono::system_clock::time_point time) {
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
        while (fraction.size() > 4 && fraction.ends_with("000")) {
            fraction.resize(fraction.size() - 3);
        }
    }
    return fmt::format("{}{}+00:00", stamp, fraction);
}

std::string report_json(const RegressionReport& report) {
    PrettyWriter w;
    w.begin('{');
    const std::pair<std::string_view, const std::string*> texts[] = {
        {"generated_at", &report.generated_at},   {"manifest_path", &report.manifest_path},
        {"settings_path", &report.settings_path}, {"model_id", &report.model_id},
        {"model_path", &report.model_path},
    };
    for (const auto& [name, value] : texts) {
        w.key(name);
        w.text(*value);
    }
    w.key("post_process_enabled");
    w.boolean(report.post_process_enabled);
    w.key("post_process_provider_id");
    w.text(report.post_process_provider_id);
    w.key("post_process_model");
    w.text(report.post_process_model);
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
    if (!folder.empty() && (fs::create_directories(folder, ec), ec)) {
        return std::unexpected(
            fmt::format("Failed to create regression report directory '{}'", folder.string()));
    }
    const auto failed = [&] {
        return std::unexpected(
            fmt::format("Failed to write regression report to '{}'", path.string()));
    };
    fs::path temporary = path;
    temporary += fmt::format(".{}.tmp", random::random_hex(8));
    {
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
