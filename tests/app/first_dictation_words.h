#pragma once

// What a first dictation that began as the keys went down must hold. The microphone opens at
// the press: words spoken before it delivers are gone, as from any microphone. Where the program
// opened it at once, every word of jfk.wav is asked for; where it took longer (a machine several
// times overloaded takes a second and more), only the words from "fellow" on, whole and last, with
// at most what a cut "And so my" becomes before them.

#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cli/regression/regression_metrics.h"
#include "placed_whisper.h"

namespace wim_dax::test {

// jfk.wav's "And so my" ends about 0.9 s in; a microphone open well before that hears them.
inline constexpr double kJfkLeadOpensBy = 0.3;
inline constexpr std::size_t kJfkLeadWords = 3;

// How long the program took from the press to a running recording, from its log: a binding's
// launch (sway) first takes its own time to reach the program.
inline double seconds_to_open_the_microphone(const std::string& output) {
    static const std::regex started(R"(Recording started in ([0-9.]+)ms)");
    static const std::regex launched(R"(launch reached the program ([0-9]+) ms after the press)");
    double seconds = 0;
    std::smatch match;
    if (std::regex_search(output, match, launched))
        seconds += std::stod(match[1]) / 1000;
    if (std::regex_search(output, match, started))
        seconds += std::stod(match[1]) / 1000;
    return seconds;
}

inline void expect_the_first_dictations_words(const std::string& text, const std::string& output) {
    const double opened = seconds_to_open_the_microphone(output);
    if (opened <= kJfkLeadOpensBy) {
        EXPECT_EQ(cli::regression::word_error_rate(kJfkSentence, text), 0.0) << text << "\n"
                                                                             << output;
        return;
    }
    std::cout << fmt::format(
        "The microphone opened {:.2f} s after the press: the words before it are not asked for\n",
        opened);
    const auto heard = cli::regression::tokenize_for_wer(text);
    const auto said = cli::regression::tokenize_for_wer(kJfkSentence);
    const std::vector<std::string> rest(said.begin() + kJfkLeadWords, said.end());
    ASSERT_GE(heard.size(), rest.size()) << text << "\n" << output;
    EXPECT_LE(heard.size() - rest.size(), kJfkLeadWords) << text << "\n" << output;
    EXPECT_EQ(std::vector<std::string>(heard.end() - rest.size(), heard.end()), rest)
        << text << "\n"
        << output;
}

}  // namespace wim_dax::test
