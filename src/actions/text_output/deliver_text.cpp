/*
 * Brings a finished text to the application in front by typing, by clipboard and paste keys, or by
 * an external script, and says how far it got. The application may first replace the user's
 * clipboard method with its own route; then the text is cleaned, the input is locked and the text
 * delivered, followed by an optional submit key. Where keys cannot be used, the text is left on
 * the clipboard, or reported as undelivered when the clipboard reaches nobody either. A clipboard
 * paste raises the shared paste counter and hands the earlier contents to a detached restore job.
 */
#include "actions/text_output/deliver_text.h"

#include <optional>

#include "actions/text_output/app_paste_routes.h"
#include "actions/text_output/clipboard_restore.h"
#include "actions/text_output/external_script.h"
#include "actions/text_output/key_sequences.h"
#include "platform/log/log.h"
#include "settings/field/append_trailing_space.h"
#include "settings/field/auto_submit.h"
#include "settings/field/auto_submit_key.h"
#include "settings/field/clipboard_handling.h"
#include "settings/field/external_script_path.h"
#include "settings/field/paste_delay_ms.h"
#include "settings/field/paste_method.h"

namespace wim_dax::actions::text_output {
namespace {

using settings::ClipboardHandling;
using settings::PasteMethod;

// Waited between the delivery and the submit key, so that the key does not follow directly on the
// text.
constexpr std::chrono::milliseconds kSubmitPause{50};

// The way the application in front takes text in place of the requested clipboard method;
// none where that method serves.
std::optional<AppPasteRoute> front_app_route(PasteMethod requested,
                                             dictation::FrontApplication* front_app) {
    // Typing, the script and no paste at all are kept as the user chose them; only clipboard
    // methods can be overridden, so the application is not even asked for the others.
    if (!is_clipboard_method(requested) || front_app == nullptr)
        return std::nullopt;
    const auto context = front_app->frontmost_app_context();
    if (!context)
        return std::nullopt;
    auto route = app_paste_route(context->bundle_id, context->localized_name, requested);
    if (route)
        log::info(kClipboardLog, "Overriding paste method {} to {} for frontmost app '{}'",
                  paste_method_log_name(requested), paste_method_log_name(route->method),
                  context->bundle_id);
    return route;
}

// Writes the text, then answers `outcome`.
std::expected<Delivery, std::string> copy_to_clipboard(clipboard::Clipboard& clipboard,
                                                       const std::string& payload,
                                                       Delivery outcome = Delivery::Delivered) {
    if (auto written = clipboard.write_text(payload); !written)
        return std::unexpected("Failed to copy to clipboard: " + written.error());
    return outcome;
}

// No key reaches the application in front (`why`): the text stays on the clipboard for the
// user, with no restore and no submit key.
std::expected<Delivery, std::string> leave_on_clipboard(clipboard::Clipboard& clipboard,
                                                        const std::string& payload,
                                                        std::string_view why) {
    log::info(kClipboardLog, "{}; the text is left on the clipboard", why);
    return copy_to_clipboard(clipboard, payload, Delivery::CopiedOnly);
}

// Neither keys nor the clipboard reach another application: the text stays in the history.
Delivery leave_undelivered(std::string_view reason) {
    log::warn(kClipboardLog,
              "No way reaches another application on this desktop ({}); the text "
              "stays in the history",
              reason);
    return Delivery::Undelivered;
}

// Everything the clipboard offers now (empty contents when nobody owns it: no selection is put
// back); none when it cannot be read, since putting back nothing would lose what the user had
// copied.
std::optional<clipboard::ClipboardContents> save_clipboard(clipboard::Clipboard& clipboard) {
    auto saved = clipboard.read_all();
    if (!saved) {
        log::warn(kClipboardLog, "The clipboard could not be read, so it is not restored: {}",
                  saved.error());
        return std::nullopt;
    }
    return std::move(*saved);
}

// The order of the steps matters: save the old contents, write the payload, raise the counter,
// mark, read the change count, send the keys, and only then schedule the restore.
std::expected<void, std::string> paste_through_clipboard(const TextOutputServices& services,
                                                         input_synthesis::InputSynthesis& input,
                                                         PasteMethod method,
                                                         const std::string& payload,
                                                         const settings::AppSettings& settings) {
    clipboard::Clipboard& clipboard = *services.clipboard;
    // Has to be read before the write below replaces it.
    std::optional<clipboard::ClipboardContents> saved = save_clipboard(clipboard);
    if (auto written = clipboard.write_text(payload); !written)
        return std::unexpected("Failed to write to clipboard: " + written.error());
    // Raising the counter makes restore jobs of earlier pastes that are still waiting stand down.
    // The call returns the old value, hence the added one: a counter at 4 moves to 5 and this
    // paste's job carries 5.
    const std::uint64_t generation = paste_generation().fetch_add(1, std::memory_order_acq_rel) + 1;
    clipboard.mark_transient();
    // Read after the write and the marking, so the number stands for this paste's own state of the
    // clipboard and a different number later means that something else changed it.
    const auto expected_change_count = clipboard.change_count();
    if (settings::field::paste_delay_ms(settings) > 0)
        services.sleep(std::chrono::milliseconds(settings::field::paste_delay_ms(settings)));
    if (auto sent = send_paste_keys(input, method, services.sleep); !sent)
        return sent;
    // When the user wants the text kept, the restore job writes the payload itself in place of the
    // earlier contents. This also fills in for a save that failed, so a job is started in either
    // case.
    if (settings::field::clipboard_handling(settings) == ClipboardHandling::CopyToClipboard)
        saved = clipboard::ClipboardContents{{{std::string(clipboard::kTextTarget), payload}}};
    // Reached without contents only when the save failed and the text need not be kept; the
    // payload then stays on the clipboard.
    if (!saved)
        return {};
    // The delay is not set, so the job waits its default of 150 ms, counted from the start of its
    // thread and thus after the paste keys were sent.
    spawn_clipboard_restore({.expected_change_count = expected_change_count,
                             .clipboard = services.clipboard,
                             .pasted_text = payload,
                             .restore = std::move(*saved),
                             .generation = generation});
    return {};
}

std::expected<void, std::string> deliver(const TextOutputServices& services,
                                         input_synthesis::InputSynthesis& input, PasteMethod method,
                                         const std::string& payload,
                                         const settings::AppSettings& settings) {
    switch (method) {
        case PasteMethod::Direct:
            if (auto typed = input.type_text(payload); !typed)
                return std::unexpected("Failed to send text directly: " + typed.error());
            return {};
        case PasteMethod::ExternalScript:
            if (!settings::field::external_script_path(settings) ||
                settings::field::external_script_path(settings)->empty())
                return std::unexpected(std::string("External script path is not configured"));
            return paste_via_external_script(payload,
                                             *settings::field::external_script_path(settings));
        // Leaves the three clipboard methods; the method None returns in the caller before the
        // input is locked and never comes here.
        default:
            return paste_through_clipboard(services, input, method, payload, settings);
    }
}

}  // namespace

// Drops control characters other than tab and newline and turns each line break into a single
// "\n". "a\r\nb\rc" becomes "a\nb\nc".
std::string deliverable_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\r') {
            // A "\r" before "\n" is dropped, as the next round adds the "\n"; a lone one, also at
            // the very end, becomes the break itself.
            if (i + 1 == text.size() || text[i + 1] != '\n') {
                out += '\n';
            }
            continue;
        }
        if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) {
            continue;
        }
        // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
        if (byte == 0xC2 && i + 1 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // The second byte is skipped along with the first, or it would stay behind as a stray
            // continuation byte. A no-break space, C2 A0, lies above the range and is kept.
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::optional<std::string_view> delivery_note(Delivery delivery) {
    switch (delivery) {
        case Delivery::CopiedOnly:
            return kCopiedOnlyText;
        case Delivery::Undelivered:
            return kUndeliveredText;
        // Plain delivery needs no explanation, so it falls through to none.
        case Delivery::Delivered:
            break;
    }
    return std::nullopt;
}

std::string_view paste_method_log_name(PasteMethod method) {
    switch (method) {
        case PasteMethod::CtrlV:
            return "CtrlV";
        case PasteMethod::Direct:
            return "Direct";
        case PasteMethod::None:
            return "None";
        case PasteMethod::ShiftInsert:
            return "ShiftInsert";
        case PasteMethod::CtrlShiftV:
            return "CtrlShiftV";
        case PasteMethod::ExternalScript:
            return "ExternalScript";
    }
    return "None";
}

namespace {

// The delivery by `method`, which is the user's paste method or the front application's.
std::expected<Delivery, std::string> deliver_by(
    PasteMethod method, std::string_view text, const TextOutputServices& services,
    const settings::AppSettings& settings, std::optional<settings::AutoSubmitKey> submit_override,
    input_synthesis::HandsOffClock::time_point hands_off_by) {
    // Read only for the log line; from here on the method passed in decides, which may be the
    // application's route.
    const PasteMethod requested = settings::field::paste_method(settings);
    std::string payload = deliverable_text(text);
    // Added after the cleaning, so it also goes into the clipboard copies and the restore job's
    // comparison text.
    if (settings::field::append_trailing_space(settings))
        payload += ' ';
    log::info(kClipboardLog, "Using paste method: {} (requested: {}), delay: {}ms",
              paste_method_log_name(method), paste_method_log_name(requested),
              settings::field::paste_delay_ms(settings));

    const bool copy =
        settings::field::clipboard_handling(settings) == ClipboardHandling::CopyToClipboard;
    // Returns before the input is locked, so no key is sent at all, not even a submit key given by
    // the caller.
    if (method == PasteMethod::None) {
        log::info(kClipboardLog, "PasteMethod::None selected - skipping keyboard automation");
        if (!copy)
            return Delivery::Delivered;
        return copy_to_clipboard(*services.clipboard, payload);
    }

    // Held until the function returns, so the text and the submit key after it go out under the
    // same lock.
    auto input = services.input->lock(hands_off_by);
    const bool keys_reach = input && (*input)->reaches_front_app();
    // Asked before the lock error is returned: with neither keys nor clipboard the result is an
    // undelivered text, not a failure, and a lock error only serves as the logged reason.
    if (method != PasteMethod::ExternalScript && !keys_reach &&
        !services.clipboard->reaches_other_programs())
        return leave_undelivered(input ? "keys reach no other application" : input.error());
    // The script is bound by this too: it skips the checks on reach and held keys but still needs
    // the lock.
    if (!input)
        return std::unexpected(input.error());
    // The clipboard is known to reach other programs here, since the first check returned
    // otherwise, so a copy is of use to the user.
    if (method != PasteMethod::ExternalScript && !keys_reach)
        return leave_on_clipboard(*services.clipboard, payload,
                                  "Keys cannot reach the application in front on this desktop");
    // A key still down would combine with the keys sent, so nothing is typed or pasted and the
    // user can paste the text later.
    if (method != PasteMethod::ExternalScript && input->keys_held())
        return leave_on_clipboard(*services.clipboard, payload,
                                  "A key was still held, so keys sent now would not reach the "
                                  "application in front");
    if (auto done = deliver(services, **input, method, payload, settings); !done)
        return std::unexpected(done.error());

    // The caller's key wins even when automatic submit is off in the settings; without one, the
    // configured key is used only when automatic submit is on.
    const auto submit_key = submit_override
                                ? submit_override
                                : (settings::field::auto_submit(settings)
                                       ? std::optional(settings::field::auto_submit_key(settings))
                                       : std::nullopt);
    if (submit_key) {
        services.sleep(kSubmitPause);
        if (auto submitted = send_submit_key(**input, *submit_key); !submitted)
            return std::unexpected(submitted.error());
    }
    // Clipboard pastes are left out because their restore job already puts the payload back;
    // typing and the script write no copy in this code, so it is made here, after the submit key.
    if (copy && (method == PasteMethod::Direct || method == PasteMethod::ExternalScript))
        return copy_to_clipboard(*services.clipboard, payload);
    return Delivery::Delivered;
}

}  // namespace

std::expected<DeliveryOutcome, std::string> deliver_text(
    std::string_view text, TextOutputServices services, const settings::AppSettings& settings,
    std::optional<settings::AutoSubmitKey> submit_override,
    input_synthesis::HandsOffClock::time_point hands_off_by) {
    // Asked once, before the input is locked, and kept for both the method and the note, so the
    // two cannot disagree.
    auto route = front_app_route(settings::field::paste_method(settings), services.front_app.get());
    const auto delivered =
        deliver_by(route ? route->method : settings::field::paste_method(settings), text, services,
                   settings, submit_override, hands_off_by);
    if (!delivered)
        return std::unexpected(delivered.error());
    DeliveryOutcome outcome{.delivery = *delivered, .route_note = std::nullopt};
    // The note says that the text was typed or pasted into the application, which would be untrue
    // for a text only copied or not delivered.
    if (route && *delivered == Delivery::Delivered)
        outcome.route_note = std::move(route->note);
    return outcome;
}

}  // namespace wim_dax::actions::text_output
