/*
 * Offers and reads the desktop's selection through portal calls, with a pipe for each transfer of
 * bytes. One shared state records either our own contents or the MIME types of another owner,
 * along with a change counter. `offer` fills it once the portal has accepted our selection, and
 * the owner signal overwrites it when another program takes over. Reads answer from our contents
 * while we own the selection and otherwise fetch the listed types from the portal. The state's
 * mutex is never held across a bus call or a transfer, so a slow program holds up no signal
 * handler.
 */
#include "platform/clipboard/portal_clipboard.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/clipboard/pipe_transfer.h"
#include "platform/log/log.h"
#include "platform/threads/thread.h"

namespace wim_dax::clipboard {
namespace {

namespace portal = platform::portal;

constexpr const char* kClipboardInterface = "org.freedesktop.portal.Clipboard";
constexpr std::string_view kLogTarget = "clipboard";
// The MIME types that carry text, the preferred one first; the first two are what we offer.
constexpr std::array<std::string_view, 5> kTextTypes = {"text/plain;charset=utf-8", "text/plain",
                                                        "UTF8_STRING", "STRING", "TEXT"};

// Exact names only: a text/plain with another charset is not a text type here and keeps its own
// name as a target.
bool is_text_type(std::string_view mime_type) {
    return std::find(kTextTypes.begin(), kTextTypes.end(), mime_type) != kTextTypes.end();
}

// Our targets as MIME types; names of X11's own conversions (TARGETS, TIMESTAMP...) have none.
std::vector<std::string> mime_types_of(const ClipboardContents& contents) {
    std::vector<std::string> types;
    for (const auto& [target, bytes] : contents.targets) {
        if (target == kTextTarget) {
            // One text target is announced under two types, so that programs that look only for
            // the plain name find it too.
            types.insert(types.end(), {std::string(kTextTypes[0]), std::string(kTextTypes[1])});
        } else if (target == kTransientTarget || target.find('/') != std::string::npos) {
            // The transient mark passes by name, whether or not it contains a slash.
            types.push_back(target);
        }
    }
    return types;
}

// All text types lead to the one text target, so a request for STRING gets the same bytes as one
// for text/plain. The pointer reaches into `contents` and is good only while that stays unchanged,
// which is why callers copy the bytes before they release the lock.
const std::string* bytes_for(const ClipboardContents& contents, std::string_view mime_type) {
    const std::string target(is_text_type(mime_type) ? kTextTarget : mime_type);
    const auto found = contents.targets.find(target);
    return found == contents.targets.end() ? nullptr : &found->second;
}

}  // namespace

// The clipboard holds this by shared pointer and the signal callbacks by weak ones, so a signal
// that arrives late finds nothing to lock. `mutex` guards `ours`, `offered` and `changes`; the two
// subscriptions are set in `open` and reset in the destructor without it.
struct PortalClipboard::State {
    std::mutex mutex;
    std::optional<ClipboardContents> ours;  // what we offer while we own the selection
    std::vector<std::string> offered;       // the MIME types of another owner
    // Goes up by one for each selection, ours or another program's. `mark_transient` offers the
    // contents anew and so raises it too.
    std::uint64_t changes = 0;
    portal::PortalBus::Subscription owner_changed;
    portal::PortalBus::Subscription transfer;
};

namespace {

using State = PortalClipboard::State;

// Whether a signal's arguments have the shape its handler reads; another sender's signal of
// the same name may have any.
bool has_shape(GVariant* arguments, const char* type) {
    // Must come before any g_variant_get, which requires a value that matches its format string.
    if (arguments && g_variant_is_of_type(arguments, G_VARIANT_TYPE(type))) {
        return true;
    }
    log::debug(kLogTarget, "A clipboard signal of another shape than {} was ignored", type);
    return false;
}

void on_owner_changed(State& state, GVariant* options) {
    // Stays false when the option is absent, so such a signal counts as a change to another owner.
    gboolean ours = FALSE;
    g_variant_lookup(options, "session_is_owner", "b", &ours);
    if (ours) {
        return;  // our own SetSelection, counted when it was made
    }
    const char** types = nullptr;
    std::vector<std::string> offered;
    if (g_variant_lookup(options, "mime_types", "^a&s", &types)) {
        for (const char** type = types; *type; ++type) {
            offered.emplace_back(*type);
        }
        // The "^a&s" format allocates only the array; its strings belong to `options`. Hence the
        // copies above, and a free of the array alone.
        g_free(types);
    }
    // All three change under one lock, so a reader never sees our contents next to another owner's
    // types. An owner that names no types leaves the list empty, and the clipboard then reads as
    // empty.
    std::lock_guard lock(state.mutex);
    state.ours.reset();
    state.offered = std::move(offered);
    ++state.changes;
}

// Writes our bytes of `mime_type` into the descriptor the portal hands out for `serial`.
void answer_transfer(const std::shared_ptr<portal::RemoteDesktopSession>& session,
                     const std::string& handle, std::uint32_t serial, std::string bytes,
                     bool have) {
    portal::PortalBus& bus = session->bus();
    // Becomes true only when all bytes went into the pipe. SelectionWriteDone reports it in either
    // case, so the portal also hears of a request that we could not fill.
    bool written = false;
    if (have) {
        auto fd = bus.call_for_fd(kClipboardInterface, "SelectionWrite",
                                  g_variant_new("(ou)", handle.c_str(), serial));
        written = fd && write_transfer(fd->get(), bytes);
        if (!fd) {
            log::warn(kLogTarget, "A paste of our clipboard failed: {}", fd.error());
        }
    }
    (void)bus.call(kClipboardInterface, "SelectionWriteDone",
                   g_variant_new("(oub)", handle.c_str(), serial, written));
}

void on_transfer(const std::weak_ptr<portal::RemoteDesktopSession>& weak_session,
                 const std::weak_ptr<State>& weak_state, GVariant* arguments) {
    if (!has_shape(arguments, "(osu)")) {
        return;
    }
    const char* handle = nullptr;
    const char* mime_type = nullptr;
    std::uint32_t serial = 0;
    // The handle and the type are borrowed from `arguments`, which the transfer thread may
    // outlive; that is why the thread gets the handle as a string of its own.
    g_variant_get(arguments, "(&o&su)", &handle, &mime_type, &serial);
    auto session = weak_session.lock();
    const auto state = weak_state.lock();
    // The signal may arrive while the clipboard or the session is going away, or may concern
    // another session.
    if (!session || !state || session->handle() != handle) {
        return;
    }
    // Copied under the lock, because a new owner may reset `ours` while the bytes are still being
    // written. `have` tells an empty value, which is written as zero bytes and reported as done,
    // from a type we do not hold.
    std::string bytes;
    bool have = false;
    {
        std::lock_guard lock(state->mutex);
        const std::string* found = state->ours ? bytes_for(*state->ours, mime_type) : nullptr;
        have = found != nullptr;
        if (found) {
            bytes = *found;
        }
    }
    // Off the bus thread, since large contents fill the pipe; the transfer's time limit ends
    // the thread when the reader does not read.
    // Detached: it holds the session, and through it the bus, by shared pointer.
    auto spawned = threads::spawn_detached(
        {.name = "clipboard-transfer"},
        [session, handle = std::string(handle), serial, bytes = std::move(bytes), have] {
            answer_transfer(session, handle, serial, bytes, have);
        });
    if (!spawned) {
        log::warn(kLogTarget, "A paste of our clipboard was not answered: {}", spawned.error());
    }
}

}  // namespace

PortalClipboard::PortalClipboard(std::shared_ptr<portal::RemoteDesktopSession> session,
                                 std::shared_ptr<Clipboard> fallback, std::size_t transfer_limit)
    : session_(std::move(session)),
      fallback_(std::move(fallback)),
      transfer_limit_(transfer_limit),
      state_(std::make_shared<State>()) {}

std::shared_ptr<PortalClipboard> PortalClipboard::open(
    std::shared_ptr<portal::RemoteDesktopSession> session, std::shared_ptr<Clipboard> fallback,
    std::size_t transfer_limit) {
    // The constructor is private, so std::make_shared cannot reach it.
    std::shared_ptr<PortalClipboard> clipboard(
        new PortalClipboard(std::move(session), std::move(fallback), transfer_limit));
    // The state owns the subscriptions, so callbacks with a strong pointer to it would keep alive
    // the very object whose end is to unsubscribe them.
    const std::weak_ptr<portal::RemoteDesktopSession> weak_session = clipboard->session_;
    const std::weak_ptr<State> weak_state = clipboard->state_;
    portal::PortalBus& bus = clipboard->session_->bus();
    clipboard->state_->owner_changed =
        bus.subscribe(kClipboardInterface, "SelectionOwnerChanged", portal::kPortalPath,
                      [weak_session, weak_state](const std::string&, GVariant* arguments) {
                          if (!has_shape(arguments, "(oa{sv})")) {
                              return;
                          }
                          const char* handle = nullptr;
                          GVariant* options = nullptr;
                          // The handle is borrowed, but "@a{sv}" returns a reference that the
                          // caller must drop, hence the unref below.
                          g_variant_get(arguments, "(&o@a{sv})", &handle, &options);
                          const portal::Variant held(options);
                          g_variant_unref(options);
                          const auto session = weak_session.lock();
                          const auto state = weak_state.lock();
                          if (session && state && session->handle() == handle) {
                              on_owner_changed(*state, options);
                          }
                      });
    clipboard->state_->transfer =
        bus.subscribe(kClipboardInterface, "SelectionTransfer", portal::kPortalPath,
                      [weak_session, weak_state](const std::string&, GVariant* arguments) {
                          on_transfer(weak_session, weak_state, arguments);
                      });
    return clipboard;
}

// A callback under way may hold the state beyond the clipboard's own end, so the subscriptions are
// dropped here rather than left to the state's destructor.
PortalClipboard::~PortalClipboard() {
    state_->owner_changed.reset();
    state_->transfer.reset();
}

// Asks the portal first and changes the state only on success, so a refusal leaves the previous
// contents and the change count as they were.
std::expected<void, std::string> PortalClipboard::offer(const ClipboardContents& contents) {
    const std::string handle = session_->handle();
    GVariantBuilder types;
    g_variant_builder_init(&types, G_VARIANT_TYPE_STRING_ARRAY);
    for (const std::string& type : mime_types_of(contents)) {
        g_variant_builder_add(&types, "s", type.c_str());
    }
    portal::Options options;
    options.add("mime_types", g_variant_builder_end(&types));
    auto set = session_->bus().call(kClipboardInterface, "SetSelection",
                                    g_variant_new("(o@a{sv})", handle.c_str(), options.end()));
    if (!set) {
        return std::unexpected("the desktop portal refused the clipboard: " + set.error());
    }
    std::lock_guard lock(state_->mutex);
    // Kept whole, including targets without a MIME type. Other programs are not offered those, but
    // our own `read_all` returns them.
    state_->ours = contents;
    state_->offered.clear();
    ++state_->changes;
    return {};
}

std::expected<std::string, std::string> PortalClipboard::read_type(const std::string& mime_type,
                                                                   std::size_t budget) {
    auto fd = session_->bus().call_for_fd(
        kClipboardInterface, "SelectionRead",
        g_variant_new("(os)", session_->handle().c_str(), mime_type.c_str()));
    if (!fd) {
        return std::unexpected(fd.error());
    }
    // The read stops at `budget`, while the refusal names the full limit. With a limit of 100 and
    // 70 bytes already read, a type of 40 bytes exceeds the budget of 30 and is reported as more
    // than 100.
    return read_transfer(fd->get(), budget, transfer_limit_);
}

std::expected<std::optional<std::string>, std::string> PortalClipboard::read_text() {
    if (!shared()) {
        return fallback_->read_text();
    }
    std::vector<std::string> offered;
    {
        std::lock_guard lock(state_->mutex);
        // Our own text needs no pipe. Contents without a text target give an empty result, not an
        // error.
        if (state_->ours) {
            const std::string* text = bytes_for(*state_->ours, kTextTypes[0]);
            return text ? std::optional(*text) : std::nullopt;
        }
        offered = state_->offered;
    }
    // Our order of preference decides, not the owner's: of STRING and text/plain, text/plain is
    // read. When that read fails, its error is returned and no other type is tried.
    for (const std::string_view type : kTextTypes) {
        if (std::find(offered.begin(), offered.end(), type) != offered.end()) {
            auto text = read_type(std::string(type), transfer_limit_);
            if (!text) {
                return std::unexpected(text.error());
            }
            return std::optional(std::move(*text));
        }
    }
    return std::nullopt;
}

// Replaces the whole contents with a single target, so other formats and an earlier transient mark
// are gone. The choice of the fallback is left to `write_all`.
std::expected<void, std::string> PortalClipboard::write_text(std::string_view text) {
    return write_all({{{std::string(kTextTarget), std::string(text)}}});
}

std::expected<ClipboardContents, std::string> PortalClipboard::read_all() {
    if (!shared()) {
        return fallback_->read_all();
    }
    std::vector<std::string> offered;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->ours) {
            return *state_->ours;
        }
        offered = state_->offered;
    }
    // The preferred text type first, so that its bytes stand for the text.
    std::stable_partition(offered.begin(), offered.end(),
                          [](const std::string& type) { return type == kTextTypes[0]; });
    ClipboardContents contents;
    std::size_t budget = transfer_limit_;  // for all types together
    std::optional<std::string> failure;
    for (const std::string& type : offered) {
        const std::string target(is_text_type(type) ? kTextTarget : type);
        // Several text types share one target: once text/plain;charset=utf-8 has been read,
        // UTF8_STRING is skipped. If the first one failed, the target is still missing and the
        // next text type gets its turn.
        if (contents.targets.contains(target)) {
            continue;
        }
        auto bytes = read_type(type, budget);
        // Left out when it cannot be read in full; nothing read at all is a failure, so that
        // no one takes it for an empty clipboard.
        if (!bytes) {
            log::debug(kLogTarget, "The clipboard's {} could not be read: {}", type, bytes.error());
            failure = std::move(bytes.error());
            continue;
        }
        // A limit of 100 and a first type of 60 bytes leave 40 for the rest. A later type of 50 is
        // then left out, while one of 30 after it still fits.
        budget -= bytes->size();
        contents.targets[target] = std::move(*bytes);
    }
    // An owner that offers no types leaves `failure` unset and gives empty contents.
    if (contents.targets.empty() && failure) {
        return std::unexpected(std::move(*failure));
    }
    return contents;
}

std::expected<void, std::string> PortalClipboard::write_all(const ClipboardContents& contents) {
    if (!shared()) {
        return fallback_->write_all(contents);
    }
    return offer(contents);
}

void PortalClipboard::mark_transient() {
    if (!shared()) {
        fallback_->mark_transient();
        return;
    }
    // The mark is a type of its own and must be announced, so a marked copy is offered again. The
    // lock has to be released before that, since `offer` takes the same mutex, which is not
    // recursive.
    std::optional<ClipboardContents> marked;
    {
        std::lock_guard lock(state_->mutex);
        marked = state_->ours;
    }
    // Another program owns the selection, so there is nothing of ours to mark.
    if (!marked) {
        return;
    }
    marked->targets[std::string(kTransientTarget)] = std::string(kTransientValue);
    if (auto offered = offer(*marked); !offered) {
        log::debug(kLogTarget, "The clipboard was not marked transient: {}", offered.error());
    }
}

bool PortalClipboard::reaches_other_programs() {
    return shared() || fallback_->reaches_other_programs();
}

// The fallback counts on its own. Once the session begins to share its clipboard, the numbers come
// from another counter, so a difference across that moment does not tell how many changes there
// were.
std::optional<std::uint64_t> PortalClipboard::change_count() {
    if (!shared()) {
        return fallback_->change_count();
    }
    std::lock_guard lock(state_->mutex);
    return state_->changes;
}

}  // namespace wim_dax::clipboard
