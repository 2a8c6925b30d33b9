// Speech up to the release of the keys, on a microphone opened at the press: a moment after the
// linger closed the stream, and as the first dictation of a binding that starts the program. The
// stream delivers the sound late (see kIdleAfterTheLastSound); the person speaks once the
// recording runs and lets go 0.25 s after the last word by the voice's own clock, and that word
// reaches the entry.

#include <gtest/gtest.h>

#include <iostream>

#include "held_speech.h"

namespace wim_dax::app {
namespace {

template <class Desktop>
class HeldSpeechToTheRelease : public test::HeldSpeech<Desktop> {};

TYPED_TEST_SUITE(HeldSpeechToTheRelease, test::HeldSpeechDesktops, test::HeldSpeechDesktopNames);

TYPED_TEST(HeldSpeechToTheRelease, AfterTheLingerClosedTheStreamTheLastWordIsInTheEntry) {
    ASSERT_NO_FATAL_FAILURE(this->start_program());
    const std::string added = this->second_dictation(
        [this] {
            EXPECT_TRUE(this->printed(test::kStreamClosedLine, 1)) << this->program_output();
            std::this_thread::sleep_for(test::kIdleAfterTheLastSound);
        },
        test::SecondHold::SpeakingOnceRecording);
    std::cout << "The entry got: " << added << "\n";
    EXPECT_TRUE(added.ends_with(test::kSentenceEnd)) << added << "\n" << this->program_output();
}

// The desktop's binding runs the program, which is not running yet, with its start command, and
// its stop command on the release; on X11, where the test's sound server reaches what it starts.
using HeldSpeechToTheReleaseOfAStartingBinding = test::HeldSpeech<test::X11HeldSpeech>;

TEST_F(HeldSpeechToTheReleaseOfAStartingBinding, TheLastWordOfTheFirstDictationIsInTheEntry) {
    ASSERT_NO_FATAL_FAILURE(this->hold_as_the_first_dictation_of_a_starting_binding(
        test::spoken_sentence(home_.root())));
    const std::string added = test::heard(entry_->text_now());
    std::cout << "The entry got: " << added << "\n";
    EXPECT_TRUE(added.ends_with(test::kSentenceEnd)) << added << "\n" << program_output();
}

}  // namespace
}  // namespace wim_dax::app
