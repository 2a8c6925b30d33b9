/*
 * Checks that XdgOpener::open_url stops waiting for a slow handler yet leaves it running, using a
 * shell script in place of `xdg-open`.
 */
#include "platform/opener/xdg_opener.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::opener {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A fake `xdg-open` first on PATH, running `body`.
void fake_xdg_open(test::TempHome& home, const std::string& body) {
    const fs::path bin = home.root() / "bin";
    test::write_file(bin / "xdg-open", "#!/bin/sh\n" + body);
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    home.set_env("PATH", bin.string() + ":" + std::getenv("PATH"));
}

TEST(XdgOpener, AHandlerStillRunningAfterFiveSecondsCountsAsOpened) {
    test::TempHome home;
    const fs::path done = home.root() / "done";
    // The script writes its file after twenty seconds, so a missing file when open_url returns
    // shows that the handler had not finished, and the file turning up later shows that it was
    // left alive.
    fake_xdg_open(home, "sleep 20; printf '%s' \"$1\" > '" + done.string() + "'\n");
    XdgOpener opener;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(opener.open_url("http://127.0.0.1:1/a b"));
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 5s);
    EXPECT_LT(waited, 15s) << "a hang guard, below the handler's twenty seconds";
    EXPECT_FALSE(fs::exists(done)) << "not killed, not waited for";
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(done) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    // The space in the URL shows that it arrives as one unsplit argument.
    EXPECT_EQ(test::read_file(done), "http://127.0.0.1:1/a b");
}

}  // namespace
}  // namespace wim_dax::opener
