#pragma once

// Sentences of everyday dictation in German, French and Spanish, spoken by espeak-ng's voices
// of those languages, with the words a recogniser should write. Whisper Base hears many of
// espeak-ng's French and Spanish sentences as Thai or Czech; these it places surely.

#include <filesystem>
#include <string>
#include <vector>

#include "support/speech_fixture.h"

namespace wim_dax::test {

struct SpokenSentence {
    std::string language;  // Whisper's code
    std::string voice;     // espeak-ng's
    std::string text;
    int words_per_minute = 130;
};

inline const std::vector<SpokenSentence>& spoken_sentences() {
    static const std::vector<SpokenSentence> all = {
        {"de", "de",
         "Ich möchte morgen früh mit dem Zug nach Berlin fahren und meine Schwester besuchen."},
        // One sentence: held, its two halves were heard apart, and "Qu'est-ce que vous voulez
        // manger ce soir" alone came out as "Que vous vous remangez ce soir" now and then.
        {"fr", "fr-fr",
         "Je suis très content de vous voir aujourd'hui, qu'est-ce que vous voulez manger ce "
         "soir?"},
        // Slower: faster than this, espeak-ng's Spanish loses its words.
        {"es", "es", "Hoy hace buen tiempo y vamos a la playa con los niños.", 120},
    };
    return all;
}

// The sentence as a 16 kHz mono WAV file, made once and cached in the build folder.
inline std::filesystem::path spoken_file(const SpokenSentence& sentence) {
    return speech_file(sentence.text,
                       {.voice = sentence.voice, .words_per_minute = sentence.words_per_minute});
}

}  // namespace wim_dax::test
