/*
 * Maps a reading unit to a WAV named by the digest of its inputs, and renders that WAV when it is
 * not there yet. ensure_reader_audio_unit drives the whole path: resolve_reader_audio_cache_entry
 * checks the document id, resolves the preset, normalizes the language and hashes the key text,
 * and render_into_cache runs only if the resulting file does not exist. No index is kept beside
 * the files, so the key text alone decides what is reused. A file gets its cache name only after
 * it is fully written, which is why a plain existence test can count as a hit.
 */
#include "tts/reader_audio/reader_audio_cache.h"

#include <openssl/evp.h>

#include <cmath>
#include <system_error>
#include <variant>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "core/storage/storage_paths.h"
#include "platform/json/shortest_float.h"
#include "platform/random/random.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "settings/settings_types.h"
#include "tts/reader_audio/reader_voice_preset.h"
#include "tts/reader_audio/rendered_audio.h"

namespace wim_dax::tts::reader_audio {
namespace {

namespace fs = std::filesystem;

// Part of every key, so changing it gives every unit a new file name; files under the old names
// are no longer found, but nothing here deletes them.
constexpr std::string_view kCacheKeyVersion = "reader-audio-cache-v1";

// The key's own compact writer: keys in the order written, nulls kept, 32-bit numbers in their
// shortest form with ".0" on integral values and null when not finite.
class CompactKey {
public:
    // Sets fresh_ again after the colon so that the value which follows gets no comma. For example
    // key("a"), text("x"), key("b"), text("y") inside an object gives {"a":"x","b":"y"}.
    void key(std::string_view name) {
        separate();
        out_ += quoted(name);
        out_ += ':';
        fresh_ = true;
    }
    void text(std::string_view value) {
        separate();
        out_ += quoted(value);
    }
    void optional_text(const std::optional<std::string>& value) {
        if (value) {
            text(*value);
        } else {
            raw("null");
        }
    }
    void number(float value) {
        raw(std::isfinite(value) ? json::format_shortest(value) : std::string("null"));
    }
    void boolean(bool value) { raw(value ? "true" : "false"); }
    void raw(std::string_view literal) {
        separate();
        out_ += literal;
    }
    void begin() {
        separate();
        out_ += '{';
        fresh_ = true;
    }
    void end() {
        out_ += '}';
        fresh_ = false;
    }
    std::string take() { return std::move(out_); }

private:
    // Quotes and escapes through the JSON library. The replace handler substitutes invalid UTF-8,
    // where the default handler would throw.
    static std::string quoted(std::string_view value) {
        return nlohmann::json(std::string(value))
            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    // Called before each key, value and opening brace. fresh_ is true at the start, after '{' and
    // after a key's colon, the places where a comma would be wrong; every call clears it, so the
    // next item is separated unless begin or key sets it again.
    void separate() {
        if (!fresh_ && !out_.empty()) {
            out_ += ',';
        }
        fresh_ = false;
    }

    std::string out_;
    bool fresh_ = true;
};

// std::get throws if kind() does not name the alternative held. A new Kind needs its own case
// here, since without one the output would be the broken {"kind":} and all values of that kind
// would share it.
void write_override(CompactKey& key, const settings::TtsStyleControlValue& value) {
    using Kind = settings::TtsStyleControlValue::Kind;
    key.begin();
    key.key("kind");
    switch (value.kind()) {
        case Kind::Number:
            key.text("number");
            key.key("value");
            key.number(std::get<float>(value.value));
            break;
        case Kind::Boolean:
            key.text("boolean");
            key.key("value");
            key.boolean(std::get<bool>(value.value));
            break;
        case Kind::Text:
            key.text("text");
            key.key("value");
            key.text(std::get<std::string>(value.value));
            break;
    }
    key.end();
}

// A tuning field that affects the sound has to be written here too; otherwise changing it would
// leave the key as it was and the old audio would be reused. The order of the entries is part of
// the key as well.
void write_tuning(CompactKey& key, const settings::TtsVoiceTuningSettings& tuning) {
    key.begin();
    const std::pair<const char*, float> numbers[] = {
        {"tempo_rate", tuning.tempo_rate},
        {"expressiveness", tuning.expressiveness},
        {"exaggeration", tuning.exaggeration},
        {"randomness", tuning.randomness},
        {"guidance", tuning.guidance},
        {"stability", tuning.stability},
        {"repetition_penalty", tuning.repetition_penalty}};
    for (const auto& [name, value] : numbers) {
        key.key(name);
        key.number(value);
    }
    key.key("style_instructions");
    key.optional_text(tuning.style_instructions);
    key.key("advanced_overrides");
    key.begin();
    // A std::map of std::string orders its members by byte.
    for (const auto& [name, value] : tuning.advanced_overrides) {
        key.key(name);
        write_override(key, value);
    }
    key.end();
    key.end();
}

// The id becomes a folder name, so accepting hexadecimal digits alone keeps separators and dots
// out of the path.
bool is_cache_id(std::string_view id) {
    if (id.empty() || id.size() > 32) {
        return false;
    }
    for (const char c : id) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) {
            return false;
        }
    }
    return true;
}

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Renders the unit into its own temporary file and moves that onto the cache name.
std::expected<void, std::string> render_into_cache(ReaderChunkRenderer& renderer,
                                                   const SpeakRequest& request,
                                                   const fs::path& wav) {
    // Nothing in this function sets the flag, so the render is not cancelled from here.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto files = renderer.render_chunks(request, stop);
    if (!files) {
        return std::unexpected(std::move(files.error()));
    }
    RenderedChunks chunks(std::move(*files));
    // All samples are gathered in memory before any file is opened, so a chunk that fails leaves
    // no partial WAV to clean up.
    std::vector<float> samples;
    while (!chunks.done()) {
        auto chunk = chunks.take_next();
        if (!chunk) {
            return std::unexpected(std::move(chunk.error()));
        }
        samples.insert(samples.end(), chunk->begin(), chunk->end());
    }
    if (samples.empty()) {
        return std::unexpected(std::string("Reader audio generation produced no audio."));
    }
    // Also clears a leftover with the plain name, <digest>.tmp, which the uniquely named files
    // below never use. A missing file is no error.
    auto legacy = wav;
    remove_quietly(legacy.replace_extension("tmp"));
    auto temporary = wav;
    // For <digest>.wav this gives <digest>.<uuid>.tmp in the same folder, so the later rename
    // stays within one directory.
    temporary.replace_extension(random::uuid_v4() + ".tmp");
    auto writer = audio_toolkit::Pcm16WavStream::create(temporary, kReaderSampleRate,
                                                        audio_toolkit::WavCreate::Exclusive);
    if (!writer) {
        return std::unexpected("WAV write error: " + writer.error());
    }
    // From here each step runs only if the one before it succeeded, and stored carries the first
    // failure to the single clean-up below. The WAV must be finalized before the rename, or an
    // unfinished file would appear under the cache name and be taken for a hit.
    auto stored = write_reader_wav_samples(*writer, samples);
    if (stored) {
        if (auto finished = writer->finalize(); !finished) {
            stored = std::unexpected("WAV finalize error: " + finished.error());
        }
    }
    if (stored) {
        std::error_code error;
        fs::rename(temporary, wav, error);
        if (error) {
            stored = std::unexpected(fmt::format("Failed to store Reader audio cache '{}': {}",
                                                 wav.string(), error.message()));
        }
    }
    if (!stored) {
        remove_quietly(temporary);
    }
    return stored;
}

}  // namespace

std::expected<fs::path, std::string> reader_audio_cache_dir(std::string_view document_id) {
    const auto id = text::trim(document_id);
    if (!is_cache_id(id)) {
        return std::unexpected(std::string("Invalid Reader document id."));
    }
    const auto data = core::app_data_dir();
    if (!data) {
        return std::unexpected("Failed to resolve Reader audio cache directory: " + data.error());
    }
    return *data / "reader" / "audio-cache" / std::string(id);
}

// Letter case is kept in the result, so "en" and "EN" lead to different keys, while " en " and
// "en" lead to the same one.
std::optional<std::string> normalize_reader_language(const std::optional<std::string>& language) {
    if (!language) {
        return std::nullopt;
    }
    const auto trimmed = text::trim(*language);
    if (trimmed.empty() || text::to_lower_ascii(trimmed) == "auto") {
        return std::nullopt;
    }
    return std::string(trimmed);
}

// Writes the language as given, so callers pass it through normalize_reader_language first. The
// preset's resolved values are written rather than unit.preset_id, so editing a keyed value of a
// preset selects another file. The unit id is included, so equal texts in two units are stored
// separately. A missing rate is written as null and differs from a rate of 1.0.
std::string reader_audio_cache_key(std::string_view document_id, const ReaderAudioCacheUnit& unit,
                                   const settings::TtsVoicePreset& preset,
                                   const std::optional<std::string>& language,
                                   std::optional<float> playback_rate) {
    CompactKey key;
    key.begin();
    key.key("version");
    key.text(kCacheKeyVersion);
    key.key("document_id");
    key.text(text::trim(document_id));
    key.key("unit_id");
    key.text(text::trim(unit.id));
    key.key("text");
    key.text(text::trim(unit.text));
    key.key("provider_id");
    key.text(preset.provider_id);
    key.key("model_id");
    key.text(preset.model_id);
    key.key("voice_id");
    key.optional_text(preset.voice_id);
    key.key("voice_profile_id");
    key.optional_text(preset.voice_profile_id);
    key.key("locale_snapshot");
    key.optional_text(preset.locale_snapshot);
    key.key("language");
    key.optional_text(language);
    key.key("playback_rate");
    if (playback_rate) {
        key.number(*playback_rate);
    } else {
        key.raw("null");
    }
    key.key("tuning");
    write_tuning(key, preset.tuning);
    key.end();
    return key.take();
}

// SHA-256 gives 32 bytes, hence 64 characters; the padded format keeps leading zeros, so a byte of
// 10 becomes "0a".
std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += fmt::format("{:02x}", digest[i]);
    }
    return hex;
}

std::expected<ReaderAudioCacheEntry, std::string> resolve_reader_audio_cache_entry(
    const settings::AppSettings& settings, std::string_view document_id,
    const ReaderAudioCacheUnit& unit, const std::optional<std::string>& language,
    std::optional<float> playback_rate) {
    auto folder = reader_audio_cache_dir(document_id);
    if (!folder) {
        return std::unexpected(std::move(folder.error()));
    }
    auto preset = resolve_reader_voice_preset(settings, unit.preset_id, playback_rate);
    if (!preset) {
        return std::unexpected(std::move(preset.error()));
    }
    // The same normalization is applied to the request's locale in ensure_reader_audio_unit, so
    // the key and the render agree on the language.
    const auto normalized = normalize_reader_language(language);
    const auto key = reader_audio_cache_key(document_id, unit, *preset, normalized, playback_rate);
    return ReaderAudioCacheEntry{*folder / (sha256_hex(key) + ".wav"), std::move(*preset)};
}

std::expected<EnsuredReaderUnit, std::string> ensure_reader_audio_unit(
    const settings::AppSettings& settings, ReaderChunkRenderer& renderer,
    std::string_view document_id, const ReaderAudioCacheUnit& unit,
    const std::optional<std::string>& language, std::optional<float> playback_rate) {
    // Checked before anything is resolved, so blank text creates no folder. The trimmed text is
    // both what is keyed and what is rendered.
    const auto text = text::trim(unit.text);
    if (text.empty()) {
        return std::unexpected(std::string("There is no readable text for this Reader part."));
    }
    auto entry =
        resolve_reader_audio_cache_entry(settings, document_id, unit, language, playback_rate);
    if (!entry) {
        return std::unexpected(std::move(entry.error()));
    }
    std::error_code error;
    // Only existence is tested, not content. If the test itself fails, exists returns false and
    // the unit is rendered again.
    if (fs::exists(entry->wav, error)) {
        return EnsuredReaderUnit{entry->wav, true};
    }
    const auto folder = entry->wav.parent_path();
    fs::create_directories(folder, error);
    if (error) {
        return std::unexpected(fmt::format("Failed to create Reader audio cache '{}': {}",
                                           folder.string(), error.message()));
    }
    // Moves the preset out of entry; entry->wav is left intact and is still needed below. The
    // preset is passed in full, with no preset id, so the render uses the very values that were
    // hashed.
    const SpeakRequest request{.text = std::string(text),
                               .locale = normalize_reader_language(language),
                               .preferred_voice_id = std::nullopt,
                               .preset_id = std::nullopt,
                               .preset = std::move(entry->preset),
                               .trigger = std::string("reader_audio_cache"),
                               .remember_last_output = false};
    if (auto rendered = render_into_cache(renderer, request, entry->wav); !rendered) {
        return std::unexpected(std::move(rendered.error()));
    }
    return EnsuredReaderUnit{entry->wav, false};
}

}  // namespace wim_dax::tts::reader_audio
