// Held dictations in German, French, Spanish and English through the built-in recogniser with
// the language on Auto and the system locale C.UTF-8: each is written in the language it was
// spoken in, none translated into the locale's English.

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "builtin_recogniser_desktop.h"
#include "cli/regression/regression_metrics.h"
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

}  // namespace
}  // namespace wim_dax::app
