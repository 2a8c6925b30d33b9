// Speech in German, French, Spanish and English through the built-in recogniser with the
// language on Auto and the system locale C.UTF-8, held dictations and files sent to the local
// API: each is written in the language it was spoken in, none translated into the locale's
// English.

#include <gtest/gtest.h>

#include <iostream>
#include <string>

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

// A headless start has no session bus, so its API token stays out of a keyring this desktop
// lacks.
TEST_F(SpokenLanguage, OnAutoAFileIsWrittenInTheLanguageSpoken) {
    home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    const auto port = test::free_loopback_ports(1).front();
    test::write_settings_store(data_dir(), [&](nlohmann::json& s) {
        test::offline_dictation(s);
        s.erase("selected_language");
        s["http_api_enabled"] = true;
        s["http_api_port"] = port;
        s["http_api_token"] = test::kLocalApiToken;
    });
    test::BackgroundProcess headless({binary_, "--headless"});
    ASSERT_TRUE(headless.wait_for_output("http_api: listening on", std::chrono::seconds(60)))
        << headless.output();
    test::LocalApi api(port);
    for (const auto& sentence : test::spoken_sentences()) {
        SCOPED_TRACE(sentence.language);
        const auto [status, body] = api.transcribe(test::read_file(test::spoken_file(sentence)));
        ASSERT_EQ(status, 200) << body;
        const auto text = nlohmann::json::parse(body)["text"].get<std::string>();
        EXPECT_LE(word_error_rate(sentence.text, text), kWer) << text;
    }
    const auto [status, body] = api.transcribe(test::read_file(WIM_DAX_JFK_RECORDING));
    ASSERT_EQ(status, 200) << body;
    EXPECT_EQ(normalize_for_match(nlohmann::json::parse(body)["text"].get<std::string>()),
              test::kJfkWords);
    headless.send_signal(SIGTERM);
    EXPECT_EQ(headless.wait(test::kQuitWait), 0) << headless.output();
}

}  // namespace
}  // namespace wim_dax::app
