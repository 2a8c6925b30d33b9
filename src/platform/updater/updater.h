#pragma once

// Looking for a newer release at the update endpoint of the application configuration.

#include <expected>
#include <optional>
#include <string>

namespace wim_dax::updater {

struct UpdateInfo {
    std::string version;
    std::string notes;
};

class Updater {
public:
    virtual ~Updater() = default;
    // The newer release, or none when this one is current.
    virtual std::expected<std::optional<UpdateInfo>, std::string> check() = 0;
};

// This build names no update endpoint.
class NoUpdateEndpoint final : public Updater {
public:
    std::expected<std::optional<UpdateInfo>, std::string> check() override {
        return std::unexpected(std::string("This build has no update endpoint."));
    }
};

}  // namespace wim_dax::updater
