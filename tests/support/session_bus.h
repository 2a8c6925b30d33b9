#pragma once

// A session bus of the test's own.

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "support/background_process.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace wim_dax::test {

// A session bus of its own, named by DBUS_SESSION_BUS_ADDRESS while the home lives.
inline std::expected<std::unique_ptr<BackgroundProcess>, std::string> start_session_bus(
    TempHome& home) {
    auto bus = std::make_unique<BackgroundProcess>(std::vector<std::string>{
        "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"});
    if (!bus->wait_for_output("\n", std::chrono::seconds(60)))
        return std::unexpected("dbus-daemon did not start: " + bus->output());
    const std::string address = bus->output();
    home.set_env("DBUS_SESSION_BUS_ADDRESS", address.substr(0, address.find('\n')));
    return bus;
}

// A keyring unlocked on the session bus, before the program stores a secret there (the local
// API's token): without one, gnome-keyring's prompt for a new password takes the pointer.
inline std::expected<void, std::string> unlock_keyring() {
    const auto unlocked = run_process(
        {"sh", "-c",
         "printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && gdbus "
         "wait --session --timeout 5 org.freedesktop.secrets"});
    if (unlocked.exit_code != 0)
        return std::unexpected("the keyring was not unlocked: " + unlocked.output);
    return {};
}

// A session bus and an unlocked Secret Service of the test's own, as a login gives them.
struct SessionKeyring {
    std::unique_ptr<BackgroundProcess> bus;
    std::unique_ptr<BackgroundProcess> keyring;  // ends before its bus
};

// Starts them in `home` unless the environment has a Secret Service (`running`), which the test
// then uses: gnome-keyring in the foreground, its login keyring made unlocked with the password
// it reads, named on the bus once it serves.
inline std::expected<SessionKeyring, std::string> start_session_keyring(TempHome& home,
                                                                        bool running) {
    if (running)
        return SessionKeyring{};
    auto bus = start_session_bus(home);
    if (!bus)
        return std::unexpected(bus.error());
    auto keyring = std::make_unique<BackgroundProcess>(std::vector<std::string>{
        "sh", "-c",
        "printf test | exec gnome-keyring-daemon --foreground --unlock --components=secrets"});
    const auto served =
        run_process({"gdbus", "wait", "--session", "--timeout", "120", "org.freedesktop.secrets"});
    if (served.exit_code != 0)
        return std::unexpected("gnome-keyring offered no Secret Service: " + served.output +
                               keyring->output());
    return SessionKeyring{std::move(*bus), std::move(keyring)};
}

}  // namespace wim_dax::test
