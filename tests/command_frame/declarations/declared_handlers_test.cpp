// The handlers the application registers at its headless start, held against the declared
// commands: a handler under a name nothing declares, or a declaration no handler answers, fails.
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/generated_context.h"
#include "app/setup.h"
#include "command_frame/router/command_rows.h"
#include "models/external_storage_refresh.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/keyboard/headless_shortcut_service.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::command_frame::declarations {
namespace {

std::set<std::string> declared_names() {
    std::set<std::string> names;
    for (const auto& rows : {router::command_rows(), router::plugin_command_rows()}) {
        for (const auto& row : rows) {
            names.emplace(row.name);
        }
    }
    return names;
}

class DeclaredCommands : public testing::Test {
protected:
    ~DeclaredCommands() override {
        models::stop_external_model_storage_watcher();
        app_->state().clear();
    }

    test::TempHome home_;
    test::LogCapture logs_;
    shell::AppHandle app_ = shell::App::create({.context = *app::generated_context()});
    // Admits any name, so that a handler nothing declares is registered and seen.
    std::shared_ptr<platform::CommandDispatcher> dispatcher_ =
        std::make_shared<platform::CommandDispatcher>();
};

TEST_F(DeclaredCommands, EveryHandlerIsDeclaredAndEveryDeclarationHasAHandler) {
    app_->manage(dispatcher_);
    app_->manage<platform::keyboard::GlobalShortcutService>(
        std::make_shared<platform::keyboard::HeadlessShortcutService>());
    ASSERT_TRUE(app::setup_app(app_, {}));

    const auto declared = declared_names();
    for (const auto& name : dispatcher_->names()) {
        EXPECT_TRUE(declared.contains(name)) << "a handler without a declaration: " << name;
    }
    for (const auto& name : declared) {
        EXPECT_TRUE(dispatcher_->contains(name) || dispatcher_->find_deferred(name))
            << "a declaration without a handler: " << name;
    }
}

}  // namespace
}  // namespace wim_dax::command_frame::declarations
