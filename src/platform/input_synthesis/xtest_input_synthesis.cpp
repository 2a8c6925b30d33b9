/*
 * Sends keys as fake XTest events on a display connection of its own, and types characters the
 * layout lacks by binding them to spare keycodes for a while. press() and release() look up a
 * keycode and send it; type_text() makes a Typist, which reads the keyboard mapping afresh, binds
 * what is missing and clicks key after key. The bindings outlive the text: type_text() sets a
 * deadline, and a restorer thread started by open() unbinds them once it passes. Connection holds
 * the shared state, and its mutex keeps the threads apart.
 */
#include "platform/input_synthesis/xtest_input_synthesis.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/input_synthesis/typed_characters.h"
#include "platform/x11/display.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace wim_dax::input_synthesis {
namespace {

using Clock = std::chrono::steady_clock;

// How long spare keycodes keep their characters after the last typed text: a target reads
// the keyboard mapping only when it gets to the key, which may be a good while later.
constexpr auto kRestoreAfter = std::chrono::milliseconds(500);
// The least such time before bound keycodes are taken for other characters mid-text.
constexpr auto kSettleTime = std::chrono::milliseconds(200);
constexpr std::string_view kConnectionLost =
    "The connection to the X display was lost, so no key can be sent.";

struct NamedKeySymbol {
    NamedKey key;
    KeySym symbol;
    std::string_view name;
};

// Command stands for Control on this desktop.
constexpr NamedKeySymbol kNamedKeys[] = {
    {NamedKey::Command, XK_Control_L, "Control"}, {NamedKey::Control, XK_Control_L, "Control"},
    {NamedKey::Shift, XK_Shift_L, "Shift"},       {NamedKey::Return, XK_Return, "Return"},
    {NamedKey::Insert, XK_Insert, "Insert"},
};

}  // namespace

// State shared by the callers and the restorer thread; the thread must be gone before any of it
// is.
struct XTestInputSynthesis::Connection {
    explicit Connection(platform::x11::XDisplay opened) : display(std::move(opened)) {
        XDisplayKeycodes(get(), &min_keycode, &max_keycode);
    }

    ~Connection() {
        {
            // Set under the mutex, so the restorer cannot miss it between its test of `stopping`
            // and its wait. Once the thread is joined nobody else uses the bindings, and the last
            // unbinding needs no lock.
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (restorer.joinable())
            restorer.join();
        unbind_now();
    }

    platform::x11::XDisplay display;
    int min_keycode = 0;
    int max_keycode = 0;
    // Guards the X requests and the bindings: the restorer thread unbinds too.
    std::mutex mutex;
    std::vector<unsigned> bound;  // spare keycodes that carry a character now
    Clock::time_point restore_at;
    std::condition_variable wake;
    bool stopping = false;
    std::thread restorer;

    ::Display* get() const { return display.get(); }

    // With the mutex held.
    void unbind_now() {
        if (bound.empty() || display.connection_lost())
            return;
        int per = 0;
        // Asked only for `per`, the number of symbols per keycode; the symbols themselves are
        // thrown away.
        KeySym* current = XGetKeyboardMapping(get(), static_cast<KeyCode>(bound.front()), 1, &per);
        XFree(current);
        std::vector<KeySym> none(static_cast<std::size_t>(std::max(per, 1)), NoSymbol);
        for (const unsigned code : bound)
            XChangeKeyboardMapping(get(), static_cast<int>(code), std::max(per, 1), none.data(), 1);
        XSync(get(), False);
        bound.clear();
    }

    // Unbinds the spare keycodes once they have been left alone for a while.
    void restore_when_idle() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            // Without bindings there is no deadline to wait for, only a notification.
            if (bound.empty()) {
                wake.wait(lock);
                continue;
            }
            wake.wait_until(lock, restore_at);
            // A wake-up may come early, or a text may have moved the deadline while this thread
            // waited for the mutex, so the clock decides. A text ending at 0 ms and another at 400
            // ms put the unbinding at 900 ms, not 500.
            if (!stopping && Clock::now() >= restore_at)
                unbind_now();
        }
    }

    std::expected<void, std::string> send(unsigned keycode, bool down) {
        XTestFakeKeyEvent(get(), keycode, down ? True : False, CurrentTime);
        // The event only sits in Xlib's buffer until the flush; checking afterwards lets a break
        // during it fail this key.
        XFlush(get());
        if (display.connection_lost())
            return std::unexpected(std::string(kConnectionLost));
        return {};
    }

    std::expected<unsigned, std::string> keycode(const Key& key) const {
        if (const auto* raw = std::get_if<RawKey>(&key))
            return raw->code;
        const auto& [named, symbol, name] =
            *std::ranges::find(kNamedKeys, std::get<NamedKey>(key), &NamedKeySymbol::key);
        unsigned code = XKeysymToKeycode(get(), symbol);
        if (code == 0 && symbol == XK_Insert)
            code = XKeysymToKeycode(get(), XK_KP_Insert);
        if (code == 0)
            return std::unexpected(fmt::format("The keyboard has no {} key.", name));
        return code;
    }
};

// The keyboard mapping during one typed text, and the spare keycodes bound for it.
class XTestInputSynthesis::Typist {
public:
    // Needs the connection's mutex held for as long as the object is in use. Takes one snapshot of
    // the mapping, in which bind() then notes the characters it adds.
    explicit Typist(Connection& connection) : c_(connection) {
        ::Display* d = c_.get();
        count_ = c_.max_keycode - c_.min_keycode + 1;
        KeySym* raw = XGetKeyboardMapping(d, static_cast<KeyCode>(c_.min_keycode), count_, &per_);
        if (raw != nullptr) {
            mapping_.assign(raw, raw + static_cast<std::ptrdiff_t>(count_) * per_);
            XFree(raw);
        }
        // Keycodes still bound from an earlier text are not empty, so they are no spares, and
        // their characters are found and used as they are.
        for (int k = 0; k < count_; ++k) {
            bool empty = true;
            for (int level = 0; level < per_; ++level)
                empty = empty && symbol(k, level) == NoSymbol;
            if (empty)
                spares_.push_back(static_cast<unsigned>(c_.min_keycode + k));
        }
        shift_ = XKeysymToKeycode(d, XK_Shift_L);
    }

    // Binds every missing character of a stretch up front, so that the mapping stays still
    // while its keys are read; the bindings are undone a while after the last text.
    std::expected<void, std::string> type(const std::vector<char32_t>& points) {
        // Each pass handles one stretch, cut before the first character that would need more
        // spares than there are. With three spares and four different missing characters, the
        // first three are bound and typed; the next pass has no spare, frees the three and binds
        // the fourth. A repeated character counts once.
        for (std::size_t begin = 0; begin < points.size();) {
            std::vector<KeySym> missing;
            std::size_t end = begin;
            for (; end < points.size(); ++end) {
                const KeySym wanted = keysym_for(points[end]);
                if (find(wanted) || std::ranges::find(missing, wanted) != missing.end())
                    continue;
                if (missing.size() == spares_.size())
                    break;
                missing.push_back(wanted);
            }
            // Nothing fits, yet keycodes are bound: free them and try the same character again.
            if (end == begin && !c_.bound.empty()) {
                unbind_all();
                continue;
            }
            if (end == begin) {
                return std::unexpected(std::string(
                    "The keyboard mapping has no free keycode for a character the layout "
                    "lacks."));
            }
            for (const KeySym wanted : missing)
                bind(wanted);
            // The server must have taken the new mapping before the first key that relies on it.
            XSync(c_.get(), False);
            for (std::size_t i = begin; i < end; ++i) {
                const auto key = find(keysym_for(points[i]));
                if (auto typed = click(key->first, key->second); !typed)
                    return typed;
            }
            begin = end;
        }
        return {};
    }

private:
    KeySym symbol(int index, int level) const {
        // Rows of `per_` symbols, one row per keycode: with four per row, level 1 of index 2 is
        // entry 9.
        return mapping_.empty() ? NoSymbol
                                : mapping_[static_cast<std::size_t>(index * per_ + level)];
    }

    // The keycode that types `wanted`, and whether it needs Shift.
    std::optional<std::pair<unsigned, bool>> find(KeySym wanted) const {
        for (int k = 0; k < count_; ++k) {
            const auto code = static_cast<unsigned>(c_.min_keycode + k);
            if (symbol(k, 0) == wanted)
                return std::pair{code, false};
            // Without a Shift key the shifted level cannot be typed and does not count.
            if (per_ > 1 && symbol(k, 1) == wanted && shift_ != 0)
                return std::pair{code, true};
        }
        return std::nullopt;
    }

    std::expected<void, std::string> click(unsigned code, bool shifted) {
        if (shifted) {
            if (auto pressed = c_.send(shift_, true); !pressed)
                return pressed;
        }
        auto result = c_.send(code, true);
        if (result)
            result = c_.send(code, false);
        // Shift is let go even when the key failed, and the first error is the one reported.
        if (shifted) {
            auto released = c_.send(shift_, false);
            if (result)
                result = released;
        }
        return result;
    }

    void bind(KeySym wanted) {
        // type() never collects more missing characters than there are spares, so one is left
        // here.
        const unsigned code = spares_.back();
        spares_.pop_back();
        std::vector<KeySym> symbols(static_cast<std::size_t>(per_), NoSymbol);
        symbols[0] = wanted;
        // X reads a lone letter as a lower and upper case pair, so Ω by itself would type ω; the
        // same symbol on both levels prevents that and makes Shift irrelevant.
        if (per_ > 1)
            symbols[1] = wanted;
        XChangeKeyboardMapping(c_.get(), static_cast<int>(code), per_, symbols.data(), 1);
        c_.bound.push_back(code);
        set_symbol(code, wanted);
    }

    // Frees the bound keycodes for other characters, once the keys sent so far were read.
    void unbind_all() {
        XSync(c_.get(), False);
        std::this_thread::sleep_for(kSettleTime);
        // Has to come before unbind_now(), which empties `bound`.
        for (const unsigned code : c_.bound) {
            set_symbol(code, NoSymbol);
            spares_.push_back(code);
        }
        c_.unbind_now();
    }

    void set_symbol(unsigned code, KeySym symbol) {
        mapping_[static_cast<std::size_t>((static_cast<int>(code) - c_.min_keycode) * per_)] =
            symbol;
    }

    Connection& c_;
    int count_ = 0;
    int per_ = 0;
    std::vector<KeySym> mapping_;
    std::vector<unsigned> spares_;
    unsigned shift_ = 0;
};

std::expected<std::unique_ptr<XTestInputSynthesis>, std::string> XTestInputSynthesis::open() {
    auto display = platform::x11::XDisplay::open();
    if (!display)
        return std::unexpected(display.error());
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display->get(), &event_base, &error_base, &major, &minor)) {
        return std::unexpected(
            std::string("The X display lacks the XTest extension, so no key can be sent."));
    }
    auto connection = std::make_unique<Connection>(std::move(*display));
    // The thread's pointer stays valid as the unique_ptr is moved, for the Connection itself stays
    // put on the heap.
    connection->restorer = std::thread([raw = connection.get()] { raw->restore_when_idle(); });
    return std::unique_ptr<XTestInputSynthesis>(new XTestInputSynthesis(std::move(connection)));
}

XTestInputSynthesis::XTestInputSynthesis(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

XTestInputSynthesis::~XTestInputSynthesis() = default;

std::expected<void, std::string> XTestInputSynthesis::press(Key key) {
    std::lock_guard lock(connection_->mutex);
    auto code = connection_->keycode(key);
    if (!code)
        return std::unexpected(code.error());
    return connection_->send(*code, true);
}

std::expected<void, std::string> XTestInputSynthesis::release(Key key) {
    std::lock_guard lock(connection_->mutex);
    auto code = connection_->keycode(key);
    if (!code)
        return std::unexpected(code.error());
    return connection_->send(*code, false);
}

std::expected<void, std::string> XTestInputSynthesis::type_text(std::string_view text) {
    // Held for the whole text, so the restorer cannot take a binding away between two keys.
    std::lock_guard lock(connection_->mutex);
    Typist typist(*connection_);
    auto typed = typist.type(code_points(text));
    XSync(connection_->get(), False);
    // Done after a failed text too, since it may have left bindings. A new text pushes the
    // deadline of older ones back.
    if (!connection_->bound.empty()) {
        connection_->restore_at = Clock::now() + kRestoreAfter;
        connection_->wake.notify_all();
    }
    return typed;
}

std::optional<PointerPosition> XTestInputSynthesis::pointer_position() {
    std::lock_guard lock(connection_->mutex);
    ::Display* d = connection_->get();
    ::Window root = None;
    ::Window child = None;
    int root_x = 0;
    int root_y = 0;
    int window_x = 0;
    int window_y = 0;
    unsigned mask = 0;
    // False means the pointer is on another screen than this root window.
    if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &root_x, &root_y, &window_x,
                       &window_y, &mask))
        return std::nullopt;
    return PointerPosition{root_x, root_y};
}

std::optional<HeldKeys> XTestInputSynthesis::held_keys() {
    std::lock_guard lock(connection_->mutex);
    ::Display* d = connection_->get();
    if (connection_->display.connection_lost())
        return std::nullopt;
    // One bit per keycode: code 50 is bit 2 of byte 6.
    char keys[32] = {};
    XQueryKeymap(d, keys);
    std::vector<bool> modifier(256, false);
    if (XModifierKeymap* map = XGetModifierMapping(d)) {
        // Eight modifiers with `max_keypermod` slots each; an unused slot holds 0, which must not
        // mark keycode 0.
        for (int i = 0; i < 8 * map->max_keypermod; ++i)
            modifier[map->modifiermap[i]] = map->modifiermap[i] != 0;
        XFreeModifiermap(map);
    }
    HeldKeys held;
    for (unsigned code = 8; code < 256; ++code) {
        if ((keys[code / 8] & (1 << (code % 8))) == 0)
            continue;
        (modifier[code] ? held.modifiers : held.others).push_back(code);
    }
    return held;
}

InputSynthesisFactory xtest_input_synthesis_factory() {
    return opening_factory<XTestInputSynthesis>();
}

}  // namespace wim_dax::input_synthesis
