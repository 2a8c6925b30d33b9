#include "platform/x11/x11_key_source.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <deque>
#include <set>
#include <vector>

#include "platform/log/log.h"
#include "platform/x11/display.h"
#include "platform/x11/key_grabs.h"

namespace wim_dax::platform::x11 {
namespace {

using keyboard::KeyGrab;
using keyboard::KeyInput;

constexpr std::string_view kLogTarget = "x11";

class X11KeySource final : public keyboard::KeyInputSource {
public:
    static std::expected<std::unique_ptr<KeyInputSource>, std::string> open();

    std::expected<std::optional<KeyInput>, std::string> next(
        std::chrono::milliseconds timeout) override;
    void wake() override { wake_.wake(); }
    std::vector<keyboard::RefusedGrab> set_grabs(const std::vector<KeyGrab>& grabs) override;
    void decide(bool consume, bool modifier_only) override;

private:
    explicit X11KeySource(XDisplay display) : display_(std::move(display)) {}
    std::expected<void, std::string> select_input();
    std::optional<KeyInput> translate(XEvent& event);
    std::optional<KeyInput> translate_raw(XEvent& event);
    std::optional<KeyInput> grabbed_input(KeyInput::Kind kind, unsigned int keycode);
    void take_keys_held_before();

    XDisplay display_;
    WakeFd wake_;
    int xi_opcode_ = 0;
    int xkb_event_base_ = 0;
    bool caps_lock_on_ = false;
    // The modifier state as of the last event read, followed through XKB's state notices:
    // asking the server instead would give the state of a later moment when reading lags.
    std::uint32_t modifiers_ = 0;
    std::set<KeyGrab> grabs_;
    std::optional<unsigned int> waiting_key_;   // a grabbed press waiting for its decision
    std::optional<unsigned int> consumed_key_;  // held after a consumed press
    std::set<unsigned int> down_;               // keys whose press was read and not yet the release
    // Keys found down on the keymap whose press this source never read, until their release.
    std::set<unsigned int> held_before_;
    std::deque<KeyInput> pending_;  // presses read off the keymap, reported first
};

std::expected<std::unique_ptr<keyboard::KeyInputSource>, std::string> X11KeySource::open() {
    auto display = XDisplay::open();
    if (!display) {
        return std::unexpected(display.error());
    }
    std::unique_ptr<X11KeySource> source(new X11KeySource(std::move(*display)));
    if (auto selected = source->select_input(); !selected) {
        return std::unexpected(selected.error());
    }
    return source;
}

std::expected<void, std::string> X11KeySource::select_input() {
    ::Display* display = display_.get();
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &xi_opcode_, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success) {
        return std::unexpected(std::string(
            "The X server does not offer XInput 2.2, which global shortcuts need to see keys"));
    }
    int xkb_major = XkbMajorVersion;
    int xkb_minor = XkbMinorVersion;
    int xkb_opcode = 0;
    int xkb_error = 0;
    if (!XkbQueryExtension(display, &xkb_opcode, &xkb_event_base_, &xkb_error, &xkb_major,
                           &xkb_minor)) {
        return std::unexpected(std::string(
            "The X server does not offer the XKEYBOARD extension, which global shortcuts need "
            "to read the modifier keys"));
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    for (int type : {XI_RawKeyPress, XI_RawKeyRelease, XI_RawButtonPress, XI_RawButtonRelease}) {
        XISetMask(bits, type);
    }
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    constexpr unsigned long kStateDetails = XkbModifierStateMask | XkbModifierLockMask;
    XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, kStateDetails, kStateDetails);
    // A held key repeats as presses alone, never as a release and a press.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display, True, &detectable);
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    caps_lock_on_ = (state.locked_mods & LockMask) != 0;
    modifiers_ = state.mods;
    XSync(display, False);
    return {};
}

std::optional<KeyInput> X11KeySource::translate_raw(XEvent& event) {
    if (!XGetEventData(display_.get(), &event.xcookie)) {
        return std::nullopt;
    }
    const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
    std::optional<KeyInput> input;
    const auto code = static_cast<std::uint32_t>(raw->detail);
    switch (event.xcookie.evtype) {
        case XI_RawKeyPress:
            input = KeyInput{KeyInput::Kind::KeyDown, code};
            down_.insert(code);
            break;
        case XI_RawKeyRelease:
            input = KeyInput{KeyInput::Kind::KeyUp, code};
            down_.erase(code);
            held_before_.erase(code);
            break;
        case XI_RawButtonPress:
            input = KeyInput{KeyInput::Kind::ButtonDown, code};
            break;
        case XI_RawButtonRelease:
            input = KeyInput{KeyInput::Kind::ButtonUp, code};
            break;
        default:
            break;
    }
    XFreeEventData(display_.get(), &event.xcookie);
    if (input) {
        input->core_modifiers = modifiers_;
        input->caps_lock_on = caps_lock_on_;
    }
    return input;
}

// While a consumed key keeps our grab active, the server gives the grabbing client the keys
// as core events only, not as raw ones: the keys let go meanwhile (the chord's modifiers, in
// whatever order) come from those. The held key's repeats are presses of a key already down.
std::optional<KeyInput> X11KeySource::grabbed_input(KeyInput::Kind kind, unsigned int keycode) {
    if (kind == KeyInput::Kind::KeyDown && keycode == consumed_key_) {
        return std::nullopt;
    }
    return KeyInput{kind, keycode, modifiers_, caps_lock_on_};
}

std::optional<KeyInput> X11KeySource::translate(XEvent& event) {
    if (event.type == GenericEvent && event.xcookie.extension == xi_opcode_) {
        return translate_raw(event);
    }
    if (event.type == xkb_event_base_) {
        const auto& state = reinterpret_cast<const XkbStateNotifyEvent&>(event);
        if (state.xkb_type != XkbStateNotify) {
            return std::nullopt;
        }
        modifiers_ = state.mods;
        const bool on = (state.locked_mods & LockMask) != 0;
        if (on == caps_lock_on_) {
            return std::nullopt;
        }
        caps_lock_on_ = on;
        return KeyInput{KeyInput::Kind::CapsLockChanged, 66, state.mods, on};
    }
    switch (event.type) {
        case KeyPress:
            // Only a press that activated one of our grabs waits for a decision; presses during
            // the grab that a consumed key keeps active need none.
            if (consumed_key_) {
                return grabbed_input(KeyInput::Kind::KeyDown, event.xkey.keycode);
            }
            waiting_key_ = event.xkey.keycode;
            return KeyInput{KeyInput::Kind::GrabbedKeyDown, event.xkey.keycode, event.xkey.state,
                            caps_lock_on_};
        case KeyRelease: {
            if (!consumed_key_) {
                return std::nullopt;
            }
            auto input = grabbed_input(KeyInput::Kind::KeyUp, event.xkey.keycode);
            if (consumed_key_ == event.xkey.keycode) {
                consumed_key_.reset();
            }
            return input;
        }
        case MappingNotify:
            XRefreshKeyboardMapping(&event.xmapping);
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

std::expected<std::optional<KeyInput>, std::string> X11KeySource::next(
    std::chrono::milliseconds timeout) {
    if (!pending_.empty()) {
        const KeyInput input = pending_.front();
        pending_.pop_front();
        return input;
    }
    ::Display* display = display_.get();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        while (!display_.connection_lost() && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (auto input = translate(event)) {
                return input;
            }
        }
        if (display_.connection_lost()) {
            return std::unexpected(std::string("The connection to the X display was lost"));
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        display_.wait_for_input(wake_.fd(), left);
        if (wake_.drain()) {
            return std::nullopt;
        }
    }
}

std::vector<keyboard::RefusedGrab> X11KeySource::set_grabs(const std::vector<KeyGrab>& grabs) {
    ::Display* display = display_.get();
    const std::set<KeyGrab> wanted(grabs.begin(), grabs.end());
    for (const KeyGrab& grab : grabs_) {
        if (!wanted.contains(grab)) {
            ungrab_key(display, grab.keycode, grab.modifiers);
        }
    }
    std::set<KeyGrab> held;
    std::vector<keyboard::RefusedGrab> refused;
    for (const KeyGrab& grab : wanted) {
        if (grabs_.contains(grab)) {
            held.insert(grab);
            continue;
        }
        auto grabbed = grab_key(display, grab.keycode, grab.modifiers, GrabMode::Sync);
        if (!grabbed) {
            log::warn(kLogTarget,
                      "Key {} with modifiers 0x{:x} cannot be held back ({}); it still reaches "
                      "the focused window",
                      grab.keycode, grab.modifiers, grabbed.error().reason);
            refused.push_back({grab, grabbed.error()});
            continue;
        }
        held.insert(grab);
    }
    const bool added =
        std::ranges::any_of(held, [&](const KeyGrab& g) { return !grabs_.contains(g); });
    grabs_ = std::move(held);
    XSync(display, False);
    if (added) {
        take_keys_held_before();
    }
    return refused;
}

// Keys held since before this source read any input (a shortcut held while the program was
// starting): their presses went to the window in front, but their releases will come here. Each
// time shortcuts are added their presses are reported again, modifiers first, so that a shortcut
// held through the start is taken from the moment it exists; a shortcut already pressed is not
// pressed twice.
void X11KeySource::take_keys_held_before() {
    ::Display* display = display_.get();
    char keymap[32] = {};
    XQueryKeymap(display, keymap);
    std::size_t found = 0;
    for (unsigned int code = 8; code < 256; ++code) {
        const bool is_down = (keymap[code / 8] & (1 << (code % 8))) != 0;
        if (!is_down) {
            held_before_.erase(code);
        } else if (!down_.contains(code)) {
            held_before_.insert(code);
            down_.insert(code);
            ++found;
        }
    }
    if (held_before_.empty()) {
        return;
    }
    std::vector<unsigned int> modifiers;
    std::vector<unsigned int> others;
    for (const unsigned int code : held_before_) {
        const KeySym symbol = XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0);
        (IsModifierKey(symbol) ? modifiers : others).push_back(code);
    }
    // Shortcuts are added several times during a start; the same held keys are told once.
    if (found > 0) {
        log::info(kLogTarget,
                  "{} keys were held before the shortcuts were ready; their presses are taken now",
                  held_before_.size());
    }
    for (const auto* codes : {&modifiers, &others}) {
        for (const unsigned int code : *codes) {
            pending_.push_back({KeyInput::Kind::KeyDown, code, modifiers_, caps_lock_on_});
        }
    }
}

void X11KeySource::decide(bool consume, bool modifier_only) {
    if (!waiting_key_) {
        return;
    }
    ::Display* display = display_.get();
    if (consume && modifier_only) {
        // Letting go while still frozen hands the keys typed meanwhile to the focused window;
        // thawing first would deliver them to us under the grab.
        XUngrabKeyboard(display, CurrentTime);
    } else {
        XAllowEvents(display, consume ? AsyncKeyboard : ReplayKeyboard, CurrentTime);
        if (consume) {
            consumed_key_ = waiting_key_;
        }
    }
    waiting_key_.reset();
    XFlush(display);
}

}  // namespace

bool X11KeyBackend::global_input_possible() {
    return !global_grab_unavailable_reason();
}

std::expected<std::unique_ptr<keyboard::KeyInputSource>, std::string> X11KeyBackend::open() {
    return X11KeySource::open();
}

}  // namespace wim_dax::platform::x11
