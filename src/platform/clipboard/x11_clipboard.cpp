/*
 * Owns and reads the X selection through an unmapped window, on a display connection and a thread
 * of its own. The thread's loop alternates between posted calls and X events. A call that needs an
 * answer handles events itself until the answer arrives, so other programs are served even in the
 * middle of a read. Calls and event handlers share their fields without a lock because they run on
 * the same thread. Data too large for one property travels in pieces, in either direction, paced
 * by the creation and deletion of that property.
 */
#include "platform/clipboard/x11_clipboard.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clipboard/clipboard_targets.h"
#include "platform/clipboard/worker_calls.h"
#include "platform/log/log.h"
#include "platform/threads/thread.h"
#include "platform/x11/display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace wim_dax::clipboard {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kLogTarget = "wim_dax::clipboard";
// Bounds one wait in `pump_until`, not a whole read: when data comes in pieces, each piece gets
// two seconds of its own.
constexpr auto kReplyTimeout = std::chrono::seconds(2);
constexpr auto kIdleWait = std::chrono::milliseconds(200);
// A transfer the requestor stopped taking is dropped after this long.
constexpr auto kTransferLifetime = std::chrono::seconds(10);
// Larger data goes in pieces of this size (INCR).
constexpr std::size_t kIncrChunk = 256 * 1024;
constexpr std::string_view kConnectionLost =
    "The connection to the X display was lost, so the clipboard cannot be used.";

// Memory that Xlib returns must go back through XFree.
struct FreeXData {
    void operator()(unsigned char* data) const { XFree(data); }
};
using XData = std::unique_ptr<unsigned char, FreeXData>;

// A window property as read back: 8-bit data as bytes, 32-bit items (atoms) as numbers.
struct Property {
    ::Atom type = None;
    // Bits per item as the server reports them; 0 while nothing has been read.
    int format = 0;
    std::string bytes;
    std::vector<unsigned long> items;
};

// One large value on its way to another program, found again by requestor and property together.
// It has its own copy of the data, so a new write or the loss of the selection does not cut it
// short.
struct Transfer {
    ::Window requestor = None;
    ::Atom property = None;
    ::Atom type = None;
    std::string data;
    // Bytes handed over so far; equal to the size of `data` when only the closing empty piece is
    // due.
    std::size_t offset = 0;
    // Set once, so the lifetime runs from the start of the transfer and not from its latest piece.
    Clock::time_point started;
};

}  // namespace

// Construction runs on the caller's thread before the clipboard thread exists, and the window is
// destroyed after that thread has been joined. In between, everything but `calls_` belongs to the
// clipboard thread.
class X11Clipboard::Worker final : public ClipboardWorker {
public:
    static std::expected<std::unique_ptr<Worker>, std::string> start(std::size_t transfer_limit) {
        auto display = platform::x11::XDisplay::open();
        if (!display)
            return std::unexpected(display.error());
        int event_base = 0;
        int error_base = 0;
        if (!XFixesQueryExtension(display->get(), &event_base, &error_base)) {
            return std::unexpected(
                "The X display lacks the XFixes extension, which the clipboard needs to notice "
                "changes.");
        }
        auto worker = std::unique_ptr<Worker>(new Worker(std::move(*display), event_base));
        // Set before the thread starts, so the thread can read it without a lock.
        worker->transfer_limit_ = transfer_limit;
        if (auto started =
                worker->calls_.start("x11-clipboard", [raw = worker.get()] { raw->loop(); });
            !started)
            return std::unexpected(started.error());
        return worker;
    }

    ~Worker() {
        // The thread must be gone before the window is, since its loop still uses both the window
        // and the display. With the connection lost, no further X request is made.
        calls_.stop();
        if (!display_.connection_lost())
            XDestroyWindow(display_.get(), window_);
    }

    WorkerCalls& calls() override { return calls_; }

    // The tasks, all on the clipboard thread.

    std::expected<void, std::string> write(ClipboardContents contents) override {
        ::Display* d = display_.get();
        if (contents.targets.empty()) {
            // No selection at all; only ever after our own write, which the caller checked.
            owned_.reset();
            XSetSelectionOwner(d, clipboard_, None, CurrentTime);
            // Has the server act on the request before the caller goes on. The notice of this
            // change names no owner, so it is not one that `own_notices_awaited_` waits for; it is
            // counted when events are next handled.
            XSync(d, False);
            return {};
        }
        owned_ = std::move(contents);
        // XFixes reports our own change to us as well. `handle` takes this back to 0 when the
        // notice comes, which ends the wait below.
        ++own_notices_awaited_;
        XSetSelectionOwner(d, clipboard_, window_, CurrentTime);
        // XSetSelectionOwner returns no result, so asking for the owner is how to learn whether it
        // took effect.
        if (XGetSelectionOwner(d, clipboard_) != window_) {
            owned_.reset();
            own_notices_awaited_ = 0;
            return std::unexpected(
                std::string("Another program kept the clipboard, so nothing was copied."));
        }
        // The change count must include this write before the caller reads it.
        if (!pump_until([&] { return own_notices_awaited_ == 0; })) {
            log::debug(kLogTarget, "No owner change notice arrived for our clipboard write");
            // Ownership was confirmed above, so the write still counts as done. Without the reset
            // the next write would wait for two notices.
            own_notices_awaited_ = 0;
        }
        return {};
    }

    std::expected<ClipboardContents, std::string> read_all() override {
        // `owned_` is set only while we hold the selection, so no request has to go through the
        // server.
        if (owned_)
            return *owned_;
        if (XGetSelectionOwner(display_.get(), clipboard_) == None)
            return ClipboardContents{};
        auto targets = convert(clipboard_, atom("TARGETS"), transfer_limit_);
        if (!targets)
            return std::unexpected(targets.error());
        ClipboardContents contents;
        std::size_t budget = transfer_limit_;  // for all targets together
        if (!*targets) {
            // An owner that lists nothing may still give its text.
            auto text = read_text();
            if (text && *text)
                contents.targets[std::string(kTextTarget)] = std::move(**text);
            return contents;
        }
        for (const ::Atom target : (*targets)->items) {
            const std::string name = atom_name(target);
            if (name.empty() || is_meta_target(name))
                continue;
            auto value = convert(clipboard_, target, budget);
            // A target that the owner refuses is skipped, but a timeout or an overrun ends the
            // whole read, so partial contents are not passed off as complete.
            if (!value)
                return std::unexpected(value.error());
            if (*value && (*value)->format == 8) {
                // With a limit of 1000, a first value of 700 bytes leaves 300; a next one of 400
                // then fails the read.
                budget -= (*value)->bytes.size();
                contents.targets[name] = std::move((*value)->bytes);
            }
        }
        return contents;
    }

    std::expected<std::optional<std::string>, std::string> read_text() override {
        if (owned_)
            return text_of(*owned_);
        return read_selection_text(clipboard_);
    }

    // We never own the primary selection.
    std::expected<std::optional<std::string>, std::string> read_primary_text() override {
        return read_selection_text(XA_PRIMARY);
    }

    std::expected<std::optional<std::string>, std::string> read_selection_text(::Atom selection) {
        if (XGetSelectionOwner(display_.get(), selection) == None)
            return std::nullopt;
        // Some owners answer any target with their data: ask only for a listed text target.
        auto listed = convert(selection, atom("TARGETS"), transfer_limit_);
        if (!listed)
            return std::unexpected(listed.error());
        // In order of preference. An owner that refused TARGETS altogether gives no list to check
        // against and is asked for each in turn.
        for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING"}) {
            if (*listed &&
                std::ranges::find((*listed)->items, atom(target)) == (*listed)->items.end())
                continue;
            auto value = convert(selection, atom(target), transfer_limit_);
            if (!value)
                return std::unexpected(value.error());
            if (*value && (*value)->format == 8) {
                ClipboardContents read;
                // Filed under the target it came from, so that `text_of` turns it into text just
                // as it does for our own contents.
                read.targets[target] = std::move((*value)->bytes);
                return text_of(read);
            }
        }
        return std::nullopt;
    }

    std::expected<void, std::string> mark_transient() override {
        // No new claim to the selection is needed, because each TARGETS request is answered from
        // `owned_` as it is then. When another program owns the selection, nothing is marked and
        // the call still succeeds.
        if (owned_)
            owned_->targets[std::string(kTransientTarget)] = std::string(kTransientValue);
        return {};
    }

    std::expected<std::uint64_t, std::string> change_count() override {
        // After the round trip every notice the server sent so far is queued.
        XSync(display_.get(), False);
        // A condition that already holds makes this a single sweep through the queue, with no
        // wait.
        pump_until([] { return true; });
        // Checked last, because the connection may be lost during the sync, and the count would
        // then be out of date.
        if (display_.connection_lost())
            return std::unexpected(std::string(kConnectionLost));
        return changes_;
    }

private:
    Worker(platform::x11::XDisplay display, int xfixes_event_base)
        : display_(std::move(display)), xfixes_event_base_(xfixes_event_base) {
        ::Display* d = display_.get();
        clipboard_ = atom("CLIPBOARD");
        incr_ = atom("INCR");
        reply_property_ = atom("WIM_DAX_CLIPBOARD");
        // Never mapped: it exists to own the selection and to receive replies in
        // `reply_property_`.
        window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        // Property changes on our window announce the pieces of a large value.
        XSelectInput(d, window_, PropertyChangeMask);
        // Covers a new owner, an owner whose window is destroyed and one whose client closes, so a
        // clipboard that loses its contents counts as changed too.
        XFixesSelectSelectionInput(d, window_, clipboard_,
                                   XFixesSetSelectionOwnerNotifyMask |
                                       XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        // The server has the window and the event selection before the constructor returns, so
        // later owner changes are reported.
        XSync(d, False);
    }

    ::Atom atom(const char* name) const { return XInternAtom(display_.get(), name, False); }

    std::string atom_name(::Atom value) const {
        char* raw = XGetAtomName(display_.get(), value);
        if (raw == nullptr)
            return {};
        std::string name = raw;
        XFree(raw);
        return name;
    }

    void loop() {
        while (!calls_.stop_requested() && !display_.connection_lost()) {
            calls_.run_pending();
            // A task may have made Xlib read events into its own queue, where a wait on the socket
            // would not see them. They are handled before the wait for that reason.
            pump_until([] { return true; });
            display_.wait_for_input(calls_.wake_fd(), kIdleWait);
            // Drained after the wait and before the next `run_pending`. A task posted before the
            // drain is already in the queue, and one posted after it leaves the descriptor
            // readable, so neither is slept through.
            calls_.drain_wake();
        }
        // Whether the loop ended by request or by a lost connection, callers still queued and
        // those that come later get an answer instead of waiting forever.
        calls_.end();
    }

    // Handles events as they come until `done` holds; false when time ran out first.
    bool pump_until(const std::function<bool()>& done) {
        ::Display* d = display_.get();
        const auto deadline = Clock::now() + kReplyTimeout;
        while (!display_.connection_lost()) {
            // XPending also sends the buffered requests, so the one whose answer is awaited is on
            // its way before the wait starts.
            while (XPending(d) > 0) {
                XEvent event;
                XNextEvent(d, &event);
                handle(event);
            }
            // Tested once the queue is empty and before the time is checked, so an answer that
            // came at the last moment still counts.
            if (done())
                return true;
            // Rounded up, so that a remainder below a millisecond is not taken for a passed
            // deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            // No wake descriptor here: calls posted meanwhile stay queued until the current one is
            // finished.
            display_.wait_for_input(-1, left);
        }
        return false;
    }

    void handle(const XEvent& event) {
        // The server assigns extension event numbers at run time, so this type cannot be a case
        // label below.
        if (event.type == xfixes_event_base_ + XFixesSelectionNotify) {
            const auto& notice = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            // Counts each notice, our own writes and vanished owners included.
            ++changes_;
            if (notice.owner == window_ && own_notices_awaited_ > 0)
                --own_notices_awaited_;
            return;
        }
        switch (event.type) {
            case SelectionRequest:
                serve(event.xselectionrequest);
                break;
            case SelectionClear:
                // Another client has taken the selection. Transfers under way go on from their own
                // copies.
                if (event.xselectionclear.selection == clipboard_)
                    owned_.reset();
                break;
            case SelectionNotify:
                if (event.xselection.requestor == window_)
                    reply_ = event.xselection;
                break;
            case PropertyNotify:
                on_property(event.xproperty);
                break;
            default:
                break;
        }
    }

    // Covers both directions of a transfer in pieces. On our window, a new value is a piece that
    // has arrived; on another program's window, a deletion means that it took the last piece and
    // wants the next.
    void on_property(const XPropertyEvent& event) {
        if (event.window == window_) {
            if (event.atom == reply_property_ && event.state == PropertyNewValue)
                piece_arrived_ = true;
            return;
        }
        if (event.state != PropertyDelete)
            return;
        const auto now = Clock::now();
        // Comes before the search, so an expired transfer is not resumed even when its own
        // requestor caused this event.
        std::erase_if(transfers_,
                      [&](const Transfer& t) { return now - t.started > kTransferLifetime; });
        auto transfer = std::ranges::find_if(transfers_, [&](const Transfer& t) {
            return t.requestor == event.window && t.property == event.atom;
        });
        if (transfer == transfers_.end())
            return;
        // For 600 KiB the pieces are 256, 256 and 88 KiB. The next deletion then gives a size of
        // 0, and the empty property written for it marks the end.
        const std::size_t size = std::min(kIncrChunk, transfer->data.size() - transfer->offset);
        XChangeProperty(
            display_.get(), transfer->requestor, transfer->property, transfer->type, 8,
            PropModeReplace,
            reinterpret_cast<const unsigned char*>(transfer->data.data()) + transfer->offset,
            static_cast<int>(size));
        transfer->offset += size;
        if (size == 0) {
            // Only after the closing empty piece: until then, deletions in this window are what
            // drive the transfer.
            XSelectInput(display_.get(), transfer->requestor, NoEventMask);
            transfers_.erase(transfer);
        }
        XFlush(display_.get());
    }

    // What we offer for `target`: its property type and bytes.
    std::optional<std::pair<::Atom, std::string>> offered(::Atom target) const {
        // Needs `owned_` to be set, which `serve` checks before it calls this or
        // `offered_targets`.
        const std::string name = atom_name(target);
        auto data = offered_data(*owned_, name);
        if (!data)
            return std::nullopt;
        // TEXT leaves the encoding to the owner, so the reply names the type actually sent. Other
        // targets are answered under their own name.
        return std::pair{name == "TEXT" ? atom("UTF8_STRING") : target, std::move(*data)};
    }

    std::vector<::Atom> offered_targets() const {
        // The list names TARGETS itself, as the selection conventions require.
        std::vector<::Atom> targets = {atom("TARGETS")};
        for (const std::string& name : clipboard::offered_targets(*owned_))
            targets.push_back(atom(name.c_str()));
        return targets;
    }

    void serve(const XSelectionRequestEvent& request) {
        ::Display* d = display_.get();
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = d;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        // None tells the requestor that it was refused. It changes only after the property has
        // been written, and the reply goes out in either case, so the requestor is not left
        // waiting.
        reply.property = None;
        // Clients older than ICCCM 2 name no property.
        const ::Atom property = request.property != None ? request.property : request.target;
        if (request.selection == clipboard_ && owned_) {
            if (request.target == atom("TARGETS")) {
                const auto targets = offered_targets();
                // Xlib takes 32-bit items as longs, which is what an Atom is, so the vector can be
                // passed as it is.
                XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(targets.data()),
                                static_cast<int>(targets.size()));
                reply.property = property;
            } else if (auto data = offered(request.target)) {
                // For large data, the property holds just the announcement when the reply goes
                // out; `on_property` sends the bytes afterwards.
                send_data(request.requestor, property, data->first, std::move(data->second));
                reply.property = property;
            }
        }
        XSendEvent(d, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(d);
    }

    void send_data(::Window requestor, ::Atom property, ::Atom type, std::string data) {
        ::Display* d = display_.get();
        // Exactly 256 KiB still goes in one property; one byte more starts a transfer in pieces.
        if (data.size() <= kIncrChunk) {
            XChangeProperty(d, requestor, property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data.data()),
                            static_cast<int>(data.size()));
            return;
        }
        // Selected before the announcement is written, since the requestor's deletion of that
        // property is the signal for the first piece and would otherwise be missed.
        XSelectInput(d, requestor, PropertyChangeMask);
        // The announcement carries the size, as a long because the format is 32.
        const long size = static_cast<long>(data.size());
        XChangeProperty(d, requestor, property, incr_, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        transfers_.push_back({requestor, property, type, std::move(data), 0, Clock::now()});
    }

    // Asks the owner of `selection` for `target`, at most `budget` bytes of it; none when the
    // owner refuses it.
    std::expected<std::optional<Property>, std::string> convert(::Atom selection, ::Atom target,
                                                                std::size_t budget) {
        ::Display* d = display_.get();
        // Clears the property and the reply that an earlier read may have left behind, so this
        // request starts from neither.
        XDeleteProperty(d, window_, reply_property_);
        reply_.reset();
        XConvertSelection(d, selection, target, reply_property_, window_, CurrentTime);
        if (!pump_until([&] { return reply_.has_value(); })) {
            return std::unexpected(
                std::string(display_.connection_lost()
                                ? kConnectionLost
                                : "The program that owns the clipboard did not answer in time."));
        }
        if (reply_->property == None)
            return std::nullopt;
        auto value = take_property(budget);
        if (!value)
            return std::unexpected(value.error());
        // For a value of type INCR, what was read is only the announcement. `take_property` has
        // already deleted it, which sets the sender going.
        if (value->type != incr_)
            return std::move(*value);
        return read_in_pieces(budget);
    }

    // Reads and deletes our reply property; the delete asks an INCR sender for its next piece.
    // A property longer than `budget` bytes is deleted unread.
    std::expected<Property, std::string> take_property(std::size_t budget) {
        Property value;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* raw = nullptr;
        // Uses up the notice of the value about to be read, so the next one that `pump_until`
        // handles stands for a new piece.
        piece_arrived_ = false;
        // A length of 0 fetches no data but reports the full size in `remaining`, so the size is
        // known before any data is taken in.
        if (XGetWindowProperty(display_.get(), window_, reply_property_, 0, 0, False,
                               AnyPropertyType, &value.type, &value.format, &count, &remaining,
                               &raw) != Success)
            return value;
        XFree(raw);
        if (remaining > budget) {
            XDeleteProperty(display_.get(), window_, reply_property_);
            return std::unexpected(too_large());
        }
        // The length counts 32-bit units, hence the division by 4. True deletes the property once
        // it has been read to its end.
        if (XGetWindowProperty(display_.get(), window_, reply_property_, 0, LONG_MAX / 4, True,
                               AnyPropertyType, &value.type, &value.format, &count, &remaining,
                               &raw) != Success)
            return Property{};
        const XData data(raw);
        if (!data)
            return value;
        if (value.format == 32) {
            // Xlib hands 32-bit items to clients as longs.
            const auto* items = reinterpret_cast<const unsigned long*>(data.get());
            value.items.assign(items, items + count);
        } else {
            // `count` is in items, not bytes: 300 items of format 16 make 600 bytes.
            value.bytes.assign(reinterpret_cast<const char*>(data.get()),
                               count * static_cast<unsigned long>(value.format / 8));
        }
        return value;
    }

    std::string too_large() const {
        // Names the full limit, even when the check that failed was against the smaller budget
        // left after earlier values.
        return "The clipboard holds more than " + std::to_string(transfer_limit_) +
               " bytes, too much to read.";
    }

    std::expected<std::optional<Property>, std::string> read_in_pieces(std::size_t budget) {
        Property whole;
        for (;;) {
            if (!pump_until([&] { return piece_arrived_; })) {
                return std::unexpected(
                    std::string("The program that owns the clipboard stopped sending its data."));
            }
            // Pieces share the budget: with 1000 allowed and 900 read, the next piece may have 100
            // bytes.
            auto piece = take_property(budget - whole.bytes.size());
            if (!piece)
                return std::unexpected(piece.error());
            // An empty piece ends the transfer. `whole` keeps the type and format of the last
            // piece with data; if there was none, its format stays 0 and callers that look for 8
            // pass over it.
            if (piece->bytes.empty() && piece->items.empty())
                return whole;
            whole.type = piece->type;
            whole.format = piece->format;
            whole.bytes += piece->bytes;
        }
    }

    // Declared before `calls_` and so destroyed after it, which keeps the connection in place for
    // as long as the thread may run.
    platform::x11::XDisplay display_;
    int xfixes_event_base_ = 0;
    ::Atom clipboard_ = None;
    ::Atom incr_ = None;
    ::Atom reply_property_ = None;
    ::Window window_ = None;

    WorkerCalls calls_{std::string(kConnectionLost)};

    // Touched by the clipboard thread alone.
    std::optional<ClipboardContents> owned_;
    std::uint64_t changes_ = 0;
    int own_notices_awaited_ = 0;
    // The latest answer to our own request, empty while one is awaited. A property of None in it
    // means that the owner refused.
    std::optional<XSelectionEvent> reply_;
    bool piece_arrived_ = false;
    std::vector<Transfer> transfers_;
    std::size_t transfer_limit_ = kClipboardTransferLimit;
};

std::expected<std::unique_ptr<X11Clipboard>, std::string> X11Clipboard::open(
    std::size_t transfer_limit) {
    auto worker = Worker::start(transfer_limit);
    if (!worker)
        return std::unexpected(worker.error());
    return std::unique_ptr<X11Clipboard>(new X11Clipboard(std::move(*worker)));
}

// The base class deletes the worker through its virtual destructor, which joins the thread and
// then destroys the window.
X11Clipboard::~X11Clipboard() = default;

}  // namespace wim_dax::clipboard
