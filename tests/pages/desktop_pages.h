#pragma once

// The program's own main window on a private X server with openbox and a session bus: the window
// is read back by OCR to find where to click, xdotool moves and clicks the pointer as a hand
// does, and XTest types on exact keycodes.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/background_process.h"
#include "support/temp_home.h"
#include "support/x11_session.h"

namespace wim_dax::test {

struct WordBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int centre_x() const { return left + width / 2; }
    int centre_y() const { return top + height / 2; }
};

// Acts on what the screen shows until the program's own state says it took: `act` reads the
// screen and clicks or types, `took` waits a while for the state (a stored setting, a line of the
// log). A page that is still settling (a section scrolling into place, a row pushed down once
// its data has come) costs one more try instead of a wait for the screen to come to rest,
// which a loaded machine makes as slow as it likes.
bool act_until_taken(const std::function<void()>& act, const std::function<bool()>& took,
                     int tries = 4);

// A visible window titled "Wim Dax" whose width `fits`, once there is one; the overlay and the
// other windows of the program have that title too.
std::string wim_dax_window(const std::function<bool(int width)>& fits);

// The X window the window manager made active, once it is another than `other` (a dialog the
// program opened), within `limit`; empty when none came.
std::string active_window_other_than(const std::string& other, std::chrono::milliseconds limit);

// Runs xdotool with `args`, expecting it to succeed.
void xdotool(const std::vector<std::string>& args);

class DesktopPagesX11 : public XvfbTest {
protected:
    DesktopPagesX11();

    void SetUp() override;
    void TearDown() override;

    std::filesystem::path data_dir() const { return home_.data_dir() / "com.tavrolin.wimdax"; }
    // The stored settings the program starts with, after the fixture's own.
    virtual void change_settings(nlohmann::json&) {}
    // Runs on the session bus just before the program starts.
    virtual void before_start() {}
    // A word of the sidebar, on screen once the page has its settings.
    virtual std::string sidebar_word() const { return "Meetings"; }

    // Every place tesseract reads `word` in a picture of `window` (in window pixels). The picture
    // is read at twice its size, which the interface's small type needs. With `or_glued`, a word
    // read together with a line just before it (a field's border read as "J" or "|") counts too.
    std::vector<WordBox> words_on_screen(const std::string& window, const std::string& word,
                                         bool or_glued = false) const;
    // The words the last picture was read as, for a failure's message.
    const std::string& last_read() const { return last_read_; }
    // The places of `word` once it is on screen, within `limit`.
    std::vector<WordBox> wait_for_word(const std::string& window, const std::string& word,
                                       std::chrono::milliseconds limit,
                                       bool or_glued = false) const;

    // The sidebar's Settings entry, then the section's entry there, as a user clicks.
    void show_settings_section(const std::string& entry);
    void click_in_sidebar(const std::string& word);
    // Clicks the sidebar's `entry` again until `shown` is on screen: a click while the page
    // settles, or one that only brings the main window back, may end elsewhere.
    void reach(const std::string& entry, const std::string& shown);
    // In the main window's pixels.
    void click(int x, int y);
    void pointer_to(int x, int y);

    TempHome home_;
    std::unique_ptr<BackgroundProcess> bus_;
    std::unique_ptr<BackgroundProcess> window_manager_;
    std::unique_ptr<XClient> keyboard_;
    std::unique_ptr<BackgroundProcess> app_;
    std::string window_;  // the main window's X id

private:
    mutable std::string last_read_;
};

}  // namespace wim_dax::test
