/*
 * Runs the start-up services in table order and turns each failure into one sentence. A required
 * service's failure ends the run, while an optional one's goes into the report and the run
 * continues. The report sends its full list to the windows at each addition, and the registered
 * command lets a window that missed the event ask for it.
 */
#include "app/startup_phases.h"

#include <fmt/core.h>

#include "app/log_targets.h"
#include "command_frame/settings_frame/command_table.h"
#include "platform/log/log.h"

namespace wim_dax::app {
namespace {

// The sentence a failure is known by: its log line, or the error where the owner logged it.
std::string failure_sentence(const StartupService& service, const std::string& error) {
    if (service.failure_line.empty()) {
        return error;
    }
    // "Tray failed: {}" with the error "no host" gives "Tray failed: no host". The pattern is only
    // known at run time, so a malformed one throws here instead of failing to compile.
    return fmt::format(fmt::runtime(service.failure_line), error);
}

void log_failure(const StartupService& service, const std::string& sentence) {
    if (service.failure_line.empty()) {
        return;
    }
    if (service.need == Need::Required) {
        log::error(kRootLogTarget, "{}", sentence);
    } else {
        log::warn(kRootLogTarget, "{}", sentence);
    }
}

}  // namespace

// The mutex is not recursive: nothing that emit calls on this thread may call add or missing on
// the same report.
void StartupReport::add(std::string sentence) {
    std::lock_guard lock(mutex_);
    missing_.push_back(std::move(sentence));
    // Under the lock, so that windows hear the sentences in the order they came.
    if (events_ != nullptr) {
        (void)events_->emit("startup-notices-changed", missing_);
    }
}

std::vector<std::string> StartupReport::missing() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can read it while other threads add.
    return missing_;
}

std::expected<void, std::string> register_startup_commands(
    platform::CommandDispatcher& dispatcher, std::shared_ptr<const StartupReport> report) {
    command_frame::settings_frame::CommandTable table;
    table.push_back(command_frame::settings_frame::no_argument<
                    command_frame::declarations::get_startup_notices>([report = std::move(report)] {
        return std::expected<std::vector<std::string>, std::string>(report->missing());
    }));
    return command_frame::settings_frame::add_commands(dispatcher, std::move(table));
}

std::expected<void, std::string> run_startup_phases(std::span<const StartupPhase> phases,
                                                    StartupContext& context,
                                                    StartupReport& report) {
    for (const StartupPhase& phase : phases) {
        log::debug(kRootLogTarget, "Start-up phase: {}", phase.name);
        for (const StartupService& service : phase.services) {
            auto started = service.start(context);
            if (started) {
                continue;
            }
            const std::string sentence = failure_sentence(service, started.error());
            log_failure(service, sentence);
            if (service.need == Need::Required) {
                // Returns the service's bare error, not the logged sentence. Later services are
                // not started, and those already started are left running.
                return started;
            }
            report.add(sentence);
        }
    }
    return {};
}

}  // namespace wim_dax::app
