#pragma once

// A window host that keeps no windows but records what was asked of it, in order
// ("create main", "show main", ...), with a tray whose creation can be made to fail.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/window_host.h"

namespace wim_dax::test {

class RecordingWindows : public shell::WindowHost {
public:
    struct Tray final : shell::TrayIcon {
        bool visible = true;
        void set_visible(bool value) override { visible = value; }
    };

    std::vector<std::string> webview_labels() const override { return labels; }
    std::expected<void, std::string> create(const shell::WindowSpec& spec) override {
        created.push_back(spec);
        labels.push_back(spec.label);
        return record("create", spec.label);
    }
    std::expected<void, std::string> unminimize(std::string_view label) override {
        return record("unminimize", label);
    }
    std::expected<void, std::string> show(std::string_view label) override {
        return record("show", label);
    }
    std::expected<void, std::string> hide(std::string_view label) override {
        return record("hide", label);
    }
    std::expected<void, std::string> focus(std::string_view label) override {
        return record("focus", label);
    }
    std::expected<void, std::string> reload(std::string_view label) override {
        return record("reload", label);
    }
    bool dark_theme(std::string_view) const override { return false; }
    void set_event_handler(shell::WindowEventHandler value) override { handler = std::move(value); }
    std::expected<std::shared_ptr<shell::TrayIcon>, std::string> create_tray(
        const shell::TraySpec&) override {
        if (tray_error) {
            return std::unexpected(*tray_error);
        }
        tray = std::make_shared<Tray>();
        return tray;
    }

    std::vector<std::string> labels;
    std::vector<std::string> steps;
    std::vector<shell::WindowSpec> created;
    shell::WindowEventHandler handler;
    std::optional<std::string> tray_error;
    std::shared_ptr<Tray> tray;

protected:
    std::expected<void, std::string> record(std::string_view step, std::string_view label) {
        steps.push_back(std::string(step) + " " + std::string(label));
        return {};
    }
};

}  // namespace wim_dax::test
