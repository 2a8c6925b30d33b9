#include "cli/api_connection.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "core/secrets/loopback_token.h"
#include "platform/posix/socket_owner.h"
#include "platform/text/trim.h"

namespace wim_dax::cli {
std::uint16_t api_port_from(std::optional<std::string_view> value, std::uint16_t configured) {
    if (!value) {
        return configured;
    }
    std::string_view digits = value->starts_with('+') ? value->substr(1) : *value;
    if (digits.empty() ||
        !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
        return configured;
    }
    std::uint16_t port = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    return parsed.ec == std::errc{} ? port : configured;
}

std::uint16_t configured_api_port(const std::filesystem::path& settings_file) {
    std::ifstream file(settings_file);
    if (!file) {
        return kDefaultApiPort;
    }
    // Only the one field is read: a setting the CLI does not know must not hide the port.
    const auto stored = nlohmann::json::parse(file, nullptr, false);
    const auto port =
        stored.is_object() && stored.contains("settings") && stored["settings"].is_object()
            ? stored["settings"].value("http_api_port", nlohmann::json{})
            : nlohmann::json{};
    if (!port.is_number_unsigned() || port.get<std::uint64_t>() == 0 ||
        port.get<std::uint64_t>() > 65535) {
        return kDefaultApiPort;
    }
    return static_cast<std::uint16_t>(port.get<std::uint64_t>());
}

namespace {

// The kernel's name of the listener's side of the connection: its own end is the far one.
std::optional<posix::TcpEnds> listener_side(const http::ConnectionEnds& ends) {
    posix::TcpEnds side;
    side.family = ends.remote_address.find(':') == std::string::npos ? AF_INET : AF_INET6;
    if (::inet_pton(side.family, ends.remote_address.c_str(), side.local_host.data()) != 1 ||
        ::inet_pton(side.family, ends.local_address.c_str(), side.remote_host.data()) != 1) {
        return std::nullopt;
    }
    side.local_port = ends.remote_port;
    side.remote_port = ends.local_port;
    return side;
}

}  // namespace

std::optional<std::string> OwnListenerCheck::refusal(const http::ConnectionEnds& ends) const {
    const auto side = listener_side(ends);
    const auto owner = side ? posix::tcp_socket_owner(*side)
                            : std::unexpected(std::string("its address is not an internet one"));
    if (!owner) {
        return fmt::format(
            "The program listening on {}:{} could not be checked, so the local API token was not "
            "sent to it: {}.",
            ends.remote_address, ends.remote_port, owner.error());
    }
    if (*owner != ::geteuid()) {
        return fmt::format(
            "The program listening on {}:{} runs as another user, so the local API token was not "
            "sent to it.",
            ends.remote_address, ends.remote_port);
    }
    return std::nullopt;
}

std::optional<std::string> api_token_from(std::optional<std::string_view> value,
                                          secrets::SecretStore& store) {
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
    if (!*stored || text::trim_ascii(**stored).empty()) {
        return std::nullopt;
    }
    return std::string(text::trim_ascii(**stored));
}

std::string api_base_url(std::uint16_t port) {
    return fmt::format("http://127.0.0.1:{}", port);
}

}  // namespace wim_dax::cli
