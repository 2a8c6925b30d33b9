#include "shortcut_fixture.h"

#include <fstream>
#include <iterator>
#include <ostream>

#include "settings/field/post_process_enabled.h"
#include "settings/settings_defaults.h"
#include "settings/settings_writer.h"

namespace wim_dax::shortcut::test {

settings::SettingsCopy refining_settings() {
    settings::SettingsCopy settings;
    settings::field::post_process_enabled(*settings) = true;
    return settings;
}

// GoogleTest prints a failed comparison with this, for example input(transcribe, 'Alt+Space',
// pressed, push-to-talk). It finds the operator through its argument, so it has to stay in the
// namespace of Call.
std::ostream& operator<<(std::ostream& out, const Call& call) {
    return out << call.what << "(" << call.binding_id << ", '" << call.shortcut << "', "
               << (call.is_pressed ? "pressed" : "released")
               << (call.push_to_talk ? ", push-to-talk" : "") << ")";
}

void CallLog::add(Call call) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    // Notifies after the lock is released, so a woken waiter needn't block on the mutex held here.
    arrived_.notify_all();
}

std::vector<Call> CallLog::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// Counts the calls since the last clear(), not since the wait began: with two logged, wait_for(3)
// waits for one more. False means the time ran out.
bool CallLog::wait_for(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
}

void CallLog::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

std::expected<void, std::string> WindowEventRecorder::emit_to(
    std::string_view window, std::string_view event, const nlohmann::ordered_json& payload) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back({std::string(window), std::string(event), payload});
    }
    arrived_.notify_all();
    return {};
}

std::vector<WindowEvent> WindowEventRecorder::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

bool WindowEventRecorder::wait_for(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
}

ShortcutApp::ShortcutApp(ShortcutAppOptions options)
    : shell_(std::move(options.shell_refusal)),
      desktop_(std::make_shared<platform::keyboard::SyntheticKeyBackend>(
          platform::keyboard::SyntheticKeyBackendOptions{
              .input_possible = options.key_input_possible,
              .taken_grabs = std::move(options.taken_grabs)})) {
    const auto path = home_.data_dir() / "settings_store.json";
    {
        // The enclosing block closes the file, so the text is written out before the service opens
        // it.
        std::ofstream out(path);
        out << "{\"settings\":" << settings::settings_to_json_value(*options.settings)->dump()
            << "}";
    }
    settings_ = std::make_unique<settings::SettingsService>(settings::SettingsServiceOptions{
        .store_path = [path] { return std::expected<std::filesystem::path, std::string>(path); },
        .secrets = keyring_,
        .events = &events_,
        .store_options = {.autosave_delay = std::chrono::milliseconds(10)},
    });
    settings::read_copy(*settings_);
    events_.clear();
    // When an option replaces a service here, shell() and desktop() still return the fixture's own
    // objects.
    app_ = std::make_unique<AppHandle>(AppServices{
        .settings = *settings_,
        .events = events_,
        .window_events = window_events_,
        .shortcut_service = options.shell_service ? *options.shell_service : shell_,
        .key_input = options.key_input ? options.key_input : desktop_,
    });
}

ShortcutApp::~ShortcutApp() {
    // The handle goes first, while the settings, logs and services it was given still exist.
    app_.reset();
}

void ShortcutApp::register_application_state() {
    app_->coordinator.set(std::make_shared<RecordingCoordinator>(calls_));
    app_->recording_manager.set(recorder_);
    std::set<std::string, std::less<>> ids;
    for (const auto& [id, binding] : settings::default_shortcut_bindings()) {
        ids.insert(id);
    }
    app_->actions.set(std::make_shared<RecordingActions>(calls_, std::move(ids)));
}

void ShortcutApp::change_settings(const std::function<void(settings::AppSettings&)>& change) {
    auto copy = settings::read_copy(*settings_);
    change(*copy);
    settings::write_copy(*settings_, copy);
    // Drops earlier events along with those of the write, so call this before the step whose
    // events a test checks.
    events_.clear();
}

std::string ShortcutApp::stored_settings_text() {
    // Saving is delayed, so the file may lag behind the settings until this returns.
    settings_->flush();
    std::ifstream in(home_.data_dir() / "settings_store.json");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool ShortcutApp::shell_holds(std::string_view text) const {
    const auto combination = shell_.parse(text);
    return combination && shell_.is_registered(*combination);
}

}  // namespace wim_dax::shortcut::test
