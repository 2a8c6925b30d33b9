// Speech up to the release of the keys, on a microphone opened at the press: after the linger
// closed the stream, and as the first dictation of a binding that starts the program. The keys go
// up 0.25 s after the last word, and that word reaches the entry.

#include <gtest/gtest.h>

#include "held_speech.h"

namespace wim_dax::app {
namespace {

template <class Desktop>
class HeldSpeechToTheRelease : public test::HeldSpeech<Desktop> {};

TYPED_TEST_SUITE(HeldSpeechToTheRelease, test::HeldSpeechDesktops, test::HeldSpeechDesktopNames);

TYPED_TEST(HeldSpeechToTheRelease, AfterTheLingerClosedTheStreamTheLastWordIsInTheEntry) {
    ASSERT_NO_FATAL_FAILURE(this->start_program());
    const std::string added = this->second_dictation([this] {
        EXPECT_TRUE(this->printed(test::kStreamClosedLine, 1)) << this->program_output();
    });
    EXPECT_TRUE(added.ends_with(test::kSentenceEnd)) << added << "\n" << this->program_output();
}

TYPED_TEST(HeldSpeechToTheRelease, AsTheFirstDictationOfABindingThatStartsTheProgram) {
    ASSERT_NO_FATAL_FAILURE(this->hold_as_the_first_dictation_of_a_starting_binding(
        test::spoken_sentence(this->home_.root())));
    const std::string added = test::heard(this->entry_->text_now());
    EXPECT_TRUE(added.ends_with(test::kSentenceEnd)) << added << "\n" << this->program_output();
}

}  // namespace
}  // namespace wim_dax::app
