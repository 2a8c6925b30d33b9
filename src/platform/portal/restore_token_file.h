#pragma once

// The restore token of the desktop's remote-desktop grant, kept for the next start so the
// desktop need not ask again. Whoever holds it may send keys as this program, so it is kept
// like a secret: a file for this user alone (0600) that no log line shows.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::platform::portal {

class RestoreTokenFile {
public:
    explicit RestoreTokenFile(std::filesystem::path path) : path_(std::move(path)) {}

    // None when no token is kept (or the file cannot be read).
    std::optional<std::string> load() const;
    // Replaces the kept token in one step.
    std::expected<void, std::string> save(std::string_view token) const;
    // Drops the kept token, which the desktop no longer honours.
    void forget() const;

private:
    std::filesystem::path path_;
};

}  // namespace wim_dax::platform::portal
