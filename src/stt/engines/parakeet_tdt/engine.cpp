/*
 * Turns 16 kHz samples into text and timed segments. transcribe cuts the recording into pieces,
 * and transcribe_piece runs heard on each one, then again on every stretch reported as unheard,
 * splicing those tokens in before any text or segment is built. heard chains features, encoder and
 * decoder, and its times count from the first sample it was given, so each caller adds its own
 * offset. Errors travel up unchanged and end the whole call.
 */
#include "stt/engines/parakeet_tdt/engine.h"

#include <algorithm>
#include <vector>

#include "stt/engines/file_io.h"
#include "stt/engines/parakeet/parakeet_timing.h"
#include "stt/engines/parakeet/text_cleanup.h"
#include "stt/engines/parakeet_tdt/decoder.h"
#include "stt/engines/parakeet_tdt/encoder.h"
#include "stt/engines/parakeet_tdt/features.h"
#include "stt/engines/parakeet_tdt/pauses.h"
#include "stt/engines/parakeet_tdt/shared_weights.h"
#include "stt/engines/parakeet_tdt/unheard.h"

namespace wim_dax::stt::engines::parakeet_tdt {
namespace {

constexpr int kMostThreads = 4;
constexpr float kSampleRate = 16000.0f;

// The tokens with text, each at the frame the walk stood on when it was emitted.
Emitted emitted(const Steps& steps, const Tokens& tokens) {
    Emitted out;
    int frame = 0;
    for (std::size_t i = 0; i < steps.tokens.size(); ++i) {
        const int id = steps.tokens[i];
        // Ids outside the piece list and ids with an empty piece give no entry, so the three lists
        // stay in step.
        if (id >= 0 && static_cast<std::size_t>(id) < tokens.pieces().size() &&
            !tokens.pieces()[static_cast<std::size_t>(id)].empty()) {
            out.ids.push_back(id);
            out.starts.push_back(static_cast<float>(frame) * ParakeetTdtEngine::kSecondsPerFrame);
            out.pieces.push_back(tokens.pieces()[static_cast<std::size_t>(id)]);
        }
        // Skipped tokens move the walk too. Durations 2, 0, 3 put the third token at frame 2,
        // which is 0.16 s.
        frame += steps.durations[i];
    }
    return out;
}

// The tokens of a stretch heard again alone, `offset` seconds into the piece, in their place
// among the piece's.
void splice(Emitted& piece, const Emitted& stretch, float offset) {
    // Needs piece.starts in ascending order. With starts 0.4, 1.2 and 3.0 and an offset of 2.0,
    // the stretch goes in at index 2. The index is taken once, before any list grows, and serves
    // all three.
    const auto at = static_cast<std::size_t>(
        std::lower_bound(piece.starts.begin(), piece.starts.end(), offset) - piece.starts.begin());
    const auto place = [at](auto& list) { return list.begin() + static_cast<std::ptrdiff_t>(at); };
    piece.ids.insert(place(piece.ids), stretch.ids.begin(), stretch.ids.end());
    piece.pieces.insert(place(piece.pieces), stretch.pieces.begin(), stretch.pieces.end());
    std::vector<float> starts = stretch.starts;
    for (float& start : starts) {
        start += offset;
    }
    piece.starts.insert(place(piece.starts), starts.begin(), starts.end());
}

}  // namespace

ParakeetTdtEngine::ParakeetTdtEngine(std::shared_ptr<const Weights> weights, Tokens tokens)
    : weights_(std::move(weights)),
      tokens_(std::move(tokens)),
      pool_(std::make_unique<cpu_math::ThreadPool>(1)) {}

std::expected<ParakeetTdtEngine, EngineError> ParakeetTdtEngine::load(
    const std::filesystem::path& model_file) {
    // Tested before opening, so that a file without metadata is reported as a missing model and
    // later failures as configuration errors.
    if (!has_metadata(model_file)) {
        return std::unexpected(EngineError::model_not_found(model_file));
    }
    auto file = ModelFile::open(model_file);
    if (!file) {
        return std::unexpected(EngineError::config(file.error()));
    }
    auto weights = shared_weights(*file, model_file);
    if (!weights) {
        return std::unexpected(EngineError::config(weights.error()));
    }
    // Guarantees that every id below kBlank has an entry in the piece list.
    if (file->pieces().size() < static_cast<std::size_t>(kBlank)) {
        return std::unexpected(EngineError::config(
            "The Parakeet model file's tokenizer has fewer pieces than the model's tokens."));
    }
    return ParakeetTdtEngine(std::move(*weights), Tokens(file->pieces()));
}

std::expected<TranscriptionResult, EngineError> ParakeetTdtEngine::transcribe(
    std::span<const float> samples) {
    pool_->resize(cpu_math::threads_for_allowed_cpus(kMostThreads));
    // The workers live only for this call.
    struct Release {
        cpu_math::ThreadPool& pool;
        // Runs on the early error return as well as on the normal one.
        ~Release() { pool.resize(1); }
    } release{*pool_};
    // The segment list exists from the start, since the loop appends through it and a silent
    // recording must still return one.
    TranscriptionResult whole{.text = "", .segments = std::vector<TranscriptionSegment>{}};
    std::size_t begin = 0;
    // Each end is exclusive and becomes the next begin. Ends must not descend, because end - begin
    // is unsigned.
    for (const std::size_t end : piece_ends(samples)) {
        auto piece = transcribe_piece(samples.subspan(begin, end - begin));
        if (!piece) {
            return piece;
        }
        // A piece that begins at sample 480000 has its segments moved by 30 s.
        const float offset = static_cast<float>(begin) / kSampleRate;
        for (auto& segment : *piece->segments) {
            segment.start += offset;
            segment.end += offset;
            whole.segments->push_back(std::move(segment));
        }
        if (!piece->text.empty()) {
            whole.text += (whole.text.empty() ? "" : " ") + piece->text;
        }
        begin = end;
    }
    return whole;
}

std::expected<TranscriptionResult, EngineError> ParakeetTdtEngine::transcribe_piece(
    std::span<const float> samples) {
    // Too short a buffer has no frame to hear.
    if (samples.size() < 2 * static_cast<std::size_t>(kHop)) {
        // Under 320 samples (20 ms) log_mel would fail, so this returns an empty success first.
        return TranscriptionResult{.text = "", .segments = std::vector<TranscriptionSegment>{}};
    }
    auto found = heard(samples);
    if (!found) {
        return std::unexpected(found.error());
    }
    for (const auto& stretch : unheard_stretches(samples, found->starts)) {
        // The stretch's features are normalised over its own samples, not the piece's. It needs at
        // least 320 samples, as a failure here fails the piece.
        const auto again = heard(samples.subspan(stretch.begin, stretch.end - stretch.begin));
        if (!again) {
            return std::unexpected(again.error());
        }
        splice(*found, *again, static_cast<float>(stretch.begin) / kSampleRate);
    }
    return TranscriptionResult{
        .text = parakeet::clean_decoded_text(tokens_.text(found->ids)),
        .segments = parakeet::build_parakeet_segments(found->starts, found->pieces)};
}

std::expected<Emitted, EngineError> ParakeetTdtEngine::heard(std::span<const float> samples) {
    auto features = log_mel(samples);
    if (!features) {
        return std::unexpected(EngineError::audio(features.error()));
    }
    // The valid count leaves out the last feature row, which holds only zeros.
    const auto encoded = encode(*weights_, *features, valid_frames(samples.size()), *pool_);
    return emitted(decode(*weights_, encoded, *pool_), tokens_);
}

}  // namespace wim_dax::stt::engines::parakeet_tdt
