/*
 * Asks the server to pull a model and follows the reply, a stream of JSON lines, turning them into
 * progress events. Bytes arrive in chunks of any size; PullStream keeps the unfinished line
 * between feed calls, and finish handles what remains at the end. The pull is done when a line
 * says "success"; an error line, a transport failure, a cancellation or an end without success
 * gives an error text. The cancel flag is looked at between chunks and between lines.
 */
#include "llm/ollama/ollama_pull.h"

#include <cmath>
#include <limits>
#include <optional>

#include <fmt/core.h>

#include "platform/json/json_text.h"
#include "platform/log/log.h"
#include "platform/text/utf8.h"

namespace wim_dax::llm::ollama {
namespace {

constexpr std::string_view kEndedEarly =
    "Ollama pull failed: the download ended before Ollama reported success.";

struct PullLine {
    std::string status;
    std::uint64_t total = 0;
    std::uint64_t completed = 0;
    std::optional<std::string> error;
};

// Missing, negative, fractional or textual counts read as 0, so an odd line costs a figure, not
// the pull.
std::uint64_t count_of(const nlohmann::json& line, std::string_view key) {
    const auto value = line.find(key);
    if (value == line.end() || !value->is_number_unsigned()) {
        return 0;
    }
    return value->get<std::uint64_t>();
}

// None for a blank line or one that is not JSON.
std::optional<PullLine> read_line(std::string_view text) {
    if (text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos) {
        return std::nullopt;
    }
    const auto parsed = json::parse_json_text(text);
    if (!parsed) {
        return std::nullopt;
    }
    PullLine line;
    // Valid JSON that is not an object, such as 42, gives a line with empty fields rather than
    // none, so handle still emits an event for it.
    if (!parsed->is_object()) {
        return line;
    }
    if (const auto status = parsed->find("status");
        status != parsed->end() && status->is_string()) {
        line.status = status->get<std::string>();
    }
    line.total = count_of(*parsed, "total");
    line.completed = count_of(*parsed, "completed");
    if (const auto error = parsed->find("error"); error != parsed->end()) {
        // The key alone decides, even with a null value; {"error":{"code":5}} becomes the text
        // {"code":5}.
        line.error = error->is_string() ? error->get<std::string>() : error->dump();
    }
    return line;
}

void emit(platform::EventSink& events, std::string_view name, const nlohmann::json& payload) {
    [[maybe_unused]] auto sent = events.emit(name, payload);
}

// Joins chunks into lines and acts on them. An outcome has three states: none means go on, a value
// means success, an error ends the pull. After either of the last two the stream must not be fed
// again, as handled lines are still in pending_.
class PullStream {
public:
    PullStream(platform::EventSink& events, std::string_view model,
               const models::CancelFlag& cancel)
        : events_(events), model_(model), cancel_(cancel) {}

    // Success once "success" was seen; none while the pull goes on.
    std::optional<std::expected<void, std::string>> feed(std::string_view chunk) {
        pending_ += text::utf8_lossy(chunk);
        std::size_t start = 0;
        // If pending_ holds {"status":"a"}, a line feed and {"st, the first line is handled and
        // {"st waits for the next chunk. The views point into pending_, so the erase has to come
        // after the loop.
        for (auto end = pending_.find('\n'); end != std::string::npos;
             end = pending_.find('\n', start)) {
            auto outcome = handle(std::string_view(pending_).substr(start, end - start));
            start = end + 1;
            if (outcome) {
                return outcome;
            }
        }
        pending_.erase(0, start);
        return std::nullopt;
    }

    // The last line may lack its line feed.
    std::optional<std::expected<void, std::string>> finish() {
        const std::string rest = std::exchange(pending_, {});
        return handle(rest);
    }

private:
    std::optional<std::expected<void, std::string>> handle(std::string_view text) {
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        const auto line = read_line(text);
        if (!line) {
            return std::nullopt;
        }
        // Tested before the event is sent, so a line with an error reports no progress.
        if (line->error) {
            return std::unexpected(fmt::format("Ollama pull failed: {}", *line->error));
        }
        log::debug(kOllamaLogTarget, "Ollama pull {}: {} ({}/{})", model_, line->status,
                   line->completed, line->total);
        emit(events_, "ollama-pull-progress",
             {{"completed", line->completed},
              {"model", model_},
              {"percent", pull_percent(line->completed, line->total)},
              {"status", line->status},
              {"total", line->total}});
        // Success is tested before the cancel flag: a pull that finishes just as it is cancelled
        // counts as success.
        if (line->status == "success") {
            emit(events_, "ollama-pull-complete", model_);
            log::info(kOllamaLogTarget, "Ollama model {} pulled successfully.", model_);
            return std::expected<void, std::string>{};
        }
        // One chunk can hold many lines, so waiting for the next chunk would delay a cancel.
        if (auto cancelled = check_ollama_pull_cancelled(cancel_, events_, model_); !cancelled) {
            return cancelled;
        }
        return std::nullopt;
    }

    // The sink and the flag are borrowed and must outlive the stream; the model name is copied.
    platform::EventSink& events_;
    std::string model_;
    const models::CancelFlag& cancel_;
    std::string pending_;
};

}  // namespace

std::uint32_t pull_percent(std::uint64_t completed, std::uint64_t total) {
    if (total == 0) {
        return 0;
    }
    // The fraction is cut off: 999 of 1000 gives 99. A count beyond the total is passed on, so 3
    // of 2 gives 150.
    const double percent = static_cast<double>(completed) / static_cast<double>(total) * 100.0;
    constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
    // Converting a double outside the integer's range is undefined, hence the cap before the cast.
    return percent >= kMax ? std::numeric_limits<std::uint32_t>::max()
                           : static_cast<std::uint32_t>(percent);
}

std::expected<void, std::string> check_ollama_pull_cancelled(const models::CancelFlag& cancel,
                                                             platform::EventSink& events,
                                                             std::string_view model) {
    if (!models::is_cancelled(cancel)) {
        return {};
    }
    // Sent whenever the flag is found set. Callers return at once on the error, so one pull sends
    // it once.
    emit(events, "ollama-pull-progress",
         {{"model", model}, {"percent", 0}, {"status", "cancelled"}});
    return std::unexpected(std::string(models::kDownloadCancelled));
}

std::expected<void, std::string> pull_ollama_model_with_progress(platform::EventSink& events,
                                                                 std::string_view model,
                                                                 const models::CancelFlag& cancel,
                                                                 const OllamaLimits& limits) {
    log::info(kOllamaLogTarget, "Pulling Ollama model: {}", model);
    // A pull cancelled beforehand sends no request.
    if (auto cancelled = check_ollama_pull_cancelled(cancel, events, model); !cancelled) {
        return cancelled;
    }
    emit(events, "ollama-pull-progress",
         {{"model", model}, {"percent", 0}, {"status", "starting"}});
    const auto client = ollama_long_client(limits);
    auto response = client.send({.method = "POST",
                                 .url = ollama_base_url() + "/api/pull",
                                 .headers = {{"Content-Type", "application/json"}},
                                 .body = nlohmann::json{{"name", model}, {"stream", true}}.dump(),
                                 .cancel = cancel});
    if (!response) {
        // The flag also went into the request, so a cancel may come back as a failed send; it is
        // then reported as cancelled, not as a connection failure.
        if (auto cancelled = check_ollama_pull_cancelled(cancel, events, model); !cancelled) {
            return cancelled;
        }
        return std::unexpected(
            fmt::format("Failed to connect to Ollama: {}", response.error().message));
    }
    if (response->status() < 200 || response->status() > 299) {
        const auto body = response->read_all();
        return std::unexpected(fmt::format("Ollama pull failed: {}", body ? *body : std::string()));
    }
    PullStream stream(events, model, cancel);
    while (true) {
        if (auto cancelled = check_ollama_pull_cancelled(cancel, events, model); !cancelled) {
            return cancelled;
        }
        // Three results are possible: an error, an empty optional at the end of the body, or
        // bytes.
        auto chunk = response->next_chunk();
        if (!chunk) {
            if (auto cancelled = check_ollama_pull_cancelled(cancel, events, model); !cancelled) {
                return cancelled;
            }
            return std::unexpected(fmt::format("Stream error: {}", chunk.error().message));
        }
        if (!*chunk) {
            break;
        }
        if (auto outcome = stream.feed(**chunk)) {
            return *outcome;
        }
    }
    if (auto outcome = stream.finish()) {
        return *outcome;
    }
    if (auto cancelled = check_ollama_pull_cancelled(cancel, events, model); !cancelled) {
        return cancelled;
    }
    // The body ended without a "success" line, so the model may be incomplete although the HTTP
    // status was good.
    return std::unexpected(std::string(kEndedEarly));
}

}  // namespace wim_dax::llm::ollama
