// Speech in German, French, Spanish and English through the built-in recogniser with the
// language on Auto and the system locale C.UTF-8, held dictations and files sent to the local
// API: each is written in the language it was spoken in, none translated into the locale's
// English.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "builtin_recogniser_desktop.h"
#include "cli/regression/regression_metrics.h"
#include "local_api_fixture.h"
#include "support/file_bytes.h"
#include "support/spoken_languages.h"

namespace wim_dax::app {
namespace {

using cli::regression::normalize_for_match;
using cli::regression::word_error_rate;

constexpr double kWer = 0.2;

using SpokenLanguage = test::BuiltinRecogniserDesktop;

TEST_F(SpokenLanguage, OnAutoEachDictationIsWrittenInTheLanguageSpoken) {
    ASSERT_NO_FATAL_FAILURE(launch());
    for (const auto& sentence : test::spoken_sentences()) {
        SCOPED_TRACE(sentence.language);
        const std::string text = dictate(test::spoken_file(sentence));
        const double wer = word_error_rate(sentence.text, text);
        std::cout << sentence.language << ": WER " << wer << "  " << text << "\n";
        EXPECT_LE(wer, kWer) << text;
    }
    const std::string english = dictate(WIM_DAX_JFK_RECORDING);
    EXPECT_EQ(normalize_for_match(english), test::kJfkWords) << "English word for word";
}

// The program started headless with its local API, for files sent to it. A headless start has
// no session bus, so its API token stays out of a keyring this desktop lacks.
class SpokenLanguageFiles : public test::BuiltinRecogniserDesktop {
protected:
    void start_headless() {
        home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        const auto port = test::free_loopback_ports(1).front();
        test::write_settings_store(data_dir(), [&](nlohmann::json& s) {
            test::offline_dictation(s);
            s.erase("selected_language");
            s["http_api_enabled"] = true;
            s["http_api_port"] = port;
            s["http_api_token"] = test::kLocalApiToken;
        });
        headless_ = std::make_unique<test::BackgroundProcess>(
            std::vector<std::string>{binary_, "--headless"});
        ASSERT_TRUE(headless_->wait_for_output("http_api: listening on", std::chrono::seconds(60)))
            << headless_->output();
        api_ = std::make_unique<test::LocalApi>(port);
    }

    // The text the file route wrote for `wav`.
    std::string transcribed(const std::filesystem::path& wav) {
        const auto [status, body] = api_->transcribe(test::read_file(wav));
        EXPECT_EQ(status, 200) << body;
        return status == 200 ? nlohmann::json::parse(body)["text"].get<std::string>() : "";
    }

    void TearDown() override {
        if (headless_) {
            headless_->send_signal(SIGTERM);
            EXPECT_EQ(headless_->wait(test::kQuitWait), 0) << headless_->output();
        }
        test::BuiltinRecogniserDesktop::TearDown();
    }

    std::unique_ptr<test::BackgroundProcess> headless_;
    std::unique_ptr<test::LocalApi> api_;
};

TEST_F(SpokenLanguageFiles, OnAutoAFileIsWrittenInTheLanguageSpoken) {
    ASSERT_NO_FATAL_FAILURE(start_headless());
    for (const auto& sentence : test::spoken_sentences()) {
        SCOPED_TRACE(sentence.language);
        const auto text = transcribed(test::spoken_file(sentence));
        EXPECT_LE(word_error_rate(sentence.text, text), kWer) << text;
    }
    EXPECT_EQ(normalize_for_match(transcribed(WIM_DAX_JFK_RECORDING)), test::kJfkWords);
}

using UnsureLanguage = SpokenLanguageFiles;

// espeak-ng's Portuguese, which Whisper Base places as Portuguese but unsurely (p 0.26), so the
// locale's English is tried first and hears nothing but a note of music: the Portuguese text is
// written, where the recording used to give nothing.
TEST_F(UnsureLanguage, NeverPastesNothing) {
    ASSERT_NO_FATAL_FAILURE(start_headless());
    const std::string text = transcribed(
        test::speech_file("Eu gostaria de um café com leite, por favor.", {.voice = "pt"}));
    const auto heard = normalize_for_match(text);
    EXPECT_NE(heard.find("eu gostaria de um caf"), std::string::npos) << text;
    EXPECT_NE(heard.find("por favor"), std::string::npos) << text;
    EXPECT_NE(headless_->output().find("the language pt gave"), std::string::npos)
        << headless_->output();
}

}  // namespace
}  // namespace wim_dax::app
