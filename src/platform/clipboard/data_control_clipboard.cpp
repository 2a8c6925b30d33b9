/*
 * Offers and reads the clipboard through a Wayland data-control device, with one thread doing the
 * protocol work once it has started. That thread alternates between queued tasks and compositor
 * events: tasks set or read a selection, while the event callbacks keep track of the current
 * offer, the change count and the sources we own. An offer is announced first, then gets its
 * types, and becomes the selection by a later event. Data moves through pipes, written when
 * another program asks for ours and read when we ask for theirs. Contents we own are answered from
 * memory.
 */
#include "platform/clipboard/data_control_clipboard.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <vector>

#include "platform/clipboard/clipboard_targets.h"
#include "platform/clipboard/pipe_transfer.h"
#include "platform/clipboard/worker_calls.h"
#include "platform/log/log.h"
#include "platform/posix/unique_fd.h"
#include "platform/threads/thread.h"
#include "platform/wayland/data_control_protocol.h"
#include "platform/wayland/wayland_connection.h"

namespace wim_dax::clipboard {
namespace {

namespace dc = platform::wayland::data_control;
using platform::wayland::Proxy;
using platform::wayland::WaylandConnection;

constexpr std::string_view kLogTarget = "wim_dax::clipboard";
// Longest wait for events in one turn of loop(), so an idle thread looks at its stop conditions
// about five times a second.
constexpr auto kIdleWait = std::chrono::milliseconds(200);
constexpr std::string_view kConnectionLost =
    "The connection to the Wayland compositor was lost, so the clipboard cannot be used.";

// The text types asked for first, in the order of preference; "text/plain" is UTF-8 on Wayland.
constexpr std::string_view kTextTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "TEXT",
                                           "STRING", "text/plain"};

}  // namespace

class DataControlClipboard::Worker final : public ClipboardWorker {
public:
    static std::expected<std::unique_ptr<Worker>, std::string> start(DataControlNaming naming,
                                                                     std::size_t transfer_limit) {
        auto connection = WaylandConnection::connect();
        if (!connection)
            return std::unexpected(connection.error());
        const dc::Interfaces& interfaces =
            naming == DataControlNaming::Wlroots ? dc::wlr_interfaces() : dc::ext_interfaces();
        auto worker =
            std::unique_ptr<Worker>(new Worker(std::move(*connection), interfaces, transfer_limit));
        // Binding makes its round trips on the caller's thread, so it must be over before the
        // clipboard thread starts to use the same connection.
        if (auto bound = worker->bind(); !bound)
            return std::unexpected(bound.error());
        if (auto started =
                worker->calls_.start("wayland-clipboard", [raw = worker.get()] { raw->loop(); });
            !started)
            return std::unexpected(started.error());
        return worker;
    }

    ~Worker() { calls_.stop(); }

    WorkerCalls& calls() override { return calls_; }

    // The tasks, all on the clipboard thread.

    std::expected<void, std::string> write(ClipboardContents contents) override {
        if (contents.targets.empty())
            return clear();
        auto source = std::make_unique<OwnedSource>();
        source->worker = this;
        source->contents = std::move(contents);
        source->proxy = Proxy(wl_proxy_marshal_flags(manager_.get(), dc::kManagerCreateDataSource,
                                                     interfaces_.source, 1, 0, nullptr),
                              dc::kSourceDestroy);
        // The listener keeps a raw pointer to the source. Moving the unique_ptr into owned_ and
        // later into retired_ leaves the object where it is, so the pointer stays good.
        wl_proxy_add_listener(
            source->proxy.get(),
            reinterpret_cast<void (**)(void)>(const_cast<dc::SourceListener*>(&kSourceListener)),
            source.get());
        // Types must be offered before the source becomes the selection, since the protocol does
        // not allow adding them afterwards.
        for (const std::string& type : offered_targets(source->contents))
            wl_proxy_marshal_flags(source->proxy.get(), dc::kSourceOffer, nullptr, 1, 0,
                                   type.c_str());
        wl_proxy_marshal_flags(device_.get(), dc::kDeviceSetSelection, nullptr,
                               wl_proxy_get_version(device_.get()), 0, source->proxy.get());
        // The replaced source may still be asked for data and has a cancelled event to come, so it
        // is kept. owned_ must name the new source before the round trip, because on_cancelled
        // tells the current source from an old one by comparing with it.
        if (owned_)
            retired_.push_back(std::move(owned_));
        owned_ = std::move(source);
        // The change count must include this write before the caller reads it: the compositor
        // announces our own selection to us before it answers the round trip.
        return connection_->roundtrip();
    }

    // No selection at all, as before the first copy of a session.
    std::expected<void, std::string> clear() {
        wl_proxy_marshal_flags(device_.get(), dc::kDeviceSetSelection, nullptr,
                               wl_proxy_get_version(device_.get()), 0, nullptr);
        if (owned_)
            retired_.push_back(std::move(owned_));
        return connection_->roundtrip();
    }

    std::expected<ClipboardContents, std::string> read_all() override {
        // Answered from memory: reading our own offer through a pipe would wait on this thread for
        // bytes that on_send can write only on this same thread.
        if (owned_)
            return owned_->contents;
        ClipboardContents contents;
        if (!selection_)
            return contents;
        std::size_t budget = transfer_limit_;  // for all types together
        std::optional<std::string> failure;
        for (const std::string& type : selection_->types) {
            if (is_meta_target(type) || contents.targets.contains(type))
                continue;
            auto data = receive(type, budget);
            // A type that cannot be read in full is left out, so the others can still be put
            // back; only when none could be read is there nothing to put back.
            if (!data) {
                log::debug(kLogTarget, "The clipboard's {} could not be read: {}", type,
                           data.error());
                failure = std::move(data.error());
                continue;
            }
            // receive() returns at most `budget` bytes, so this cannot wrap: from a limit of 100,
            // a type of 60 bytes leaves 40 for the rest.
            budget -= data->size();
            contents.targets[type] = std::move(*data);
        }
        if (contents.targets.empty() && failure)
            return std::unexpected(std::move(*failure));
        return contents;
    }

    std::expected<std::optional<std::string>, std::string> read_text() override {
        if (owned_)
            return text_of(owned_->contents);
        if (!selection_)
            return std::nullopt;
        // The first preferred type on offer decides: if reading it fails, the error is returned
        // and no other type is tried.
        for (const std::string_view type : kTextTypes) {
            if (std::ranges::find(selection_->types, type) == selection_->types.end())
                continue;
            auto data = receive(std::string(type), transfer_limit_);
            if (!data)
                return std::unexpected(data.error());
            ClipboardContents read;
            // text_of() does not look under "text/plain", so those bytes are filed under the UTF-8
            // target. Bytes of "STRING" keep their name and are converted from Latin-1 there.
            read.targets[type == "text/plain" ? std::string(kTextTarget) : std::string(type)] =
                std::move(*data);
            return text_of(read);
        }
        return std::nullopt;
    }

    // A selection's types are fixed when it is set, so the marker comes with a new selection.
    std::expected<void, std::string> mark_transient() override {
        if (!owned_)
            return {};
        // A copy, since the old source goes to retired_ and may still have to send its bytes. The
        // new selection also raises the change count.
        ClipboardContents marked = owned_->contents;
        marked.targets[std::string(kTransientTarget)] = std::string(kTransientValue);
        return write(std::move(marked));
    }

    std::expected<std::uint64_t, std::string> change_count() override {
        // The round trip lets selection events already sent by the compositor run on_selection
        // before the count is read.
        if (auto answered = connection_->roundtrip(); !answered)
            return std::unexpected(answered.error());
        return changes_;
    }

private:
    struct Offer {
        Proxy proxy;
        std::vector<std::string> types;
    };

    struct OwnedSource {
        Worker* worker = nullptr;
        Proxy proxy;
        ClipboardContents contents;
    };

    Worker(std::unique_ptr<WaylandConnection> connection, const dc::Interfaces& interfaces,
           std::size_t transfer_limit)
        : connection_(std::move(connection)),
          interfaces_(interfaces),
          transfer_limit_(transfer_limit) {}

    std::expected<void, std::string> bind() {
        // Version 1 of wl_seat has no release request, so no destroy opcode is given.
        seat_ = Proxy(connection_->bind(wl_seat_interface, 1), std::nullopt);
        if (!seat_)
            return std::unexpected(std::string("The Wayland compositor offers no seat."));
        manager_ = Proxy(connection_->bind(*interfaces_.manager, interfaces_.manager->version),
                         dc::kManagerDestroy);
        if (!manager_) {
            return std::unexpected("The Wayland compositor does not offer " +
                                   std::string(interfaces_.manager->name) +
                                   ", which the clipboard needs.");
        }
        device_ = Proxy(
            wl_proxy_marshal_flags(manager_.get(), dc::kManagerGetDataDevice, interfaces_.device,
                                   wl_proxy_get_version(manager_.get()), 0, nullptr, seat_.get()),
            dc::kDeviceDestroy);
        // Attached before the round trip, or the first offer and selection events would find no
        // listener. It holds a raw pointer to this Worker, which must therefore stay at its
        // address.
        wl_proxy_add_listener(
            device_.get(),
            reinterpret_cast<void (**)(void)>(const_cast<dc::DeviceListener*>(&kDeviceListener)),
            this);
        // The compositor tells the current selection at once.
        return connection_->roundtrip();
    }

    // A failed dispatch and on_finished both set lost_, so either ends the loop; calls_.end() runs
    // then as well as after a stop request.
    void loop() {
        while (!calls_.stop_requested() && !lost_) {
            calls_.run_pending();
            if (auto handled = connection_->dispatch(calls_.wake_fd(), kIdleWait); !handled) {
                log::warn(kLogTarget, "{}", handled.error());
                lost_ = true;
            }
            // Drained before the tasks run again: doing it after them could swallow the wake of a
            // call that came in between.
            calls_.drain_wake();
        }
        calls_.end();
    }

    // Asks the selection's owner for `type`, at most `budget` bytes of it.
    std::expected<std::string, std::string> receive(const std::string& type, std::size_t budget) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return std::unexpected(std::string("Could not make a pipe to read the clipboard."));
        posix::UniqueFd reader(ends[0]);
        // libwayland duplicates the descriptor it sends, so our write end is closed right after;
        // while it stayed open, the reader would not see the end of the data.
        wl_proxy_marshal_flags(selection_->proxy.get(), dc::kOfferReceive, nullptr, 1, 0,
                               type.c_str(), ends[1]);
        ::close(ends[1]);
        // The request may still sit in the send buffer, and the owner cannot write before it has
        // left.
        if (auto sent = connection_->flush(); !sent)
            return std::unexpected(sent.error());
        return read_transfer(reader.get(), budget, transfer_limit_);
    }

    // Protocol events.

    static void on_data_offer(void* data, wl_proxy*, wl_proxy* offer) {
        auto* self = static_cast<Worker*>(data);
        auto incoming = std::make_unique<Offer>();
        incoming->proxy = Proxy(offer, dc::kOfferDestroy);
        wl_proxy_add_listener(
            offer,
            reinterpret_cast<void (**)(void)>(const_cast<dc::OfferListener*>(&kOfferListener)),
            incoming.get());
        self->incoming_[offer] = std::move(incoming);
    }

    static void on_offer_type(void* data, wl_proxy*, const char* type) {
        static_cast<Offer*>(data)->types.emplace_back(type);
    }

    std::unique_ptr<Offer> take_incoming(wl_proxy* offer) {
        auto found = incoming_.find(offer);
        if (found == incoming_.end())
            return nullptr;
        auto taken = std::move(found->second);
        incoming_.erase(found);
        return taken;
    }

    static void on_selection(void* data, wl_proxy*, wl_proxy* offer) {
        auto* self = static_cast<Worker*>(data);
        ++self->changes_;
        // Replacing selection_ drops the previous offer. A null offer means that nobody holds a
        // selection, and it counts as a change as well.
        self->selection_ = offer != nullptr ? self->take_incoming(offer) : nullptr;
    }

    static void on_primary_selection(void* data, wl_proxy*, wl_proxy* offer) {
        // Taken out and destroyed at once, without counting a change; left in incoming_, such
        // offers would pile up.
        if (offer != nullptr)
            static_cast<Worker*>(data)->take_incoming(offer);
    }

    static void on_finished(void* data, wl_proxy*) {
        auto* self = static_cast<Worker*>(data);
        log::warn(kLogTarget, "The compositor ended our clipboard device");
        self->lost_ = true;
    }

    static void on_send(void* data, wl_proxy*, const char* type, std::int32_t fd) {
        // Owns the descriptor, so it is closed on return even when there are no bytes for the
        // type; the close is how the reader learns that the data ended.
        const posix::UniqueFd target(fd);
        const auto* source = static_cast<OwnedSource*>(data);
        const auto bytes = offered_data(source->contents, type);
        if (bytes && !write_transfer(target.get(), *bytes))
            log::debug(kLogTarget, "A client stopped reading our clipboard selection");
    }

    static void on_cancelled(void* data, wl_proxy*) {
        auto* source = static_cast<OwnedSource*>(data);
        Worker* self = source->worker;
        if (self->owned_.get() == source) {
            // The selection is no longer ours, so reads go by selection_ again. The reset destroys
            // `source`, so nothing may use it afterwards.
            self->owned_.reset();
            return;
        }
        std::erase_if(self->retired_, [&](const auto& old) { return old.get() == source; });
    }

    // libwayland picks the callback by event number, so the order of the entries must match the
    // protocol's.
    static constexpr dc::DeviceListener kDeviceListener = {on_data_offer, on_selection, on_finished,
                                                           on_primary_selection};
    static constexpr dc::SourceListener kSourceListener = {on_send, on_cancelled};
    static constexpr dc::OfferListener kOfferListener = {on_offer_type};

    // Declared first, so that it is closed after every object of it.
    std::unique_ptr<WaylandConnection> connection_;
    const dc::Interfaces& interfaces_;
    const std::size_t transfer_limit_;
    Proxy seat_;
    Proxy manager_;
    Proxy device_;

    WorkerCalls calls_{std::string(kConnectionLost)};

    // Touched by the clipboard thread alone.
    std::map<wl_proxy*, std::unique_ptr<Offer>> incoming_;
    std::unique_ptr<Offer> selection_;
    std::unique_ptr<OwnedSource> owned_;
    // Our earlier selections, until the compositor lets them go.
    std::vector<std::unique_ptr<OwnedSource>> retired_;
    std::uint64_t changes_ = 0;
    bool lost_ = false;
};

// Worker::start() does the steps that can fail, so an object is returned only once the device is
// bound and the thread started.
std::expected<std::unique_ptr<DataControlClipboard>, std::string> DataControlClipboard::open(
    DataControlNaming naming, std::size_t transfer_limit) {
    auto worker = Worker::start(naming, transfer_limit);
    if (!worker)
        return std::unexpected(worker.error());
    return std::unique_ptr<DataControlClipboard>(new DataControlClipboard(std::move(*worker)));
}

DataControlClipboard::~DataControlClipboard() = default;

}  // namespace wim_dax::clipboard
