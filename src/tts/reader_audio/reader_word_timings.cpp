/*
 * Measures a cached unit and gives each word of its text a time span. Words are split from the
 * text first, and the records of the word-timing file are then matched to them by position alone.
 * If the file is missing, malformed or has another number of records, all spans are estimated
 * instead; the two sources are never mixed within a unit. The `aligned` flag tells the caller
 * which one was used.
 */
#include "tts/reader_audio/reader_word_timings.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "audio_toolkit/wav_reader.h"
#include "platform/text/char_class.h"
#include "platform/text/utf8.h"

namespace wim_dax::tts::reader_audio {
namespace {

struct AlignedWordRecord {
    std::uint32_t start_ms = 0;
    std::uint32_t end_ms = 0;
};

// nlohmann stores a parsed integer without a minus sign as unsigned, so 120 is accepted while -1,
// 120.0 and "120" are not. Values beyond 32 bits are refused rather than cut off.
std::optional<std::uint32_t> read_u32(const nlohmann::json& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end() || !found->is_number_unsigned()) {
        return std::nullopt;
    }
    const auto value = found->get<std::uint64_t>();
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<std::vector<AlignedWordRecord>> read_word_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    // With exceptions turned off, bad JSON gives a discarded value, which is not an array and so
    // fails the next test.
    const auto parsed = nlohmann::json::parse(bytes.str(), nullptr, false);
    if (!parsed.is_array()) {
        return std::nullopt;
    }
    std::vector<AlignedWordRecord> records;
    for (const auto& element : parsed) {
        if (!element.is_object()) {
            return std::nullopt;
        }
        const auto start = read_u32(element, "start_ms");
        const auto end = read_u32(element, "end_ms");
        // One bad record rejects the whole file: skipping it would shift all later records onto
        // the wrong words.
        if (!start || !end) {
            return std::nullopt;
        }
        records.push_back({*start, *end});
    }
    return records;
}

char32_t last_char(std::string_view word) {
    char32_t last = 0;
    for (std::size_t pos = 0; pos < word.size();) {
        const auto c = text::decode_utf8_at(word, pos);
        last = c.code;
        pos += c.length;
    }
    return last;
}

// A word's share of the speaking time: its characters plus 1, plus a pause of 4 after a sentence
// end or 2 after a lesser break. "Hi," weighs 2 + 1 + 2 = 5 and "end." weighs 4 + 1 + 4 = 9. Only
// the very last character counts, so a closing quote after the full stop hides the pause.
std::size_t word_weight(std::string_view word) {
    std::size_t pause = 0;
    switch (last_char(word)) {
        case U'.':
        case U'!':
        case U'?':
        case U'\u2026':
        case U'\u3002':
        case U'\uFF01':
        case U'\uFF1F':
            pause = 4;
            break;
        case U',':
        case U':':
        case U';':
        case U'\u2013':
        case U'\u2014':
        case U'\u3001':
        case U'\uFF0C':
            pause = 2;
            break;
        default:
            break;
    }
    return std::max<std::size_t>(text::char_count(word), 1) + 1 + pause;
}

std::uint32_t rounded_ms(double value) {
    return static_cast<std::uint32_t>(std::min(
        std::round(value), static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
}

// Spreads the duration over the words by weight. "Hi, end." over 1400 ms has weights 5 and 9, so
// the spans are 0 to 500 and 500 to 1400. Both edges come from the running sum, not from added-up
// rounded lengths, so rounding errors don't build up and each word starts where the one before
// ended.
std::vector<ReaderWordTiming> estimated(std::vector<std::string> words, std::uint32_t duration_ms) {
    std::vector<std::size_t> weights;
    std::size_t sum = 0;
    for (const auto& word : words) {
        weights.push_back(word_weight(word));
        sum += weights.back();
    }
    const double total = static_cast<double>(std::max<std::size_t>(sum, 1));
    const double duration = static_cast<double>(std::max<std::uint32_t>(duration_ms, 1));
    std::vector<ReaderWordTiming> timings;
    std::size_t running = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto start = rounded_ms(static_cast<double>(running) / total * duration);
        running += weights[i];
        const auto end = rounded_ms(static_cast<double>(running) / total * duration);
        timings.push_back({std::move(words[i]), start, end});
    }
    if (!timings.empty()) {
        timings.back().end_ms = duration_ms;
    }
    return timings;
}

}  // namespace

std::uint32_t reader_unit_duration_ms(const std::filesystem::path& wav) {
    auto reader = audio_toolkit::WavReader::open_file(wav);
    if (!reader) {
        return 0;
    }
    const auto& spec = reader->spec();
    // The sample total counts all channels: 96,000 stereo samples are 48,000 frames, which at 24
    // kHz last 2000 ms. The lower bounds of 1 avoid division by zero, and fractions of a
    // millisecond are dropped.
    const std::uint64_t frames =
        reader->total_samples() / std::max<std::uint64_t>(spec.channels, 1);
    const std::uint64_t ms = frames * 1000 / std::max<std::uint64_t>(spec.sample_rate, 1);
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(ms, std::numeric_limits<std::uint32_t>::max()));
}

std::filesystem::path reader_word_file_path(const std::filesystem::path& wav) {
    auto path = wav;
    path.replace_extension("words.json");
    return path;
}

std::vector<std::string> reader_unit_words(std::string_view text) {
    std::vector<std::string> words;
    std::string current;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto c = text::decode_utf8_at(text, pos);
        // A run of white space ends at most one word, so no empty words arise; blank text gives an
        // empty list.
        if (text::is_white_space(c.code)) {
            if (!current.empty()) {
                words.push_back(std::move(current));
                // A moved-from string has an unspecified value, so it is cleared before the next
                // word is collected.
                current.clear();
            }
        } else {
            current.append(text.substr(pos, c.length));
        }
        pos += c.length;
    }
    if (!current.empty()) {
        words.push_back(std::move(current));
    }
    return words;
}

ReaderWordTimings reader_word_timings(const std::filesystem::path& wav, std::string_view text,
                                      std::uint32_t duration_ms) {
    auto words = reader_unit_words(text);
    const auto records = read_word_file(reader_word_file_path(wav));
    // Records carry no text that is compared, so equal counts are the only sign that the file
    // fits. Text without words also takes this path and is reported as not aligned.
    if (!records || records->empty() || records->size() != words.size()) {
        return {estimated(std::move(words), duration_ms), false};
    }
    std::vector<ReaderWordTiming> timings;
    std::uint32_t previous_end = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Keeps spans in order and free of overlap. Records 0 to 300 and 250 to 240 become 0 to
        // 300 and 300 to 300: the second start is raised to the previous end, and its end to its
        // own start. Gaps between words stay, and ends are not held to `duration_ms`.
        const auto start = std::max((*records)[i].start_ms, previous_end);
        const auto end = std::max((*records)[i].end_ms, start);
        previous_end = end;
        timings.push_back({std::move(words[i]), start, end});
    }
    return {std::move(timings), true};
}

}  // namespace wim_dax::tts::reader_audio
