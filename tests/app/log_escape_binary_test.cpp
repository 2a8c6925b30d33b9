// The running program's log quotes what a settings file holds without letting it drive the
// terminal or forge a line: a model name with escape sequences and a line break is written to
// the console with escapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/temp_home.h"

namespace wim_dax::app {
namespace {

TEST(LogEscapes, ASettingWithControlCharactersIsLoggedEscaped) {
    test::TempHome home;
    home.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    test::write_settings_store(home.data_dir() / "com.tavrolin.wimdax", [](nlohmann::json& s) {
        s["selected_model"] = "\x1b[2J\x1b[31mfake\nERROR forged \xC2\x9B";
    });
    test::BackgroundProcess app(std::vector<std::string>{WIM_DAX_BINARY, "--headless"});
    ASSERT_TRUE(app.wait_for_output(
        "Selected model '\\x1b[2J\\x1b[31mfake\\x0aERROR forged \\xc2\\x9b' not found",
        test::kLogWait))
        << app.output();
    EXPECT_EQ(app.output().find('\x1b'), std::string::npos) << "no raw escape reaches the console";
}

}  // namespace
}  // namespace wim_dax::app
