#pragma once

// The desktop's opener: `xdg-open` with the path or address as its one argument, no shell.
// Revealing asks the file manager on the session bus to show the file, else opens its folder.

#include "platform/opener/opener.h"

#include <chrono>

namespace wim_dax::opener {

class XdgOpener final : public Opener {
public:
    // How long a call waits for `xdg-open` to report; one still running then has started the
    // handler as far as we can tell, and is reaped later.
    static constexpr std::chrono::seconds kStatusWait{5};

    std::expected<void, std::string> open_url(std::string_view url) override;
    std::expected<void, std::string> open_path(const std::filesystem::path& path) override;
    std::expected<void, std::string> reveal_path(const std::filesystem::path& path) override;
};

}  // namespace wim_dax::opener
