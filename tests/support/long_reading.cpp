/*
 * Builds long test recordings with known words from a fixed round of WAV files, and measures how
 * many reference words in a row a transcript got wrong. Both public builders go through rounds(),
 * which reads each file once, joins samples, words and times in step, then appends copies of that
 * round until the length is reached. The measurement stands apart from this: it fills a word
 * alignment table forward and walks it back from the last words.
 */
#include "support/long_reading.h"

#include <algorithm>
#include <stdexcept>

#include "audio_toolkit/wav_samples.h"
#include "cli/regression/regression_metrics.h"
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

namespace {

// Piece times come from the sample count before and after each insert, so they match the joined
// audio exactly, provided the files are 16 kHz. Whole rounds are added while the total is short:
// with a round of 40 s, asking for 100 s gives three rounds, 120 s. Zero or negative `seconds`
// gives an empty result, though the files are still read.
LongReading rounds(double seconds, std::size_t pause_samples) {
    LongReading round;
    for (const auto& [wav, text] : readings()) {
        auto read = audio_toolkit::read_wav_file_samples(wav);
        if (!read) {
            throw std::runtime_error(read.error());
        }
        const double start = static_cast<double>(round.samples.size()) / kSampleRate;
        round.samples.insert(round.samples.end(), read->samples.begin(), read->samples.end());
        round.text += (round.text.empty() ? "" : " ") + text;
        round.pieces.push_back(
            {start, static_cast<double>(round.samples.size()) / kSampleRate, text});
    }
    // The pause is added after the last piece is noted, so no piece's time covers the silence, yet
    // it counts towards the offset of the next round.
    round.samples.resize(round.samples.size() + pause_samples, 0.0f);
    LongReading whole;
    while (static_cast<double>(whole.samples.size()) < seconds * kSampleRate) {
        const double offset = static_cast<double>(whole.samples.size()) / kSampleRate;
        for (const auto& piece : round.pieces) {
            whole.pieces.push_back({offset + piece.start, offset + piece.end, piece.text});
        }
        whole.samples.insert(whole.samples.end(), round.samples.begin(), round.samples.end());
        whole.text += (whole.text.empty() ? "" : " ") + round.text;
    }
    return whole;
}

}  // namespace

LongReading long_reading(double seconds) {
    return rounds(seconds, 0);
}

LongReading long_reading_in_blocks(double seconds) {
    // As many zero samples as the rate has per second, which makes the pause one second long.
    return rounds(seconds, static_cast<std::size_t>(kSampleRate));
}

// For "a b c d" heard as "a x d", the walk back keeps d, pairs c with x, finds b lost and keeps a,
// so the answer is 2.
std::size_t longest_missing_run(std::string_view reference, std::string_view heard) {
    const auto ref = cli::regression::tokenize_for_wer(reference);
    const auto hyp = cli::regression::tokenize_for_wer(heard);
    const std::size_t n = ref.size();
    const std::size_t m = hyp.size();
    // Edit distances, row by row, with the step each cell came from for the walk back.
    enum Step : unsigned char { kPair, kLost, kAdded };
    std::vector<std::size_t> previous(m + 1);
    std::vector<std::size_t> current(m + 1);
    // The kAdded fill is what row 0 relies on: with no reference words left, the walk back can
    // only step j down to 0.
    std::vector<unsigned char> steps((n + 1) * (m + 1), kAdded);
    for (std::size_t j = 0; j <= m; ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= n; ++i) {
        current[0] = i;
        // Column 0 has no heard words left, so it must be kLost; any other step would take j below
        // zero.
        steps[i * (m + 1)] = kLost;
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t pair = previous[j - 1] + (ref[i - 1] == hyp[j - 1] ? 0 : 1);
            const std::size_t lost = previous[j] + 1;
            const std::size_t added = current[j - 1] + 1;
            const std::size_t best = std::min({pair, lost, added});
            current[j] = best;
            // On a tie a pair wins over a lost word, and a lost word over an added one.
            steps[i * (m + 1) + j] = best == pair ? kPair : best == lost ? kLost : kAdded;
        }
        std::swap(previous, current);
    }
    std::size_t longest = 0;
    std::size_t run = 0;
    for (std::size_t i = n, j = m; i > 0 || j > 0;) {
        const unsigned char step = steps[i * (m + 1) + j];
        // An extra heard word uses up no reference word, so it neither lengthens the run nor ends
        // it.
        if (step == kAdded) {
            --j;
            continue;
        }
        const bool kept = step == kPair && ref[i - 1] == hyp[j - 1];
        run = kept ? 0 : run + 1;
        longest = std::max(longest, run);
        --i;
        j -= step == kPair ? 1 : 0;
    }
    return longest;
}

}  // namespace wim_dax::test
