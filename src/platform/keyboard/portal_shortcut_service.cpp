/*
 * Keeps a set of shortcut bindings, has the desktop portal bind them, and turns the portal's
 * signals back into handler calls. register_shortcut() and unregister_shortcut() only edit
 * `bindings_` and raise `generation_`; the thread in run() notices the new count, waits for the
 * set to settle and passes a copy to bind(), which replaces the portal session. Signals take the
 * other way: deliver() matches session and id, then calls the stored handler. `mutex_` guards what
 * both sides share and is not held during portal or handler calls.
 */
#include "platform/keyboard/portal_shortcut_service.h"

#include <X11/Xlib.h>

#include <fmt/core.h>

#include "platform/keyboard/key_input.h"
#include "platform/keyboard/shortcut_text.h"
#include "platform/log/log.h"

namespace wim_dax::platform::keyboard {
namespace {

constexpr const char* kGlobalShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr std::string_view kLogTarget = "portal";
// Limits CreateSession alone; BindShortcuts may wait on the user and gets `answer_limit` instead,
// two minutes by default.
constexpr std::chrono::seconds kSetupLimit{30};

std::expected<std::string, std::string> create_session(portal::PortalBus& bus) {
    portal::Options options;
    options.add("session_handle_token", g_variant_new_string(bus.new_token().c_str()));
    auto response = bus.request(kGlobalShortcuts, "CreateSession", {}, options, kSetupLimit);
    if (!response) {
        return std::unexpected(response.error());
    }
    auto handle = portal::lookup_text(response->results.get(), "session_handle");
    if (response->code != portal::kResponseSuccess || !handle) {
        return std::unexpected(std::string("the desktop portal made no shortcut session"));
    }
    return *handle;
}

// "transcribe (Ctrl+Alt+Space), ..." from BindShortcuts' results: what the desktop chose.
std::string chosen_triggers(GVariant* results) {
    GVariant* shortcuts = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
    if (!shortcuts) {
        return "none";
    }
    const portal::Variant held(shortcuts);
    // The lookup returned a reference of its own, which this gives back; the loop below relies on
    // `held` to keep the array alive.
    g_variant_unref(shortcuts);
    std::string listed;
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const char* id = nullptr;
    GVariant* properties = nullptr;
    // `&s` borrows the id from the array, while `@a{sv}` hands out a new reference each round,
    // which must be dropped.
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
        const auto trigger = portal::lookup_text(properties, "trigger_description");
        g_variant_unref(properties);
        listed += fmt::format("{}{} ({})", listed.empty() ? "" : ", ", id,
                              trigger && !trigger->empty() ? *trigger : "no trigger");
    }
    return listed.empty() ? "none" : listed;
}

}  // namespace

// Writes the modifiers in table order, whatever order the user typed, and skips bits outside the
// table such as Caps Lock. Shift and Super with F5 give "SHIFT+LOGO+F5"; a keysym Xlib has no name
// for becomes a hexadecimal number.
std::string PortalShortcutService::trigger(const KeyCombination& combination) {
    std::string out;
    constexpr std::pair<std::uint32_t, std::string_view> kModifiers[] = {
        {kControlMask, "CTRL+"}, {kMod1Mask, "ALT+"}, {kShiftMask, "SHIFT+"}, {kMod4Mask, "LOGO+"}};
    for (const auto& [mask, name] : kModifiers) {
        if ((combination.modifiers & mask) != 0) {
            out += name;
        }
    }
    const char* key = XKeysymToString(combination.keysym);
    return out + (key ? std::string(key) : fmt::format("{:#x}", combination.keysym));
}

PortalShortcutService::PortalShortcutService(std::shared_ptr<portal::PortalBus> bus,
                                             PortalShortcutOptions options)
    : bus_(std::move(bus)), options_(options) {}

std::expected<std::unique_ptr<PortalShortcutService>, std::string> PortalShortcutService::start(
    std::shared_ptr<portal::PortalBus> bus, PortalShortcutOptions options) {
    std::unique_ptr<PortalShortcutService> service(
        new PortalShortcutService(std::move(bus), options));
    // Both subscriptions end in the destructor before anything they touch.
    PortalShortcutService* raw = service.get();
    service->activated_ =
        service->bus_->subscribe(kGlobalShortcuts, "Activated", portal::kPortalPath,
                                 [raw](const std::string&, GVariant* arguments) {
                                     raw->deliver(arguments, ShortcutState::Pressed);
                                 });
    service->deactivated_ =
        service->bus_->subscribe(kGlobalShortcuts, "Deactivated", portal::kPortalPath,
                                 [raw](const std::string&, GVariant* arguments) {
                                     raw->deliver(arguments, ShortcutState::Released);
                                 });
    auto thread = threads::spawn({.name = "portal-shortcuts"}, [raw] { raw->run(); });
    // On failure the service is destroyed with a `thread_` that was never assigned, which is why
    // the destructor tests joinable().
    if (!thread) {
        return std::unexpected(thread.error());
    }
    service->thread_ = std::move(*thread);
    return service;
}

PortalShortcutService::~PortalShortcutService() {
    activated_.reset();
    deactivated_.reset();
    {
        // The flag is set under the lock so that run() cannot test it and then miss the
        // notification. The join below lets run() finish a bind in progress and close the last
        // session.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PortalShortcutService::run() {
    // Equal to the starting `generation_`, so no session is made before the first change.
    std::uint64_t bound = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Sleeps until there is a change. Each further change restarts the quiet time: with 150
        // ms, changes at 0, 100 and 200 ms are bound together at about 350 ms.
        changed_.wait(lock, [&] { return stopping_ || generation_ != bound; });
        // Until the set has been still for the quiet time.
        for (std::uint64_t seen = generation_;
             !stopping_ && changed_.wait_for(lock, options_.quiet_time,
                                             [&] { return stopping_ || generation_ != seen; });
             seen = generation_) {
        }
        if (stopping_) {
            break;
        }
        // Count and copy are taken under the same lock. A change that arrives during bind() leaves
        // `generation_` ahead of `bound`, so the next wait returns at once and the set is bound
        // again.
        bound = generation_;
        const auto snapshot = bindings_;
        lock.unlock();
        bind(snapshot);
        lock.lock();
    }
    lock.unlock();
    bind({});
}

void PortalShortcutService::bind(const std::map<std::string, Binding>& bindings) {
    std::string old;
    {
        std::lock_guard lock(mutex_);
        // Emptied before Close is sent, so deliver() drops late signals of the old session.
        old = std::exchange(session_, std::string());
    }
    // The desktop keeps a session's bindings until it closes; a new session binds the new set.
    if (!old.empty()) {
        (void)bus_->call("org.freedesktop.portal.Session", "Close", nullptr, portal::kCallTimeout,
                         old.c_str());
    }
    if (bindings.empty()) {
        return;
    }
    auto handle = create_session(*bus_);
    if (!handle) {
        log::warn(kLogTarget, "The desktop's global shortcuts are not bound: {}", handle.error());
        return;
    }
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    for (const auto& [id, binding] : bindings) {
        portal::Options properties;
        properties.add("description", g_variant_new_string(binding.label.description.c_str()))
            .add("preferred_trigger", g_variant_new_string(trigger(binding.combination).c_str()));
        g_variant_builder_add(&shortcuts, "(s@a{sv})", id.c_str(), properties.end());
    }
    {
        std::lock_guard lock(mutex_);
        // Stored before the request, so a signal that arrives as soon as the desktop has bound the
        // set already matches. It stays set when binding fails, and the next bind() closes that
        // session.
        session_ = *handle;
    }
    portal::Options options;
    auto response = bus_->request(kGlobalShortcuts, "BindShortcuts",
                                  {g_variant_new_object_path(handle->c_str()),
                                   g_variant_builder_end(&shortcuts), g_variant_new_string("")},
                                  options, options_.answer_limit);
    if (!response) {
        log::warn(kLogTarget, "The desktop's global shortcuts are not bound: {}", response.error());
        return;
    }
    if (response->code != portal::kResponseSuccess) {
        log::warn(kLogTarget, "The desktop did not bind Wim Dax's global shortcuts");
        return;
    }
    log::info(kLogTarget, "The desktop bound {} global shortcuts: {}", bindings.size(),
              chosen_triggers(response->results.get()));
}

void PortalShortcutService::deliver(GVariant* arguments, ShortcutState state) {
    const char* session = nullptr;
    const char* id = nullptr;
    guint64 timestamp = 0;
    // Both strings point into `arguments`; the null leaves out the options dictionary.
    g_variant_get(arguments, "(&o&st@a{sv})", &session, &id, &timestamp, nullptr);
    ShortcutHandler handler;
    KeyCombination combination;
    {
        std::lock_guard lock(mutex_);
        const auto found = bindings_.find(id);
        if (session_ != session || found == bindings_.end()) {
            return;
        }
        // Copied so that the handler runs without `mutex_` and may itself register or unregister.
        // It gets the combination that was registered, even when the desktop chose another
        // trigger.
        handler = found->second.handler;
        combination = found->second.combination;
    }
    handler(combination, state);
}

std::expected<KeyCombination, std::string> PortalShortcutService::parse(
    std::string_view text) const {
    return parse_shortcut_text(text);
}

std::string PortalShortcutService::text(const KeyCombination& combination) const {
    return shortcut_text(combination);
}

bool PortalShortcutService::is_registered(const KeyCombination& combination) const {
    std::lock_guard lock(mutex_);
    for (const auto& [id, binding] : bindings_) {
        if (binding.combination == combination) {
            return true;
        }
    }
    return false;
}

// Success means the request was recorded: the desktop is asked later on the binding thread, and a
// refusal there is only logged. An id already present has its binding replaced.
std::expected<void, ShortcutRefusal> PortalShortcutService::register_shortcut(
    const KeyCombination& combination, const ShortcutLabel& label, ShortcutHandler handler) {
    {
        std::lock_guard lock(mutex_);
        bindings_[label.id] = Binding{combination, label, std::move(handler)};
        ++generation_;
    }
    changed_.notify_all();
    return {};
}

std::expected<void, std::string> PortalShortcutService::unregister_shortcut(
    const KeyCombination& combination) {
    {
        std::lock_guard lock(mutex_);
        // Bindings are keyed by id, so several may share a combination and all of them go; finding
        // none is no error.
        std::erase_if(bindings_,
                      [&](const auto& entry) { return entry.second.combination == combination; });
        ++generation_;
    }
    changed_.notify_all();
    return {};
}

}  // namespace wim_dax::platform::keyboard
