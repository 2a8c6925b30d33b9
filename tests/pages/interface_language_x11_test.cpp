// The real program started with German as its interface language, on a private X server with a
// tray host: its main window's navigation reads in German, as OCR of the window shows, and so do
// the entries of the tray menu it publishes over D-Bus.
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pages/desktop_pages.h"
#include "support/eventually.h"
#include "support/process.h"
#include "support/status_notifier_watcher.h"

namespace wim_dax::test {
namespace {

using namespace std::chrono_literals;

// The text of the first quoted value in gdbus's printed reply.
std::string quoted(const std::string& reply) {
    const auto start = reply.find('\'');
    const auto end = start == std::string::npos ? start : reply.find('\'', start + 1);
    return end == std::string::npos ? std::string() : reply.substr(start + 1, end - start - 1);
}

class GermanInterface : public DesktopPagesX11 {
protected:
    void change_settings(nlohmann::json& settings) override { settings["app_language"] = "de"; }

    void before_start() override {
        auto host = StatusNotifierWatcher::start();
        ASSERT_TRUE(host) << host.error();
        tray_host_ = std::move(*host);
    }

    // The sidebar's entry for the meetings, in German.
    std::string sidebar_word() const override { return "Besprechungen"; }

    void TearDown() override {
        DesktopPagesX11::TearDown();  // the program leaves the bus before its tray host
        tray_host_.reset();
    }

    ProcessResult call(const std::string& path, const std::vector<std::string>& method) {
        std::vector<std::string> command{
            "gdbus",         "call", "--session", "--dest", tray_host_->first_item().first,
            "--object-path", path,   "--method"};
        command.push_back(method.front());
        command.push_back("--");  // "-1" is an argument, not an option
        command.insert(command.end(), method.begin() + 1, method.end());
        return run_process(command);
    }

    // The labels of the menu the tray item names, as a tray host reads them.
    std::set<std::string> tray_labels() {
        const auto menu =
            quoted(call(tray_host_->first_item().second, {"org.freedesktop.DBus.Properties.Get",
                                                          "org.kde.StatusNotifierItem", "Menu"})
                       .output);
        const auto layout =
            call(menu, {"com.canonical.dbusmenu.GetLayout", "0", "-1", "[]"}).output;
        static const std::regex label(R"('label': <'([^']*)'>)");
        std::set<std::string> labels;
        for (auto at = std::sregex_iterator(layout.begin(), layout.end(), label);
             at != std::sregex_iterator(); ++at) {
            labels.insert((*at)[1]);
        }
        return labels;
    }

    std::unique_ptr<StatusNotifierWatcher> tray_host_;
};

TEST_F(GermanInterface, TheMainWindowsNavigationAndTheTrayMenuAreInGerman) {
    for (const auto* word : {"Einstellungen", "Diktieren", "Korrekturen", "Dateitranskription"}) {
        EXPECT_FALSE(wait_for_word(window_, word, 30s).empty())
            << "the window does not show \"" << word << "\"; it reads: " << last_read();
    }
    for (const auto* english : {"Settings", "Corrections", "Dictate"}) {
        EXPECT_TRUE(words_on_screen(window_, english).empty())
            << "the window still shows \"" << english << "\": " << last_read();
    }

    ASSERT_TRUE(tray_host_->item_registered(60s)) << app_->output();
    std::set<std::string> labels;
    EXPECT_TRUE(eventually(
        [&] {
            labels = tray_labels();
            return labels.contains("Einstellungen");
        },
        30s));
    std::string read;
    for (const auto& label : labels) {
        read += " \"" + label + "\"";
    }
    for (const auto* german : {"Einstellungen", "Starten Sie die Aufnahme", "Hör auf"}) {
        EXPECT_TRUE(labels.contains(german)) << "no tray entry \"" << german << "\" in" << read;
    }
    for (const auto* english : {"Settings", "Start Recording", "Quit"}) {
        EXPECT_FALSE(labels.contains(english)) << "a tray entry is in English:" << read;
    }
}

}  // namespace
}  // namespace wim_dax::test
