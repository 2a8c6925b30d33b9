#pragma once

// Texts shown to the user before they are pasted, each waiting for one answer: accepted
// (possibly edited) or rejected.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/bridge/event_sink.h"

namespace wim_dax::post_processing {

struct PreviewDecision {
    bool accepted = false;
    std::optional<std::string> final_text;
};

namespace detail {
struct DecisionSlot {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<PreviewDecision> decision;
    bool sender_alive = true;
    bool receiver_alive = true;
};
}  // namespace detail

// The waiting side of one preview. Dropping it makes a later resolve fail as no longer active.
class PreviewReceiver {
public:
    enum class Outcome { Decided, TimedOut, Closed };
    struct Result {
        Outcome outcome = Outcome::Closed;
        PreviewDecision decision;
    };

    explicit PreviewReceiver(std::shared_ptr<detail::DecisionSlot> slot) : slot_(std::move(slot)) {}
    PreviewReceiver(PreviewReceiver&&) noexcept = default;
    PreviewReceiver& operator=(PreviewReceiver&&) noexcept = default;
    ~PreviewReceiver();

    Result wait_for(std::chrono::milliseconds limit);

private:
    std::shared_ptr<detail::DecisionSlot> slot_;
};

class PreviewManager {
public:
    struct Registration {
        std::string request_id;  // "preview-0", "preview-1", ...
        PreviewReceiver receiver;
    };

    Registration register_preview();
    void discard_preview(const std::string& request_id);
    std::expected<void, std::string> resolve_preview(const std::string& request_id, bool accepted,
                                                     std::optional<std::string> final_text);

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<detail::DecisionSlot>> pending_;
    std::atomic<std::uint64_t> counter_{0};
};

struct PreviewPayload {
    std::string request_id;
    std::string source_text;
    std::string preview_text;
    std::optional<std::string> translated_text;
    std::optional<std::string> destination_label;
    std::optional<std::string> origin;
};

nlohmann::ordered_json preview_payload_json(const PreviewPayload& payload);

std::expected<void, std::string> emit_preview_request(platform::EventSink& events,
                                                      const PreviewPayload& payload);

inline constexpr std::chrono::milliseconds kPreviewTimeLimit = std::chrono::minutes(5);

// Shows the preview and waits for the answer: the text to deliver, or none when the user
// rejected it, the time limit passed or the preview was discarded. A failed emit delivers the
// preview text as if accepted unchanged.
std::optional<std::string> run_preview_round_trip(
    PreviewManager& manager, platform::EventSink& events, PreviewPayload payload,
    const std::function<void()>& show_main_window,
    std::chrono::milliseconds limit = kPreviewTimeLimit);

}  // namespace wim_dax::post_processing
