#pragma once

// Long recordings of read prose whose words are known: the paragraphs of long_prose.txt spoken
// by a Piper voice from the hub (rhasspy/piper-voices), with pauses between sentences and a
// silence of 1 to 3 s or of 5 to 20 s after each paragraph (prose_recording.py). Each length is
// made once per build tree in the fixture cache, the same samples every time.

#include "support/long_reading.h"

namespace wim_dax::test {

// The paragraphs over and over until `seconds` are reached, each piece a paragraph; throws when
// the voice, its runtime or the recording cannot be made.
LongReading long_prose(double seconds);

}  // namespace wim_dax::test
