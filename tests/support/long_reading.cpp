#include "support/long_reading.h"

#include <stdexcept>

#include "audio_toolkit/wav_samples.h"
#include "support/build_paths.h"

namespace wim_dax::test {
namespace {

constexpr double kSampleRate = 16000;

const std::filesystem::path kLibrivox =
    "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb";

std::filesystem::path reading(const char* number) {
    return kLibrivox.string() + "-" + number + ".wav";
}

}  // namespace

const std::vector<Reading>& readings() {
    static const std::vector<Reading> round{
        {std::filesystem::path(WIM_DAX_SOURCE_DIR) /
             "tests/stt/engines/whisper_ggml/fixtures/whisper-oracle/jfk.wav",
         "and so my fellow americans ask not what your country can do for you ask what you can "
         "do for your country"},
        {reading("0870"),
         "and mister john dashwood had then leisure to consider how much there might be "
         "prudently in his power to do for them"},
        {reading("0880"), "he was not an ill disposed young man"},
        {reading("0890"),
         "unless to be rather cold hearted and rather selfish is to be ill disposed"},
        {reading("0920"),
         "had he married a more a amiable woman he might have been made still more respectable "
         "than he was"},
        {reading("0930"), "he might even have been made amiable himself"},
        {"/usr/share/pocketsphinx/test/data/cards/001.wav", "ten of clubs"},
    };
    return round;
}

LongReading long_reading(double seconds) {
    LongReading round;
    for (const auto& [wav, text] : readings()) {
        auto read = audio_toolkit::read_wav_file_samples(wav);
        if (!read) {
            throw std::runtime_error(read.error());
        }
        round.samples.insert(round.samples.end(), read->samples.begin(), read->samples.end());
        round.text += (round.text.empty() ? "" : " ") + text;
    }
    LongReading whole;
    while (static_cast<double>(whole.samples.size()) < seconds * kSampleRate) {
        whole.samples.insert(whole.samples.end(), round.samples.begin(), round.samples.end());
        whole.text += (whole.text.empty() ? "" : " ") + round.text;
    }
    return whole;
}

}  // namespace wim_dax::test
