/*
 * Settles where the command-line client connects and what it presents there. The port comes from a
 * given text if that is usable, else from a fallback such as the one configured_api_port reads out
 * of the settings file. The token comes from a given text or the secret store, and
 * OwnListenerCheck decides per connection whether a request may go out. Bad input ends in a
 * fallback, none or a refusal text rather than an exception.
 */
#include "cli/api_connection.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "core/secrets/loopback_token.h"
#include "platform/http/listener_socket.h"
#include "platform/kv_store/json_store.h"
#include "platform/kv_store/store_members.h"
#include "platform/posix/bounded_read.h"
#include "platform/posix/mapped_file.h"
#include "platform/text/trim.h"

namespace wim_dax::cli {
std::uint16_t api_port_from(std::optional<std::string_view> value, std::uint16_t configured) {
    if (!value) {
        return configured;
    }
    // from_chars accepts no leading '+', so one is dropped: "+8080" gives 8080, while "+", "-1"
    // and "80a" keep the configured port.
    std::string_view digits = value->starts_with('+') ? value->substr(1) : *value;
    if (digits.empty() ||
        !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
        return configured;
    }
    std::uint16_t port = 0;
    // The 16-bit target makes from_chars report 65536 and above as out of range, which keeps the
    // configured port.
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    return parsed.ec == std::errc{} ? port : configured;
}

namespace {

// The stored settings member, read as the application reads the file: a FIFO or a device in its
// place is not waited on, and a file beyond the bound is scanned where it lies for that member
// alone.
nlohmann::json stored_settings(const std::filesystem::path& settings_file) {
    const auto bound = kv_store::StoreOptions{}.max_file_bytes;
    const auto text = posix::read_regular_file(settings_file, bound);
    if (text) {
        // Only the one member is read: a setting the CLI does not know must not hide the port.
        const auto stored = nlohmann::json::parse(*text, nullptr, false);
        // A failed parse yields a discarded value, which is not an object, so broken JSON ends as
        // null like a missing member.
        return stored.is_object() ? stored.value("settings", nlohmann::json{}) : nlohmann::json{};
    }
    // Only an oversized file is worth scanning; after another refusal the caller falls back to its
    // default.
    if (text.error().kind != posix::ReadRefusal::Kind::TooLarge) {
        return {};
    }
    const auto mapped = posix::MappedFile::open(settings_file);
    if (!mapped) {
        return {};
    }
    const auto loaded = kv_store::read_store_members(
        mapped->bytes(), {.own = {"settings"}, .own_bytes = bound, .foreign_bytes = 0});
    return loaded ? loaded->members.value("settings", nlohmann::json{}) : nlohmann::json{};
}

}  // namespace

std::uint16_t configured_api_port(const std::filesystem::path& settings_file) {
    const auto settings = stored_settings(settings_file);
    // value() throws on anything but an object, hence the test first.
    const auto port =
        settings.is_object() ? settings.value("http_api_port", nlohmann::json{}) : nlohmann::json{};
    // The range is tested at 64 bits, before the cast, which would turn 65537 into 1. A negative
    // number, a fraction, a quoted "8978" or 0 gives the default.
    if (!port.is_number_unsigned() || port.get<std::uint64_t>() == 0 ||
        port.get<std::uint64_t>() > 65535) {
        return kDefaultApiPort;
    }
    return static_cast<std::uint16_t>(port.get<std::uint64_t>());
}

std::optional<std::string> OwnListenerCheck::refusal(const http::ConnectionEnds& ends) const {
    const auto socket = http::listener_socket(ends);
    if (!socket) {
        return fmt::format(
            "The program listening on {}:{} could not be checked, so the local API token was not "
            "sent to it: {}.",
            ends.remote_address, ends.remote_port, socket.error());
    }
    // Only an equal user id passes, so for an ordinary user a listener run by root is refused too.
    if (socket->owner != ::geteuid()) {
        return fmt::format(
            "The program listening on {}:{} runs as another user, so the local API token was not "
            "sent to it.",
            ends.remote_address, ends.remote_port);
    }
    return std::nullopt;
}

std::optional<std::string> api_token_from(std::optional<std::string_view> value,
                                          secrets::SecretStore& store) {
    // A blank value counts as unset and falls through to the store.
    if (value && !text::trim_ascii(*value).empty()) {
        return std::string(text::trim_ascii(*value));
    }
    auto stored = store.get(core::kLoopbackTokenAccount);
    if (!stored) {
        std::fputs(
            fmt::format("warning: could not read Wim Dax local API token from keychain: {}\n",
                        stored.error())
                .c_str(),
            stderr);
        return std::nullopt;
    }
    // No entry, or a blank one, is an ordinary state and gives no warning, unlike the failed read
    // above.
    if (!*stored || text::trim_ascii(**stored).empty()) {
        return std::nullopt;
    }
    return std::string(text::trim_ascii(**stored));
}

std::string api_base_url(std::uint16_t port) {
    return fmt::format("http://127.0.0.1:{}", port);
}

}  // namespace wim_dax::cli
