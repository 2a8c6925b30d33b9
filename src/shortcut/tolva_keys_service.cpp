#include "shortcut/tolva_keys_service.h"

#include <map>
#include <variant>

#include <fmt/core.h>

#include "platform/log/log.h"
#include "shortcut/handler.h"
#include "shortcut/tolva_keys/hotkey_manager.h"

namespace wim_dax::shortcut {

using Reply = std::expected<void, std::string>;

struct RegisterCommand {
    std::string binding_id;
    std::string hotkey;
    threads::Sender<Reply> response;
};

struct UnregisterCommand {
    std::string binding_id;
    threads::Sender<Reply> response;
};

struct ShutdownCommand {};

struct ManagerCommand {
    std::variant<RegisterCommand, UnregisterCommand, ShutdownCommand> command;
};

namespace {

using namespace std::chrono_literals;
using tolva_keys::Hotkey;
using tolva_keys::HotkeyId;
using tolva_keys::HotkeyManager;

struct Registered {
    std::string binding_id;
    std::string text;  // as the Register command carried it
    Hotkey hotkey;
};

// What only the manager thread touches.
class ManagerLoop {
public:
    ManagerLoop(AppHandle& app, HotkeyManager manager) : app_(app), manager_(std::move(manager)) {}

    void run(threads::Receiver<ManagerCommand>& commands);

private:
    void drain_events();
    Reply register_binding(const std::string& binding_id, const std::string& text);
    Reply unregister_binding(const std::string& binding_id);
    void remember(HotkeyId id, Registered registered);

    AppHandle& app_;
    HotkeyManager manager_;
    std::map<std::string, HotkeyId> binding_hotkeys_;
    std::map<HotkeyId, Registered> hotkey_bindings_;
};

void ManagerLoop::run(threads::Receiver<ManagerCommand>& commands) {
    for (;;) {
        drain_events();
        auto command = commands.recv_timeout(10ms);
        if (!command) {
            if (command.error() == threads::RecvError::Closed) {
                log::info(kLogTarget, "Command channel disconnected, shutting down");
                return;
            }
            continue;
        }
        if (std::holds_alternative<ShutdownCommand>(command->command)) {
            log::info(kLogTarget, "tolva-keys manager thread shutting down");
            return;
        }
        if (auto* add = std::get_if<RegisterCommand>(&command->command)) {
            (void)add->response.send(register_binding(add->binding_id, add->hotkey));
        } else if (auto* remove = std::get_if<UnregisterCommand>(&command->command)) {
            (void)remove->response.send(unregister_binding(remove->binding_id));
        }
    }
}

void ManagerLoop::drain_events() {
    while (const auto event = manager_.try_recv()) {
        const auto found = hotkey_bindings_.find(event->id);
        if (found == hotkey_bindings_.end()) {
            continue;
        }
        const bool pressed = event->state == tolva_keys::HotkeyState::Pressed;
        log::debug(kLogTarget, "tolva-keys event: binding={}, hotkey={}, state={}",
                   found->second.binding_id, found->second.text, pressed ? "Pressed" : "Released");
        handle_shortcut_event(app_, found->second.binding_id, found->second.text, pressed);
    }
}

void ManagerLoop::remember(HotkeyId id, Registered registered) {
    binding_hotkeys_[registered.binding_id] = id;
    hotkey_bindings_.insert_or_assign(id, std::move(registered));
}

Reply ManagerLoop::register_binding(const std::string& binding_id, const std::string& text) {
    const auto hotkey = Hotkey::parse(text);
    if (!hotkey) {
        return std::unexpected(
            fmt::format("Failed to parse hotkey '{}': {}", text, hotkey.error().text()));
    }
    // A binding holds one hotkey: the one it had goes first, so that it stops firing, and
    // comes back if the new one is refused.
    std::optional<Registered> previous;
    if (const auto held = binding_hotkeys_.find(binding_id); held != binding_hotkeys_.end()) {
        const HotkeyId old_id = held->second;
        if (manager_.unregister_hotkey(old_id)) {
            previous = hotkey_bindings_.at(old_id);
            hotkey_bindings_.erase(old_id);
            binding_hotkeys_.erase(held);
        }
    }
    const auto id = manager_.register_hotkey(*hotkey);
    if (!id) {
        if (previous) {
            if (const auto restored = manager_.register_hotkey(previous->hotkey)) {
                remember(*restored, std::move(*previous));
            }
        }
        return std::unexpected("Failed to register hotkey: " + id.error().text());
    }
    remember(*id, Registered{binding_id, text, *hotkey});
    const auto refused = manager_.refusal(*hotkey);
    app_.binding_clashes().registered(binding_id, text, refused ? &*refused : nullptr);
    // The binding's own text ("ctrl+alt+space"), not the hotkey's canonical form with its
    // other keyboard's names.
    log::debug(kLogTarget, "Registered tolva-keys shortcut: {} -> {}", binding_id, text);
    return {};
}

Reply ManagerLoop::unregister_binding(const std::string& binding_id) {
    const auto held = binding_hotkeys_.find(binding_id);
    if (held == binding_hotkeys_.end()) {
        return {};
    }
    const HotkeyId id = held->second;
    binding_hotkeys_.erase(held);
    if (auto removed = manager_.unregister_hotkey(id); !removed) {
        return std::unexpected("Failed to unregister hotkey: " + removed.error().text());
    }
    hotkey_bindings_.erase(id);
    app_.binding_clashes().removed(binding_id);
    log::debug(kLogTarget, "Unregistered tolva-keys shortcut: {}", binding_id);
    return {};
}

void tolva_keys_manager_loop(AppHandle& app, threads::Receiver<ManagerCommand> commands,
                             threads::Sender<Reply> startup) {
    log::info(kLogTarget, "tolva-keys manager thread started");
    auto manager = HotkeyManager::create(app.key_input());
    if (!manager) {
        auto error = "Failed to create HotkeyManager: " + manager.error().text();
        log::error(kLogTarget, "{}", error);
        (void)startup.send(std::unexpected(std::move(error)));
        return;
    }
    (void)startup.send(Reply{});
    ManagerLoop loop(app, std::move(*manager));
    loop.run(commands);
    log::info(kLogTarget, "tolva-keys manager thread stopped");
}

}  // namespace

std::expected<std::shared_ptr<TolvaKeysState>, std::string> TolvaKeysState::start(AppHandle& app) {
    auto [command_sender, command_receiver] = threads::make_channel<ManagerCommand>();
    auto [startup_sender, startup_receiver] = threads::make_channel<Reply>();
    auto thread = threads::spawn(
        {}, [&app,
             commands =
                 std::make_shared<threads::Receiver<ManagerCommand>>(std::move(command_receiver)),
             startup = std::move(startup_sender)]() mutable {
            tolva_keys_manager_loop(app, std::move(*commands), std::move(startup));
        });
    if (!thread) {
        return std::unexpected(thread.error());
    }
    const auto started = startup_receiver.recv();
    if (!started || !*started) {
        thread->join();
        if (!started) {
            return std::unexpected(std::string("TolvaKeys manager thread failed to initialize"));
        }
        return std::unexpected(started->error());
    }
    std::shared_ptr<TolvaKeysState> state(new TolvaKeysState());
    state->command_sender_ = std::move(command_sender);
    state->manager_thread_ = std::move(*thread);
    return state;
}

TolvaKeysState::~TolvaKeysState() {
    recording_loop_active->store(false);
    recording_active = false;
    {
        std::lock_guard lock(command_mutex_);
        (void)command_sender_.send(ManagerCommand{ShutdownCommand{}});
    }
    {
        std::lock_guard lock(thread_mutex_);
        if (manager_thread_.joinable()) {
            manager_thread_.join();
        }
    }
    std::lock_guard lock(recording_mutex);
    if (recording_thread.joinable()) {
        recording_thread.join();
    }
}

std::expected<void, std::string> TolvaKeysState::request(ManagerCommand command,
                                                         std::string_view what) {
    auto [reply_sender, reply_receiver] = threads::make_channel<Reply>();
    if (auto* add = std::get_if<RegisterCommand>(&command.command)) {
        add->response = std::move(reply_sender);
    } else if (auto* remove = std::get_if<UnregisterCommand>(&command.command)) {
        remove->response = std::move(reply_sender);
    }
    {
        std::lock_guard lock(command_mutex_);
        if (!command_sender_.send(std::move(command))) {
            return std::unexpected(fmt::format("Failed to send {} command", what));
        }
    }
    auto reply = reply_receiver.recv();
    if (!reply) {
        return std::unexpected(fmt::format("Failed to receive {} response", what));
    }
    return *reply;
}

std::expected<void, std::string> TolvaKeysState::register_shortcut(
    const settings::ShortcutBinding& binding) {
    return request(ManagerCommand{RegisterCommand{binding.id, binding.current_binding, {}}},
                   "register");
}

std::expected<void, std::string> TolvaKeysState::unregister_shortcut(
    const std::string& binding_id) {
    return request(ManagerCommand{UnregisterCommand{binding_id, {}}}, "unregister");
}

void register_tolva_keys_cancel_shortcut(AppHandle& app) {
    const auto cancel = cancel_binding(app);
    const auto state = app.tolva_keys.get();
    if (!cancel || !state) {
        return;
    }
    if (auto registered = state->register_shortcut(*cancel); !registered) {
        log::error(kLogTarget, "Failed to register cancel shortcut: {}", registered.error());
    }
}

void unregister_tolva_keys_cancel_shortcut(AppHandle& app) {
    const auto cancel = cancel_binding(app);
    const auto state = app.tolva_keys.get();
    if (cancel && state) {
        (void)state->unregister_shortcut(cancel->id);
    }
}

}  // namespace wim_dax::shortcut
