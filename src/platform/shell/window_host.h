#pragma once

// The application's web view windows, as far as code outside the shell reaches them.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::shell {

class WindowHost {
public:
    virtual ~WindowHost() = default;

    // The labels of every web view window, in no particular order.
    virtual std::vector<std::string> webview_labels() const = 0;

    // Each step fails with the shell's sentence when the window is missing or refuses it.
    virtual std::expected<void, std::string> unminimize(std::string_view label) = 0;
    virtual std::expected<void, std::string> show(std::string_view label) = 0;
    virtual std::expected<void, std::string> focus(std::string_view label) = 0;
};

// Running without a desktop: there are no windows.
class NoWindows final : public WindowHost {
public:
    std::vector<std::string> webview_labels() const override { return {}; }
    std::expected<void, std::string> unminimize(std::string_view label) override {
        return missing(label);
    }
    std::expected<void, std::string> show(std::string_view label) override {
        return missing(label);
    }
    std::expected<void, std::string> focus(std::string_view label) override {
        return missing(label);
    }

private:
    static std::expected<void, std::string> missing(std::string_view label) {
        return std::unexpected("There is no window '" + std::string(label) +
                               "': the application runs without windows.");
    }
};

}  // namespace wim_dax::shell
