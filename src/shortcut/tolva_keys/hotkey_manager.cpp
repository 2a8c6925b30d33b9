/*
 * Matches keyboard events against registered hotkeys and queues a press or release for the owner
 * to poll. A listener feeds the matching thread, which looks up hotkeys in a registry shared with
 * the owner's calls under one mutex. Registering and unregistering also change the blocking set,
 * which the listener reads to decide what to grab. Both then wait a limited time for that change
 * to be applied.
 */
#include "shortcut/tolva_keys/hotkey_manager.h"

#include <atomic>
#include <mutex>
#include <set>
#include <vector>

#include "platform/threads/channel.h"
#include "platform/threads/thread.h"
#include "shortcut/tolva_keys/blocking_set.h"
#include "shortcut/tolva_keys/keyboard_listener.h"

namespace wim_dax::shortcut::tolva_keys {
namespace {

using namespace std::chrono_literals;

// Registration returns once the listener has grabbed the keys; a listener that stopped
// answering must not hang the caller.
constexpr auto kGrabWait = 1s;

struct Registry {
    std::mutex mutex;
    std::map<HotkeyId, Hotkey> hotkeys;
    // Hotkeys whose Pressed was reported and whose Released is still due.
    std::set<HotkeyId> pressed;
    std::uint32_t next_id = 0;
};

// The events one keyboard event decides, in the registry's order.
std::vector<HotkeyEvent> match(Registry& registry, const KeyboardEvent& event) {
    std::vector<HotkeyEvent> decided;
    for (const auto& [id, hotkey] : registry.hotkeys) {
        if (event.is_key_down) {
            // A repeated key-down finds the id in pressed and reports nothing, so holding a key
            // gives one Pressed.
            if (!registry.pressed.contains(id) && hotkey.matches(event.modifiers, event.key)) {
                registry.pressed.insert(id);
                decided.push_back({id, HotkeyState::Pressed});
            }
            continue;
        }
        if (!registry.pressed.contains(id)) {
            continue;
        }
        // Letting go of the main key ends the hotkey whatever modifiers remain. A modifier release
        // ends it once the remaining modifiers no longer match. If the modifier goes up first, the
        // later key-up finds the id gone from pressed and adds no second Released.
        const bool released =
            event.key ? hotkey.key == event.key : !hotkey.modifiers.matches(event.modifiers);
        if (released) {
            registry.pressed.erase(id);
            decided.push_back({id, HotkeyState::Released});
        }
    }
    return decided;
}

// Owns the listener, so returning from here also shuts that down. The 100 ms limit on each wait
// bounds how long a cleared running flag goes unnoticed.
void run_matching(KeyboardListener listener, std::shared_ptr<Registry> registry,
                  std::shared_ptr<std::atomic<bool>> running, threads::Sender<HotkeyEvent> events) {
    while (running->load()) {
        auto event = listener.recv_timeout(100ms);
        if (!event) {
            if (event.error() == threads::RecvError::Closed) {
                return;
            }
            continue;
        }
        // Taken only after an event has arrived, so registration is not locked out while the
        // thread waits for input.
        std::lock_guard lock(registry->mutex);
        for (const HotkeyEvent& decided : match(*registry, *event)) {
            if (!events.send(decided)) {
                return;
            }
        }
    }
}

}  // namespace

struct HotkeyManager::Impl {
    threads::Receiver<HotkeyEvent> events;
    std::shared_ptr<Registry> registry = std::make_shared<Registry>();
    std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<BlockingSet> blocking = std::make_shared<BlockingSet>();
    threads::Thread thread;

    // The thread is joined before the members are destroyed. The joinable check covers an Impl
    // dropped by create before a thread was stored in it.
    ~Impl() {
        running->store(false);
        if (thread.joinable()) {
            thread.join();
        }
    }
};

std::expected<HotkeyManager, HotkeyError> HotkeyManager::create(
    std::shared_ptr<platform::keyboard::KeyInputBackend> backend) {
    auto impl = std::make_unique<Impl>();
    auto listener = KeyboardListener::create(impl->blocking, std::move(backend));
    if (!listener) {
        return std::unexpected(listener.error());
    }
    auto [sender, receiver] = threads::make_channel<HotkeyEvent>();
    impl->events = std::move(receiver);
    auto thread =
        threads::spawn({}, [listener = std::make_shared<KeyboardListener>(std::move(*listener)),
                            registry = impl->registry, running = impl->running,
                            events = std::move(sender)]() mutable {
            run_matching(std::move(*listener), std::move(registry), std::move(running),
                         std::move(events));
        });
    if (!thread) {
        return std::unexpected(HotkeyError::event_tap_creation(thread.error()));
    }
    impl->thread = std::move(*thread);
    return HotkeyManager(std::move(impl));
}

HotkeyManager::HotkeyManager(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HotkeyManager::HotkeyManager(HotkeyManager&&) noexcept = default;
HotkeyManager& HotkeyManager::operator=(HotkeyManager&&) noexcept = default;
HotkeyManager::~HotkeyManager() = default;

std::expected<HotkeyId, HotkeyError> HotkeyManager::register_hotkey(const Hotkey& hotkey) {
    std::uint64_t version = 0;
    HotkeyId id;
    {
        // One lock spans the duplicate check, the new id and both insertions, so two callers
        // cannot register equal hotkeys at once.
        std::lock_guard lock(impl_->registry->mutex);
        for (const auto& [held_by, registered] : impl_->registry->hotkeys) {
            if (registered == hotkey) {
                return std::unexpected(HotkeyError::already_registered(
                    hotkey.display() + " (id: " + held_by.debug() + ")"));
            }
        }
        // Ids count up from 0, and unregistering does not give a number back.
        id = HotkeyId{impl_->registry->next_id++};
        impl_->registry->hotkeys.emplace(id, hotkey);
        version = impl_->blocking->insert(hotkey);
    }
    // Waits with the registry unlocked, so the matching thread can go on handling events. The id
    // is returned even if the wait runs out.
    impl_->blocking->wait_applied(version, kGrabWait);
    return id;
}

std::expected<void, HotkeyError> HotkeyManager::unregister_hotkey(HotkeyId id) {
    std::uint64_t version = 0;
    {
        std::lock_guard lock(impl_->registry->mutex);
        const auto found = impl_->registry->hotkeys.find(id);
        if (found == impl_->registry->hotkeys.end()) {
            return std::unexpected(HotkeyError::hotkey_not_found(id));
        }
        // The blocking set needs the hotkey itself, so this comes before the erase that
        // invalidates found. The id may stay in pressed, but match walks hotkeys and passes over
        // it.
        version = impl_->blocking->erase(found->second);
        impl_->registry->hotkeys.erase(found);
    }
    impl_->blocking->wait_applied(version, kGrabWait);
    return {};
}

std::optional<platform::keyboard::ShortcutRefusal> HotkeyManager::refusal(
    const Hotkey& hotkey) const {
    return impl_->blocking->refusal(hotkey);
}

std::optional<HotkeyEvent> HotkeyManager::try_recv() {
    auto event = impl_->events.try_recv();
    // Any failure to receive becomes an empty result, so a caller cannot tell a quiet queue from a
    // closed one.
    if (!event) {
        return std::nullopt;
    }
    return *event;
}

}  // namespace wim_dax::shortcut::tolva_keys
