/*
 * Runs the real program on an X display of its own and works it as a user would, by reading words
 * from screenshots and clicking where they stand. SetUp brings up the session bus, window manager
 * and keyboard client and writes the settings before it starts the program, and TearDown takes
 * them down in reverse. Words are found by OCR in window coordinates, which pointer_to turns into
 * screen coordinates. Because drawing and focus take time, most lookups here poll until a limit
 * and report failure with an empty result.
 */
#include "pages/desktop_pages.h"

#include <cctype>
#include <csignal>
#include <sstream>
#include <thread>

#include "app/desktop_session.h"
#include "app/settings_store_file.h"
#include "support/build_paths.h"
#include "support/process.h"

namespace wim_dax::test {
namespace {

using namespace std::chrono_literals;

// Base settings for these tests. SetUp calls change_settings on the same JSON afterwards, so a
// test's own values win over these.
void desktop_pages_settings(nlohmann::json& settings) {
    settings["onboarding_completed"] = true;
    settings["app_theme"] = "light";
    settings["keyboard_implementation"] = "tolva_keys";
    settings["history_limit"] = 5;
    settings["audio_feedback"] = false;
}

}  // namespace

// Tries 50 times with 200 ms between, so about ten seconds plus the time of the xdotool runs, and
// returns an empty string if no window fits. The width test tells apart windows that share the
// title.
std::string wim_dax_window(const std::function<bool(int width)>& fits) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const auto found =
            run_process({"xdotool", "search", "--onlyvisible", "--name", "^Wim Dax$"});
        std::istringstream ids(found.output);
        for (std::string id; std::getline(ids, id);) {
            const auto size = run_process({"xdotool", "getwindowgeometry", "--shell", id});
            const auto at = size.output.find("WIDTH=");
            // A window may vanish between the search and this query, and then there is no WIDTH
            // line. The 6 skips "WIDTH=", and stoi stops at the line end, so "WIDTH=1200" gives
            // 1200.
            if (at != std::string::npos && fits(std::stoi(size.output.substr(at + 6)))) {
                return id;
            }
        }
        std::this_thread::sleep_for(200ms);
    }
    return {};
}

// Repeats the action as well as the check, for input that can get lost, so act must be something
// that may happen more than once.
bool act_until_taken(const std::function<void()>& act, const std::function<bool()>& took,
                     int tries) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        act();
        // An ASSERT inside act only leaves act itself, so the failure has to be looked for here or
        // the loop would go on.
        if (::testing::Test::HasFatalFailure()) {
            return false;
        }
        if (took()) {
            return true;
        }
    }
    return false;
}

// Looks at least once, even with a limit of zero, and returns an empty string if the focus never
// leaves the given window.
std::string active_window_other_than(const std::string& other, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
        auto active = run_process({"xdotool", "getactivewindow"}).output;
        active = active.substr(0, active.find('\n'));
        if (!active.empty() && active != other) {
            return active;
        }
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < until);
    return {};
}

void xdotool(const std::vector<std::string>& args) {
    // The timeout ends an xdotool that hangs. It then exits with a non-zero code, which the check
    // below reports without stopping the test.
    std::vector<std::string> command{"timeout", "10", "xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    const auto done = run_process(command);
    EXPECT_EQ(done.exit_code, 0) << done.output;
}

DesktopPagesX11::DesktopPagesX11() {
    screen_ = "1280x1024x24";  // the main window opens at 1200 x 1020
    home_.set_env("WIM_DAX_LOG", "info,shell=debug,wim_dax::shortcut=debug");
}

// The order is needed: the bus and the window manager must be there when the program starts, and
// the settings must be on disk before it reads them.
void DesktopPagesX11::SetUp() {
    XvfbTest::SetUp();
    // A skip in the base class returns only from the base method, so it has to be checked here.
    if (IsSkipped()) {
        return;
    }
    auto bus = start_session_bus(home_);
    ASSERT_TRUE(bus) << bus.error();
    bus_ = std::move(*bus);
    auto openbox = start_openbox(home_);
    ASSERT_TRUE(openbox) << openbox.error();
    window_manager_ = std::move(*openbox);
    auto client = XClient::open();
    ASSERT_TRUE(client) << client.error();
    keyboard_ = std::move(*client);

    write_settings_store(data_dir(), [this](nlohmann::json& settings) {
        desktop_pages_settings(settings);
        change_settings(settings);
    });
    before_start();
    // A failed ASSERT in before_start ends only that call; without this check the program would
    // start on a half-made setup.
    if (HasFatalFailure()) {
        return;
    }
    app_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{WIM_DAX_BINARY});
    ASSERT_TRUE(app_->wait_for_output("Window 'main' is on screen", test::kLogWait))
        << app_->output();
    window_ = wim_dax_window([](int width) { return width >= 900; });
    ASSERT_FALSE(window_.empty()) << app_->output();
    // The sidebar is drawn once the page has its settings.
    ASSERT_FALSE(wait_for_word(window_, sidebar_word(), 60s).empty()) << last_read() << "\n"
                                                                      << app_->output();
}

// Also runs after a SetUp that stopped early, so app_ may be null. A program that has already
// ended gets no signal; a running one must exit with 0 after SIGTERM.
void DesktopPagesX11::TearDown() {
    if (app_ && !app_->wait(0ms)) {
        app_->send_signal(SIGTERM);
        EXPECT_EQ(app_->wait(test::kQuitWait), 0) << app_->output();
    }
    app_.reset();
    keyboard_.reset();
    window_manager_.reset();
    bus_.reset();
    XvfbTest::TearDown();
}

// Takes a picture of the window, doubles its size for the OCR and returns the box of each matching
// word. If the picture fails, last_read_ keeps the earlier reading.
std::vector<WordBox> DesktopPagesX11::words_on_screen(const std::string& window,
                                                      const std::string& word,
                                                      bool or_glued) const {
    const std::string shot = (home_.root() / "ocr.png").string();
    if (run_process({"timeout", "30", "import", "-window", window, shot}).exit_code != 0) {
        return {};
    }
    const auto read = run_process(
        {"sh", "-c",
         "convert '" + shot +
             "' -resize 200% png:- | OMP_THREAD_LIMIT=1 timeout 60 tesseract stdin stdout tsv"});
    std::vector<WordBox> found;
    last_read_.clear();
    std::istringstream lines(read.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> cells;
        for (std::string cell; std::getline(fields, cell, '\t');) {
            cells.push_back(cell);
        }
        // tesseract puts a space before a word it read after a glyph it could not read.
        if (cells.size() == 12) {
            // If the cell holds only spaces, the search gives npos and the whole cell is erased,
            // so it counts as empty below.
            cells[11].erase(0, cells[11].find_first_not_of(' '));
        }
        // Word rows begin with a number, while the header row begins with a column name and is
        // left out of last_read_.
        if (cells.size() == 12 && !cells[11].empty() && std::isdigit(cells[0].front())) {
            last_read_ += (last_read_.empty() ? "" : " ") + cells[11];
        }
        // With or_glued one extra byte in front is accepted, such as an icon read as a letter:
        // "xGeneral" matches "General".
        if (cells.size() != 12 ||
            !(cells[11] == word ||
              (or_glued && cells[11].size() == word.size() + 1 && cells[11].ends_with(word)))) {
            continue;
        }
        // Halving undoes the 200% enlargement: a word found at 300 in the picture is at 150 in the
        // window.
        found.push_back({std::stoi(cells[6]) / 2, std::stoi(cells[7]) / 2, std::stoi(cells[8]) / 2,
                         std::stoi(cells[9]) / 2});
    }
    return found;
}

std::vector<WordBox> DesktopPagesX11::wait_for_word(const std::string& window,
                                                    const std::string& word,
                                                    std::chrono::milliseconds limit,
                                                    bool or_glued) const {
    // The limit is checked between readings, so the last OCR run may end after it.
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
        if (auto found = words_on_screen(window, word, or_glued); !found.empty()) {
            return found;
        }
        std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < until);
    return {};
}

void DesktopPagesX11::show_settings_section(const std::string& entry) {
    click_in_sidebar("Settings");
    click_in_sidebar(entry);
}

void DesktopPagesX11::click_in_sidebar(const std::string& word) {
    auto found = wait_for_word(window_, word, 60s);
    // The same word may also stand in the page's content. Boxes that start more than 250 pixels
    // from the left are dropped, so only the sidebar's remain.
    std::erase_if(found, [](const WordBox& box) { return box.left > 250; });
    ASSERT_FALSE(found.empty()) << word << " is not in the sidebar";
    click(found.back().centre_x(), found.back().centre_y());
}

// Clicks again whenever the expected word has not come within 15 seconds. A sidebar entry that is
// missing fails inside click_in_sidebar and ends the tries at once.
void DesktopPagesX11::reach(const std::string& entry, const std::string& shown) {
    const bool reached =
        act_until_taken([&] { click_in_sidebar(entry); },
                        [&] { return !wait_for_word(window_, shown, 15s, true).empty(); });
    ASSERT_TRUE(reached) << shown << " never came after a click on " << entry
                         << "; the window reads: " << last_read();
}

void DesktopPagesX11::click(int x, int y) {
    pointer_to(x, y);
    xdotool({"click", "1"});
}

// In screen coordinates. The window's own origin comes from xwininfo, which counts the frame
// openbox puts around it; xdotool's geometry does not, and its window-relative move is refused
// for this toplevel.
void DesktopPagesX11::pointer_to(int x, int y) {
    // Read for each move, so a window that has moved is still hit. With the origin at (40, 30),
    // the point (100, 200) becomes (140, 230).
    const ScreenPoint origin = window_origin(window_);
    xdotool({"mousemove", std::to_string(origin.x + x), std::to_string(origin.y + y)});
}

}  // namespace wim_dax::test
