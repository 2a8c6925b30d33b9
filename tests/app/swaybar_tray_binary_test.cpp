// The tray menu of the running program on sway, clicked as a tray host does: a host that draws
// the item's dbusmenu sends the clicked entry's Event, and swaybar, which draws none, sends
// ContextMenu on a right click. Each entry does what it names; no popup window comes up in the
// middle of the screen to take the focus from the window in front.

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "desktop_session.h"
#include "dictation_fixture.h"
#include "espeak_stand_in.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/eventually.h"
#include "support/file_bytes.h"
#include "support/gtk_entry_window.h"
#include "support/process.h"
#include "support/sway_session.h"
#include "wayland_dictation_desktop.h"

namespace wim_dax {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kSelected = "the quick brown fox jumps over the lazy dog";

// What a click on an entry must bring about.
enum class Outcome {
    Records,
    Cancels,
    CopiesTheLastText,
    SpeaksTheSelection,
    ShowsTheWindow,
    Quits
};

struct Item {
    const char* name;
    const char* label;  // as the idle menu shows it in English
    Outcome outcome;
};

void PrintTo(const Item& item, std::ostream* out) {
    *out << item.name;
}

// The text of the first quoted value in gdbus's printed reply.
std::string quoted(const std::string& reply) {
    const auto start = reply.find('\'');
    const auto end = start == std::string::npos ? start : reply.find('\'', start + 1);
    return end == std::string::npos ? std::string() : reply.substr(start + 1, end - start - 1);
}

class SwaybarTrayDesktop : public test::WaylandDictationDesktop<test::SwayTest> {
protected:
    void SetUp() override {
        // espeak-ng, the system voice, behind a stand-in that writes down what it says.
        const auto bin = home_.root() / "bin";
        if (const auto missing = test::write_espeak_stand_in(bin, spoken_))
            GTEST_SKIP() << *missing;
        home_.set_env("PATH", bin.string() + ":" + std::getenv("PATH"));
        WaylandDictationDesktop::SetUp();
    }

    void TearDown() override {
        if (entry_)
            (void)entry_->close();
        WaylandDictationDesktop::TearDown();
    }

    // The program hidden to the tray, its item registered, a focused entry with kSelected
    // selected in front.
    void start() {
        test::write_settings_store(data_dir(), [](Json& s) {
            test::hidden_pocketsphinx_dictation(s);
            s["tts_enabled"] = true;
            s["selected_tts_provider_id"] = "system_builtin";
        });
        app_ = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{WIM_DAX_BINARY});
        ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 60s)) << app_->output();
        ASSERT_TRUE(tray_host_->item_registered(30s)) << app_->output();
        entry_ = std::make_unique<test::GtkEntryWindow>(kSelected);
        ASSERT_TRUE(entry_->ready()) << entry_->output();
        ASSERT_TRUE(sway_->wait_for_focus("gtk_entry_window", 10s)) << sway_->focused_app_id();
    }

    test::ProcessResult call(const std::string& path, const std::vector<std::string>& method) {
        std::vector<std::string> command{"gdbus",       "call",          "--session", "--dest",
                                         item_().first, "--object-path", path,        "--method"};
        command.push_back(method.front());
        command.push_back("--");  // "-1" is an argument, not an option
        command.insert(command.end(), method.begin() + 1, method.end());
        return test::run_process(command);
    }

    std::pair<std::string, std::string> item_() const { return tray_host_->first_item(); }

    // The dbusmenu object the item names.
    std::string menu_path() {
        const auto reply = call(item_().second, {"org.freedesktop.DBus.Properties.Get",
                                                 "org.kde.StatusNotifierItem", "Menu"});
        return reply.exit_code == 0 ? quoted(reply.output) : std::string();
    }

    // The id of the enabled top-level entry labelled `label`; none while the menu has none.
    std::optional<int> entry_id(const std::string& menu, const std::string& label) {
        const auto layout =
            call(menu, {"com.canonical.dbusmenu.GetLayout", "0", "-1", "[]"}).output;
        static const std::regex entry(R"(\((\d+), \{([^{}]*)\}, (?:@av )?\[)");
        for (auto at = std::sregex_iterator(layout.begin(), layout.end(), entry);
             at != std::sregex_iterator(); ++at) {
            const std::string properties = (*at)[2];
            if (properties.find("'label': <'" + label + "'>") != std::string::npos &&
                properties.find("'enabled': <false>") == std::string::npos)
                return std::stoi((*at)[1]);
        }
        return std::nullopt;
    }

    // A click on the entry, as a host that draws the dbusmenu sends it.
    void click(const std::string& label) {
        const auto menu = menu_path();
        ASSERT_FALSE(menu.empty()) << "the item names no menu";
        std::optional<int> id;
        ASSERT_TRUE(test::eventually([&] { return (id = entry_id(menu, label)).has_value(); }, 10s))
            << "no entry \"" << label << "\" in "
            << call(menu, {"com.canonical.dbusmenu.GetLayout", "0", "-1", "[]"}).output;
        const auto sent = call(
            menu, {"com.canonical.dbusmenu.Event", std::to_string(*id), "clicked", "<0>", "0"});
        ASSERT_EQ(sent.exit_code, 0) << sent.output;
    }

    // Whether sway shows the program's main window.
    bool program_window_shown() const {
        const auto tree = Json::parse(sway_->swaymsg({"-t", "get_tree"}).output, nullptr, false);
        bool found = false;
        const std::function<void(const Json&)> walk = [&](const Json& node) {
            if (node.value("name", Json()).is_string() && node.value("name", "") == "Wim Dax" &&
                node.value("visible", false))
                found = true;
            for (const char* children : {"nodes", "floating_nodes"})
                for (const auto& child : node.value(children, Json::array()))
                    walk(child);
        };
        walk(tree);
        return found;
    }

    static std::string clipboard() { return test::run_process_split({"wl-paste", "-n"}).out; }

    fs::path spoken_ = home_.root() / "spoken";
    std::unique_ptr<test::GtkEntryWindow> entry_;
};

class SwaybarTray : public SwaybarTrayDesktop, public ::testing::WithParamInterface<Item> {};

TEST_P(SwaybarTray, EveryMenuItemDoesWhatItNames) {
    const Item& item = GetParam();
    ASSERT_NO_FATAL_FAILURE(start());
    if (item.outcome == Outcome::CopiesTheLastText) {
        ASSERT_NO_FATAL_FAILURE(test::dictate_by_signal(*app_));
        // The dictation pasted the words and gave the clipboard back: it is not holding them.
        ASSERT_TRUE(test::eventually([] { return clipboard() != test::kGoForwardText; }, 20s));
    }
    if (item.outcome == Outcome::Cancels) {
        // The menu offers Cancel while a recording runs.
        ASSERT_NO_FATAL_FAILURE(click("Start Recording"));
        ASSERT_TRUE(app_->wait_for_output("Recording started in", 30s)) << app_->output();
    }
    ASSERT_NO_FATAL_FAILURE(click(item.label));
    switch (item.outcome) {
        case Outcome::Records:
            EXPECT_TRUE(app_->wait_for_output("Recording started in", 30s)) << app_->output();
            break;
        case Outcome::Cancels:
            EXPECT_TRUE(app_->wait_for_output(
                "Operation cancellation completed - returned to idle state", 30s))
                << app_->output();
            break;
        case Outcome::CopiesTheLastText:
            EXPECT_TRUE(test::eventually([] { return clipboard() == test::kGoForwardText; }, 20s))
                << "the clipboard holds \"" << clipboard() << "\"\n"
                << app_->output();
            break;
        case Outcome::SpeaksTheSelection:
            EXPECT_TRUE(test::eventually(
                [&] { return test::read_file(spoken_).find(kSelected) != std::string::npos; }, 60s))
                << "espeak-ng was asked to say: \"" << test::read_file(spoken_) << "\"\n"
                << app_->output();
            break;
        case Outcome::ShowsTheWindow:
            EXPECT_TRUE(test::eventually([&] { return program_window_shown(); }, 30s))
                << sway_->swaymsg({"-t", "get_tree"}).output << app_->output();
            break;
        case Outcome::Quits:
            EXPECT_EQ(app_->wait(60s), 0) << app_->output();
            return;
    }
    EXPECT_EQ(app_->output().find("-CRITICAL **"), std::string::npos) << app_->output();
}

INSTANTIATE_TEST_SUITE_P(
    , SwaybarTray,
    ::testing::Values(Item{"StartRecording", "Start Recording", Outcome::Records},
                      Item{"CopyLastTranscript", "Copy Last Transcript",
                           Outcome::CopiesTheLastText},
                      Item{"SpeakSelected", "Speak Selected", Outcome::SpeaksTheSelection},
                      Item{"Cancel", "Cancel", Outcome::Cancels},
                      Item{"Dictate", "Dictate", Outcome::ShowsTheWindow},
                      Item{"Refine", "Refine", Outcome::ShowsTheWindow},
                      Item{"Listen", "Listen", Outcome::ShowsTheWindow},
                      Item{"Settings", "Settings", Outcome::ShowsTheWindow},
                      Item{"Quit", "Quit", Outcome::Quits}),
    [](const auto& info) { return std::string(info.param.name); });

// swaybar draws no menu: its right click asks the item for one. The program brings up its
// window, whose pages hold every entry's action, and no popup takes the focus from the window
// in front.
class SwaybarRightClick : public SwaybarTrayDesktop {};

TEST_F(SwaybarRightClick, BringsUpTheWindowAndNoPopup) {
    ASSERT_NO_FATAL_FAILURE(start());
    const auto answer = call(item_().second, {"org.kde.StatusNotifierItem.ContextMenu", "0", "0"});
    EXPECT_EQ(answer.exit_code, 0) << "the item answers the host: " << answer.output;
    EXPECT_TRUE(test::eventually([&] { return program_window_shown(); }, 30s))
        << sway_->swaymsg({"-t", "get_tree"}).output << app_->output();
    const auto tree = sway_->swaymsg({"-t", "get_tree"}).output;
    EXPECT_EQ(tree.find("\"type\": \"floating_con\""), std::string::npos)
        << "a popup window floats on the screen: " << tree;
}

}  // namespace
}  // namespace wim_dax
