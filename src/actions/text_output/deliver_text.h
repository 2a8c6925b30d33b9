#pragma once

// Puts text into the front application by the user's paste method.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "actions/dictation/dictation_layers.h"
#include "platform/clipboard/clipboard.h"
#include "platform/input_synthesis/input_synthesis.h"
#include "settings/settings_types.h"

namespace wim_dax::actions::text_output {

// What delivery reaches of the application; shared, since the clipboard restore outlives the
// call on a thread of its own.
struct TextOutputServices {
    std::shared_ptr<clipboard::Clipboard> clipboard;
    std::shared_ptr<input_synthesis::InputSynthesisState> input;
    std::shared_ptr<dictation::FrontApplication> front_app;
    // The fixed waits of a delivery; tests record them instead.
    std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds wait) {
        std::this_thread::sleep_for(wait);
    };
};

// How a delivery ended: in the application in front; only on the clipboard, where the desktop
// lets no keys reach other applications (Wayland without the portal's remote desktop); or
// nowhere, where the clipboard is this program's own as well (a compositor without Xwayland,
// data control or a portal).
enum class Delivery { Delivered, CopiedOnly, Undelivered };

// What the user is told of a text left on the clipboard.
inline constexpr std::string_view kCopiedOnlyText = "Copied; press Ctrl+V to paste";
// What the user is told of a text that reached no other application.
inline constexpr std::string_view kUndeliveredText =
    "The text could not be delivered: this desktop lets Wim Dax neither type nor share the "
    "clipboard with other applications. Copy it from the history.";

// The note a delivery leaves in the history and the overlay; none for a delivered text.
std::optional<std::string_view> delivery_note(Delivery delivery);

struct DeliveryOutcome {
    Delivery delivery = Delivery::Delivered;
    // How a delivered text went in where the application in front took it another way than the
    // user's paste method (a terminal), for the history.
    std::optional<std::string> route_note;
};

// The variant name of a paste method in log lines ("CtrlV", "Direct", ...).
std::string_view paste_method_log_name(settings::PasteMethod method);

// The text as it is typed or pasted: control characters (C0 other than the line break and the
// tab, DEL and C1) are dropped, since typed they become keys such as Escape, Ctrl+C or Return and
// pasted into a terminal they act as such; a carriage return ends a line as a line break does.
std::string deliverable_text(std::string_view text);

// Blocks for the whole delivery, delays included. Fails with one sentence. Sends the
// deliverable text once the user has let go of the keys, waiting at most until `hands_off_by`;
// where a key is held longer, the text is left on the clipboard.
std::expected<DeliveryOutcome, std::string> deliver_text(
    std::string_view text, TextOutputServices services, const settings::AppSettings& settings,
    std::optional<settings::AutoSubmitKey> submit_override,
    input_synthesis::HandsOffClock::time_point hands_off_by =
        input_synthesis::HandsOffClock::now() + input_synthesis::kHandsOffLimit);

}  // namespace wim_dax::actions::text_output
