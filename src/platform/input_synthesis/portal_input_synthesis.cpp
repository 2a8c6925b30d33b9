/*
 * Turns key strokes and text into notifications on a shared portal session: keys go out as evdev
 * codes, characters as key symbols from keysym_for(). The first error of the session ends a
 * sequence and goes back to the caller unchanged. No state is kept here besides the session.
 */
#include "platform/input_synthesis/portal_input_synthesis.h"

#include <chrono>

#include "platform/input_synthesis/typed_characters.h"

namespace wim_dax::input_synthesis {
namespace {

// A granted session answers within milliseconds; longer means the user is still being asked.
constexpr std::chrono::seconds kStartingWait{1};
// X keycodes are evdev codes moved up by 8.
constexpr std::uint32_t kXKeycodeOffset = 8;

// evdev codes (linux/input-event-codes.h).
std::uint32_t evdev_code(const Key& key) {
    // A raw key carries an X keycode, so 55 becomes 47, the evdev code of V.
    if (const auto* raw = std::get_if<RawKey>(&key))
        return raw->code - kXKeycodeOffset;
    switch (std::get<NamedKey>(key)) {
        case NamedKey::Command:
        case NamedKey::Control:
            return 29;  // KEY_LEFTCTRL
        case NamedKey::Shift:
            return 42;  // KEY_LEFTSHIFT
        case NamedKey::Return:
            return 28;  // KEY_ENTER
        case NamedKey::Insert:
            return 110;  // KEY_INSERT
    }
    return 0;
}

}  // namespace

std::expected<void, std::string> PortalInputSynthesis::press(Key key) {
    return session_->notify_keycode(evdev_code(key), true);
}

std::expected<void, std::string> PortalInputSynthesis::release(Key key) {
    return session_->notify_keycode(evdev_code(key), false);
}

std::expected<void, std::string> PortalInputSynthesis::click(Key key) {
    // A failed press ends the click, so a release follows only a press that was accepted.
    if (auto pressed = press(key); !pressed)
        return pressed;
    return release(key);
}

std::expected<void, std::string> PortalInputSynthesis::type_text(std::string_view text) {
    // Empty text succeeds without a call to the session; after an error the characters already
    // sent stay typed.
    for (const char32_t point : code_points(text)) {
        const std::uint32_t keysym = keysym_for(point);
        if (auto down = session_->notify_keysym(keysym, true); !down)
            return down;
        if (auto up = session_->notify_keysym(keysym, false); !up)
            return up;
    }
    return {};
}

bool PortalInputSynthesis::reaches_front_app() {
    // An error of any kind counts as not reaching the app.
    return session_->wait_started(kStartingWait).has_value();
}

}  // namespace wim_dax::input_synthesis
