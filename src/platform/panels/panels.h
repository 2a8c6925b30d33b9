#pragma once

// Floating panels: native windows that float above other applications (the recording overlay).

#include <expected>
#include <string>
#include <string_view>

namespace wim_dax::panels {

struct PanelOptions {
    std::string label;
    std::string url;
    int width = 0;
    int height = 0;
};

class Panels {
public:
    virtual ~Panels() = default;
    virtual std::expected<void, std::string> create(const PanelOptions& options) = 0;
    virtual std::expected<void, std::string> close(std::string_view label) = 0;
};

// Without a desktop no panel can be made.
class HeadlessPanels final : public Panels {
public:
    std::expected<void, std::string> create(const PanelOptions& options) override {
        return std::unexpected("The panel '" + options.label +
                               "' cannot be shown: the application runs without a desktop.");
    }
    std::expected<void, std::string> close(std::string_view) override { return {}; }
};

}  // namespace wim_dax::panels
