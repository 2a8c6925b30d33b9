// What Whisper-family models write for sounds that are not speech, told from speech.
#include "stt/engines/non_speech.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace wim_dax::stt::engines {
namespace {

TEST(NonSpeech, NotesAndBlanksAreNoSpeechAndWordsAre) {
    const std::pair<std::string_view, bool> cases[] = {
        {" [BLANK_AUDIO]", true},
        {"(Reading)", true},
        {" [Music]", true},
        {"[silence]", true},
        {" (upbeat music)", true},
        {" *cough*", true},
        {" [ Silence ]", true},
        {" \xE2\x99\xAA \xE2\x99\xAA", true},  // ♪ ♪
        {" [Music] - [Applause]", true},       // notes with a dash between
        {" (laughs).", true},                  // a note with its full stop
        {"", true},
        {" \n\t", true},
        {"\xE3\x80\x80", true},  // the ideographic space
        {" Ask not.", false},
        {" [Music] Ask not.", false},  // a note before words: the words were said
        {" Ask not (quietly)", false},
        {" Press [Enter] now.", false},
        {" [unclosed note", false},
        {" (", false},
        {" .", false},  // a full stop of a sentence cut in two
        {" \xE2\x99\xAA la la", false},
        {"[_BEG_] hello[_TT_100]", false},  // special tokens shown as asked
        {"[_extra_token_22333]", false},
    };
    for (const auto& [text, none] : cases) {
        EXPECT_EQ(is_non_speech(text), none) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace wim_dax::stt::engines
