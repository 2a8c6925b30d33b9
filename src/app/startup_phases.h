#pragma once

// Start-up in named phases, each service marked required or optional, and the one policy that
// applies to their failures:
// - a required service that fails ends the start: its sentence is logged once, as an error, and
//   the builder prints the start's failure on standard error;
// - an optional service that fails is logged once, as a warning, and its sentence joins the
//   start-up report, which the window's notices and GET /v1/health show for the rest of the run.
// Main thread, once, from setup.

#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "http_api/missing_services.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/bridge/event_sink.h"

namespace wim_dax::app {

struct StartupContext;  // what the services of one start share; setup.cpp defines it

enum class Need { Required, Optional };

struct StartupService {
    std::string_view name;
    Need need;
    std::expected<void, std::string> (*start)(StartupContext&);
    // The line a failure is logged with, the error standing in for {}; empty where the service
    // logs its own failure in its owner's words.
    std::string_view failure_line = "{}";
};

struct StartupPhase {
    std::string_view name;
    std::span<const StartupService> services;
};

// The sentences of the optional services that did not start; each one added goes to every
// window as `startup-notices-changed` with them all. Any thread.
class StartupReport final : public http_api::MissingServices {
public:
    explicit StartupReport(platform::EventSink* events) : events_(events) {}

    void add(std::string sentence);
    std::vector<std::string> missing() const override;

private:
    platform::EventSink* events_;
    mutable std::mutex mutex_;
    std::vector<std::string> missing_;
};

// `get_startup_notices`, the report's sentences for the window.
std::expected<void, std::string> register_startup_commands(
    platform::CommandDispatcher& dispatcher, std::shared_ptr<const StartupReport> report);

// Starts the services phase by phase, in order; the error of the first required one that fails.
std::expected<void, std::string> run_startup_phases(std::span<const StartupPhase> phases,
                                                    StartupContext& context, StartupReport& report);

}  // namespace wim_dax::app
