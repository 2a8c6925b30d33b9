// Speech begun as the first modifier goes down, while the microphone is still open from a
// dictation a moment before: the person starts speaking with Ctrl, and the sentence's first words
// reach the entry though the shortcut is complete only 140 ms later. The microphone hears the
// room all along, as one does, so that its sound reaches the program as it is made.

#include <gtest/gtest.h>

#include <iostream>

#include "held_speech.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;

template <class Desktop>
class HeldSpeechFromThePress : public test::HeldSpeech<Desktop> {};

TYPED_TEST_SUITE(HeldSpeechFromThePress, test::HeldSpeechDesktops, test::HeldSpeechDesktopNames);

TYPED_TEST(HeldSpeechFromThePress, AFewSecondsAfterADictationTheFirstWordIsInTheEntry) {
    this->keep_the_microphone_hearing();
    ASSERT_NO_FATAL_FAILURE(this->start_program());
    const std::string added = this->second_dictation([] {
        std::this_thread::sleep_for(3s);  // the person, while the stream lingers
    });
    std::cout << "The entry got: " << added << "\n";
    EXPECT_TRUE(added.starts_with(test::kSentenceBeginning)) << added << "\n"
                                                             << this->program_output();
}

}  // namespace
}  // namespace wim_dax::app
