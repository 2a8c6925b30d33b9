#pragma once

// An opener that only records the files it is asked to show.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/opener/opener.h"

namespace wim_dax::test {

class RecordingOpener final : public opener::Opener {
public:
    std::expected<void, std::string> open_url(std::string_view) override { return {}; }
    std::expected<void, std::string> open_path(const std::filesystem::path&) override { return {}; }
    std::expected<void, std::string> reveal_path(const std::filesystem::path& path) override {
        revealed.push_back(path);
        return {};
    }
    std::vector<std::filesystem::path> revealed;
};

}  // namespace wim_dax::test
