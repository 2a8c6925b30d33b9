#pragma once

// A temporary data folder with its stories directory, and an app whose events are recorded.

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "platform/shell/app.h"
#include "story_studio/story_audio_library.h"
#include "support/event_recorder.h"
#include "support/temp_home.h"

namespace wim_dax::story_studio::test {

class StoryCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto dir = stories_dir();
        ASSERT_TRUE(dir) << dir.error();
        stories_ = *dir;
    }

    wim_dax::test::TempHome home_;
    std::shared_ptr<wim_dax::test::EventRecorder> events_ =
        std::make_shared<wim_dax::test::EventRecorder>();
    shell::AppHandle app_ = shell::App::create({.events = events_});
    std::filesystem::path stories_;
};

}  // namespace wim_dax::story_studio::test
