/*
 * Types through a virtual keyboard object of the Wayland compositor. open() connects, binds the
 * seat and the keyboard manager, builds an xkbcommon keymap with its state and uploads it, so a
 * finished object can send keys at once. press() and release() turn a key into a code, send it,
 * and follow it with the modifiers that the local state computes. type_text() goes another way: it
 * places characters on keys, uploads a new keymap where needed, and sends modifier masks directly
 * without touching the local state, from which the held modifiers are sent again at the end.
 */
#include "platform/input_synthesis/virtual_keyboard_input_synthesis.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/input_synthesis/typed_characters.h"
#include "platform/input_synthesis/typing_keymap.h"
#include "platform/posix/unique_fd.h"
#include "platform/wayland/virtual_keyboard_protocol.h"
#include "platform/wayland/wayland_connection.h"

namespace wim_dax::input_synthesis {
namespace {

namespace vk = platform::wayland::virtual_keyboard;
using platform::wayland::Proxy;
using platform::wayland::WaylandConnection;

// XKB key codes are Linux input codes plus 8.
constexpr std::uint32_t kXkbOffset = 8;
constexpr std::uint32_t kPressed = 1;
constexpr std::uint32_t kReleased = 0;
// How long X11 clients are given to read keys before one of them types another character.
constexpr auto kClientsReadKeys = std::chrono::milliseconds(300);

struct NamedKeySymbol {
    NamedKey key;
    xkb_keysym_t symbol;
    std::string_view name;
};

// Command and Control give the same symbol. keycode() takes the row it finds without checking, so
// each NamedKey needs one here.
constexpr NamedKeySymbol kNamedKeys[] = {
    {NamedKey::Command, XKB_KEY_Control_L, "Control"},
    {NamedKey::Control, XKB_KEY_Control_L, "Control"},
    {NamedKey::Shift, XKB_KEY_Shift_L, "Shift"},
    {NamedKey::Return, XKB_KEY_Return, "Return"},
    {NamedKey::Insert, XKB_KEY_Insert, "Insert"},
};

struct FreeContext {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct FreeKeymap {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
struct FreeState {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};

// Cut to 32 bits, the count wraps after about 49.7 days; it serves as the timestamp of key events.
std::uint32_t now_ms() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// The connection with all that hangs on it. `typing` keeps a bare pointer to `keymap`, which
// therefore comes before it and is destroyed after it.
struct VirtualKeyboardInputSynthesis::Keyboard {
    // Declared first, so that it is closed after every object of it.
    std::unique_ptr<WaylandConnection> connection;
    Proxy seat;
    Proxy manager;
    Proxy keyboard;
    std::unique_ptr<xkb_context, FreeContext> context;
    std::unique_ptr<xkb_keymap, FreeKeymap> keymap;
    // Follows the keys of send() only; typed text leaves it alone.
    std::unique_ptr<xkb_state, FreeState> state;
    std::optional<TypingKeymap> typing;
    // Set at the end of each typed stretch, not by send().
    std::chrono::steady_clock::time_point last_keys;

    std::expected<void, std::string> upload(const std::string& text) {
        posix::UniqueFd file(::memfd_create("wim-dax-keymap", MFD_CLOEXEC));
        const std::size_t size = text.size() + 1;  // with its terminating NUL
        // The NUL counts toward the size, so a short write, even by one byte, is a failure.
        // libwayland duplicates the descriptor as it queues the request, so `file` may close on
        // return.
        if (!file || ::write(file.get(), text.c_str(), size) != static_cast<ssize_t>(size))
            return std::unexpected(std::string("Could not hand the keymap to the compositor."));
        wl_proxy_marshal_flags(keyboard.get(), vk::kKeyboardKeymap, nullptr, 1, 0,
                               XKB_KEYMAP_FORMAT_TEXT_V1, file.get(),
                               static_cast<std::uint32_t>(size));
        return connection->flush();
    }

    void send_modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                        std::uint32_t group) {
        wl_proxy_marshal_flags(keyboard.get(), vk::kKeyboardModifiers, nullptr, 1, 0, depressed,
                               latched, locked, group);
    }

    void send_state_modifiers() {
        send_modifiers(xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED),
                       xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_LATCHED),
                       xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_LOCKED),
                       xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE));
    }

    // A key of the full keymap, with the modifier state it leaves.
    std::expected<void, std::string> send(xkb_keycode_t code, bool down) {
        // XKB code 37 goes out as input code 29.
        wl_proxy_marshal_flags(keyboard.get(), vk::kKeyboardKey, nullptr, 1, 0, now_ms(),
                               code - kXkbOffset, down ? kPressed : kReleased);
        // The state has to take the key before its masks are read: after Control goes down the
        // depressed mask holds Control, and a V sent next counts as Control+V.
        xkb_state_update_key(state.get(), code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
        send_state_modifiers();
        return connection->roundtrip();
    }

    // The first key that types `symbol` at its first level.
    std::optional<xkb_keycode_t> keycode_of(xkb_keysym_t symbol) const {
        const auto stroke = typing->stroke(symbol);
        // send() presses a single key with no Shift of its own, so a stroke that needs Shift is no
        // use here.
        return stroke && !stroke->shift ? std::optional(stroke->code) : std::nullopt;
    }

    std::expected<xkb_keycode_t, std::string> keycode(const Key& key) const {
        // Raw codes are XKB codes already; send() takes off the offset.
        if (const auto* raw = std::get_if<RawKey>(&key))
            return raw->code;
        const auto& named =
            *std::ranges::find(kNamedKeys, std::get<NamedKey>(key), &NamedKeySymbol::key);
        if (auto code = keycode_of(named.symbol))
            return *code;
        // The keypad's Insert stands in when the layout has no plain one.
        if (named.symbol == XKB_KEY_Insert) {
            if (auto code = keycode_of(XKB_KEY_KP_Insert))
                return *code;
        }
        return std::unexpected(fmt::format("The keyboard has no {} key.", named.name));
    }

    // Hands clients the keymap with the keys `place` added, and waits until the compositor has
    // passed it on, so that it comes before the keys that need it.
    std::expected<void, std::string> upload_typing_keymap() {
        // text() clears the changed and replaced flags, so type() has to read replaced() before
        // this call.
        if (auto uploaded = upload(typing->text()); !uploaded)
            return uploaded;
        return connection->roundtrip();
    }

    // X11 clients under Xwayland look a key up in the keymap that is current when they come to
    // it, so a key given a new character must wait until they have read its earlier presses;
    // no protocol says when, so the keyboard gives them time.
    void let_clients_read_keys() const {
        // Text that ended 100 ms ago means 200 ms more of waiting; after 300 ms this returns at
        // once.
        std::this_thread::sleep_until(last_keys + kClientsReadKeys);
    }

    // Each symbol must have been placed, as its stroke is dereferenced unchecked.
    std::expected<void, std::string> type_placed(std::span<const xkb_keysym_t> symbols) {
        const xkb_mod_mask_t shift = xkb_mod_mask_t{1}
                                     << xkb_keymap_mod_get_index(keymap.get(), XKB_MOD_NAME_SHIFT);
        for (const xkb_keysym_t symbol : symbols) {
            const KeyStroke stroke = *typing->stroke(symbol);
            // The mask replaces whatever is held, so a Control still down does not turn the text
            // into shortcuts. A character on the shifted level gets the Shift bit, one on the
            // first level gets 0, and no Shift key is pressed.
            send_modifiers(stroke.shift ? shift : 0, 0, 0, 0);
            wl_proxy_marshal_flags(keyboard.get(), vk::kKeyboardKey, nullptr, 1, 0, now_ms(),
                                   stroke.code - kXkbOffset, kPressed);
            wl_proxy_marshal_flags(keyboard.get(), vk::kKeyboardKey, nullptr, 1, 0, now_ms(),
                                   stroke.code - kXkbOffset, kReleased);
        }
        last_keys = std::chrono::steady_clock::now();
        return connection->roundtrip();
    }

    // The text in stretches whose characters all have a key; a new keymap only where it adds keys.
    std::expected<void, std::string> type(std::span<const xkb_keysym_t> symbols) {
        while (!symbols.empty()) {
            // `placed` is the length of the stretch that has keys now. If three of five characters
            // fit, those three are typed first, and the next pass may then take their keys for the
            // other two.
            const std::size_t placed = typing->place(symbols);
            if (placed == 0)
                return std::unexpected(
                    std::string("The keyboard has no key left for a character of the text."));
            if (typing->changed()) {
                if (typing->replaced())
                    let_clients_read_keys();
                if (auto uploaded = upload_typing_keymap(); !uploaded)
                    return uploaded;
            }
            if (auto typed = type_placed(symbols.first(placed)); !typed)
                return typed;
            symbols = symbols.subspan(placed);
        }
        return {};
    }
};

std::expected<std::unique_ptr<VirtualKeyboardInputSynthesis>, std::string>
VirtualKeyboardInputSynthesis::open() {
    auto connection = WaylandConnection::connect();
    if (!connection)
        return std::unexpected(connection.error());
    auto k = std::make_unique<Keyboard>();
    k->connection = std::move(*connection);
    k->seat = Proxy(k->connection->bind(wl_seat_interface, 1), std::nullopt);
    k->manager = Proxy(k->connection->bind(vk::kManagerInterface, 1), std::nullopt);
    if (!k->seat || !k->manager) {
        return std::unexpected(std::string(
            "The Wayland compositor offers no virtual keyboard, so no key can be sent."));
    }
    k->keyboard =
        Proxy(wl_proxy_marshal_flags(k->manager.get(), vk::kManagerCreateVirtualKeyboard,
                                     &vk::kKeyboardInterface, 1, 0, k->seat.get(), nullptr),
              vk::kKeyboardDestroy);
    k->context.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    // A missing context leaves the keymap null, so the check below covers both failures.
    if (k->context)
        k->keymap.reset(
            xkb_keymap_new_from_names(k->context.get(), nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!k->keymap)
        return std::unexpected(std::string("No keymap could be made for the virtual keyboard."));
    k->state.reset(xkb_state_new(k->keymap.get()));
    k->typing.emplace(k->keymap.get());
    // The protocol wants a keymap before the first key. Later uploads happen only when place()
    // adds a key.
    if (auto uploaded = k->upload_typing_keymap(); !uploaded)
        return std::unexpected(uploaded.error());
    // The constructor is private, out of reach of make_unique.
    return std::unique_ptr<VirtualKeyboardInputSynthesis>(
        new VirtualKeyboardInputSynthesis(std::move(k)));
}

VirtualKeyboardInputSynthesis::VirtualKeyboardInputSynthesis(std::unique_ptr<Keyboard> keyboard)
    : keyboard_(std::move(keyboard)) {}

// Defined here, where Keyboard is a complete type.
VirtualKeyboardInputSynthesis::~VirtualKeyboardInputSynthesis() = default;

std::expected<void, std::string> VirtualKeyboardInputSynthesis::press(Key key) {
    auto code = keyboard_->keycode(key);
    if (!code)
        return std::unexpected(code.error());
    return keyboard_->send(*code, true);
}

std::expected<void, std::string> VirtualKeyboardInputSynthesis::release(Key key) {
    auto code = keyboard_->keycode(key);
    if (!code)
        return std::unexpected(code.error());
    return keyboard_->send(*code, false);
}

std::expected<void, std::string> VirtualKeyboardInputSynthesis::type_text(std::string_view text) {
    std::vector<xkb_keysym_t> symbols;
    for (const char32_t point : code_points(text))
        symbols.push_back(keysym_for(point));
    // The result is kept back so that the modifiers are sent again even after a failure; an error
    // of the final roundtrip wins over it.
    auto typed = keyboard_->type(symbols);
    // The held modifiers come back as they were before the text.
    keyboard_->send_state_modifiers();
    if (auto answered = keyboard_->connection->roundtrip(); !answered)
        return answered;
    return typed;
}

std::optional<PointerPosition> VirtualKeyboardInputSynthesis::pointer_position() {
    return std::nullopt;
}

InputSynthesisFactory virtual_keyboard_input_synthesis_factory() {
    return opening_factory<VirtualKeyboardInputSynthesis>();
}

}  // namespace wim_dax::input_synthesis
