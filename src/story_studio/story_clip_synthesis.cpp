/*
 * Produces the audio clip for one piece of a story, by reuse where it can. `render_story_clip`
 * hashes everything listed in `clip_hash_key_text` and looks the digest up among the clips of the
 * previous render. A hit returns the old file with metadata adapted to the new place. A miss runs
 * speech, decoding, peak limiting and WAV writing in that order, and removes the temporary chunk
 * files before it returns.
 */
#include "story_studio/story_clip_synthesis.h"

#include <openssl/evp.h>

#include <array>
#include <system_error>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "core/utils/hex_digest.h"
#include "platform/text/utf8.h"
#include "story_studio/story_audio_files.h"
#include "story_studio/story_canonical_json.h"
#include "tts/speech_chunks.h"
#include "tts/speech_resolution.h"

namespace wim_dax::story_studio {
namespace {

// Shortens the hash for file names only; the lookup for reuse compares the full digest.
constexpr std::size_t kShortHash = 12;

// An absent text is written as null and an empty one as `""`, so the two lead to different hashes.
void append_optional_text(std::string& out, const std::optional<std::string>& text) {
    if (text) {
        append_canonical_string(out, *text);
    } else {
        out += "null";
    }
}

std::string sha256_hex(std::string_view bytes) {
    // Holds exactly the 32 bytes of a SHA-256 digest.
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return core::hex_digest(digest);
}

StoryAssemblyAudio clip_item(std::uint64_t clip_index, std::filesystem::path file) {
    return StoryAssemblyAudio{.clip_index = clip_index, .files = {std::move(file)}};
}

}  // namespace

// Any change to the key names, their order or the format alters every digest, so no clip of an
// earlier render would match and all would be spoken again. Line and part number are left out on
// purpose of reuse: a line moved from 3 to 7 with speaker, text and voice unchanged still finds
// its clip.
std::string clip_hash_key_text(const std::string& speaker, const std::string& text,
                               const settings::TtsVoicePreset& preset) {
    // The keys in byte order, written directly: the digest runs for every part of every render.
    std::string out = "{\"locale\":";
    // Spares regrowth while the parts are appended; it is no limit on the length.
    out.reserve(512 + text.size());
    append_optional_text(out, preset.locale_snapshot);
    out += ",\"model_id\":";
    append_canonical_string(out, preset.model_id);
    out += ",\"provider_id\":";
    append_canonical_string(out, preset.provider_id);
    // With the rate in the key, clips made at another rate do not match.
    out += fmt::format(",\"sample_rate\":{},\"speaker\":", kStorySampleRate);
    append_canonical_string(out, speaker);
    out += ",\"text\":";
    append_canonical_string(out, text);
    out += ",\"tuning\":";
    // The one nested value; its keys are sorted by the canonical writer, as the outer ones are by
    // hand.
    append_canonical_json(out, tts::tuning_to_json(preset.tuning));
    out += ",\"voice_id\":";
    append_optional_text(out, preset.voice_id);
    out += ",\"voice_profile_id\":";
    append_optional_text(out, preset.voice_profile_id);
    out += '}';
    return out;
}

std::string clip_content_hash(const std::string& speaker, const std::string& text,
                              const settings::TtsVoicePreset& preset) {
    return sha256_hex(clip_hash_key_text(speaker, text, preset));
}

std::expected<StoryRenderedClip, std::string> render_story_clip(
    const StoryClipPiece& piece, const std::filesystem::path& clips_dir,
    const ReusableStoryClips& reusable, StorySpeech& speech, const StoryCancelFlag& cancel) {
    auto hash = clip_content_hash(piece.speaker, piece.text, piece.preset);
    if (const auto previous = reusable.find(hash); previous != reusable.end()) {
        const auto& clip = previous->second;
        return StoryRenderedClip{.item = clip_item(piece.clip_index, clip.file_path),
                                 .metadata = {.id = clip.id,
                                              .line_number = piece.line_number,
                                              .speaker = piece.speaker,
                                              .text = piece.text,
                                              .hash = std::move(hash),
                                              .file_path = clip.file_path,
                                              .duration_ms = clip.duration_ms,
                                              .offset_ms = 0,
                                              .waveform_peaks = clip.waveform_peaks}};
    }
    auto chunks = speech.render_chunks(piece.text, piece.preset.locale_snapshot,
                                       piece.preset.voice_id, piece.preset, "story_studio", cancel);
    if (!chunks) {
        return std::unexpected(chunks.error());
    }
    auto samples = decode_joined_story_audio(*chunks);
    if (!samples) {
        // From here on the chunk files exist on disk, so a failed decode has to remove them before
        // it returns.
        tts::remove_chunk_files(*chunks);
        return std::unexpected(samples.error());
    }
    // Done before writing and measuring, so that the WAV and its waveform peaks describe the same
    // samples.
    limit_story_peak(*samples);
    const auto id = fmt::format("line-{}-part-{}-{}", piece.line_number, piece.part_number,
                                std::string_view(hash).substr(0, kShortHash));
    const auto file = clips_dir / (id + ".wav");
    auto written = write_story_wav(file, *samples, kStorySampleRate);
    // Comes before the check of `written`, so the chunks go whether or not the write succeeded;
    // the samples are already in memory.
    tts::remove_chunk_files(*chunks);
    if (!written) {
        return std::unexpected(written.error());
    }
    // `hash` may be moved from here, as the id has already taken its characters from it. The
    // duration is worked out from the sample count with no division by channels, so the samples
    // are taken as one channel.
    return StoryRenderedClip{
        .item = clip_item(piece.clip_index, file),
        .metadata = {.id = id,
                     .line_number = piece.line_number,
                     .speaker = piece.speaker,
                     .text = piece.text,
                     .hash = std::move(hash),
                     .file_path = text::utf8_lossy(file.native()),
                     .duration_ms = story_samples_to_ms(samples->size(), kStorySampleRate),
                     .offset_ms = 0,
                     .waveform_peaks = story_waveform_peaks(*samples)}};
}

}  // namespace wim_dax::story_studio
