/*
 * Creates, fills, edits and deletes cloned-voice profiles, each a folder named by its id that
 * holds a record and, once imported, a recording. The editing commands resolve the id to its
 * folder, load the record, change it in memory, save it and answer with a descriptor built from
 * the saved values. Creation and import work under temporary names and rename at the end, so an
 * unfinished folder or recording is not seen under its final name. Errors travel back as sentences
 * in std::expected.
 */
#include "tts/commands/voice_profile_commands.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <utility>

#include <fmt/core.h>

#include "audio_toolkit/wav_samples.h"
#include "core/storage/storage_paths.h"
#include "platform/file_access/caller_files.h"
#include "platform/log/log.h"
#include "platform/random/random.h"
#include "platform/text/trim.h"
#include "settings/field/selected_tts_profile_id.h"
#include "settings/field/tts_voice_presets.h"
#include "tts/preset_repair.h"
#include "tts/voice_profile_files.h"

namespace wim_dax::tts::commands {
namespace {

namespace fs = std::filesystem;

// Import writes this name and clearing removes it, so both must keep to the one constant.
// Transcription takes the name from the record instead.
constexpr std::string_view kReferenceFileName = "reference.wav";
constexpr std::uint32_t kTranscriptionRate = 16'000;

std::string system_text(const std::error_code& error) {
    return error.message();
}

// Imports of one profile take turns, so its record and its recording always come from the same
// import. An entry lives while an import of that profile holds it.
std::shared_ptr<std::mutex> profile_import_lock(const std::string& profile_id) {
    // Guards the map alone and is released on return, so a long import of one profile does not
    // hold up the lookup for another.
    static std::mutex guard;
    static std::map<std::string, std::weak_ptr<std::mutex>> locks;
    std::lock_guard lock(guard);
    // The map holds weak pointers and so keeps no mutex alive; sweeping the expired ones on each
    // call stops the ids of past imports from piling up.
    std::erase_if(locks, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = locks[profile_id];
    // While another import holds the mutex, lock() yields that same object and the second caller
    // waits on it; otherwise it yields null and a fresh mutex takes the slot. The caller must keep
    // the returned pointer for as long as it holds the lock.
    auto held = slot.lock();
    if (!held) {
        held = std::make_shared<std::mutex>();
        slot = held;
    }
    return held;
}

// A FIFO or a device named like a recording would block or never end when opened.
bool is_plain_file(const fs::path& path) {
    // A symbolic link is judged by its target, and a path that cannot be examined counts as not
    // plain.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The recording written beside its final name and the record saved before the rename, so a
// failed import leaves the earlier recording and record as they were.
std::expected<void, std::string> store_reference(const fs::path& dir,
                                                 const StoredTtsVoiceProfile& profile,
                                                 std::span<const float> samples) {
    const auto final_path = dir / kReferenceFileName;
    // Lies in the profile's own folder so that the rename stays within one file system and
    // replaces an earlier recording in one step. The random suffix gives each attempt its own
    // file.
    const auto partial = dir / fmt::format("{}.partial-{}", kReferenceFileName, random::uuid_v4());
    const auto discard = [&partial] {
        std::error_code ignored;
        fs::remove(partial, ignored);
    };
    if (auto written = write_normalized_reference_wav(partial, samples); !written) {
        discard();
        return written;
    }
    if (auto saved = save_voice_profile(dir, profile); !saved) {
        discard();
        return saved;
    }
    // The comma operator runs the rename first and then tests the error it set.
    if (std::error_code error; fs::rename(partial, final_path, error), error) {
        discard();
        return std::unexpected("Failed to finalize normalized reference WAV: " +
                               system_text(error));
    }
    return {};
}

// Loads the record, lets `change` edit it, saves it and describes it.
template <typename Change>
ProfileResult change_profile(const fs::path& dir, Change change) {
    // `change` runs only on a record that loaded, and before the save, so anything it does besides
    // editing the record has already happened if the save fails.
    auto profile = load_voice_profile(dir);
    if (!profile) {
        return std::unexpected(std::move(profile.error()));
    }
    change(*profile);
    if (auto saved = save_voice_profile(dir, *profile); !saved) {
        return std::unexpected(std::move(saved.error()));
    }
    return to_descriptor(*profile, dir);
}

// Has three outcomes: an error when the file cannot be read or the core fails, nullopt when there
// are no samples or the text is blank, otherwise the trimmed text.
std::expected<std::optional<std::string>, std::string> auto_transcribe_reference(
    SpeechCore& core, const fs::path& reference) {
    auto wav = audio_toolkit::read_wav_file_samples(reference);
    if (!wav) {
        return std::unexpected(std::move(wav.error()));
    }
    // A reference stored at 24 kHz shrinks to two thirds: two seconds go from 48,000 samples to
    // about 32,000.
    auto samples = resample_linear(wav->samples, wav->sample_rate, kTranscriptionRate);
    if (samples.empty()) {
        return std::nullopt;
    }
    auto text = core.transcribe_reference(std::move(samples));
    if (!text) {
        return std::unexpected("Failed to auto-transcribe voice reference audio: " + text.error());
    }
    return text::non_empty_trimmed(std::move(*text));
}

// The transcript of a profile that has none, from its own recording.
ProfileResult transcribed_profile(SpeechCore& core, const std::string& profile_id) {
    // The record is read back from disk, so an import must have stored it first. No import lock is
    // taken here: the importing caller still holds that mutex, and a std::mutex must not be locked
    // twice by one thread.
    const auto dir = existing_voice_profile_dir(profile_id);
    if (!dir) {
        return std::unexpected(dir.error());
    }
    auto profile = load_voice_profile(*dir);
    if (!profile) {
        return std::unexpected(std::move(profile.error()));
    }
    // A transcript already present, or no recording to listen to, is a success with the record
    // unchanged. The file name comes from the stored record, so it must be a plain component
    // before it is joined to the folder; "../other/reference.wav" would lead outside it.
    if (text::non_empty_trimmed(profile->transcript) || !profile->reference_audio_file_name ||
        !is_plain_component(*profile->reference_audio_file_name)) {
        return to_descriptor(*profile, *dir);
    }
    const auto reference = *dir / *profile->reference_audio_file_name;
    if (std::error_code error; !fs::exists(reference, error)) {
        return to_descriptor(*profile, *dir);
    }
    auto text = auto_transcribe_reference(core, reference);
    if (!text) {
        return std::unexpected(std::move(text.error()));
    }
    // Blank text is not saved, so the transcript stays absent instead of becoming an empty string.
    if (*text) {
        profile->transcript = std::move(*text);
        if (auto saved = save_voice_profile(*dir, *profile); !saved) {
            return std::unexpected(std::move(saved.error()));
        }
    }
    return to_descriptor(*profile, *dir);
}

}  // namespace

bool has_wav_extension(const fs::path& path) {
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    // The last dot decides, and exactly four characters must remain from it on: "take.WAV" gives 8
    // - 4 = 4 and passes, "take.wave" gives 9 - 4 = 5 and fails, and ".wav" fails because its dot
    // is at 0.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot != 4) {
        return false;
    }
    std::string extension = name.substr(dot + 1);
    // Setting bit 0x20 turns 'W' (0x57) into 'w' (0x77). It alters some other characters too, but
    // only the letters w, a and v in either case come out as "wav", so nothing else can match.
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return static_cast<char>(c | 0x20); });
    return extension == "wav";
}

std::expected<std::vector<TtsVoiceProfileDescriptor>, std::string> list_tts_voice_profiles() {
    return list_voice_profiles();
}

ProfileResult create_tts_voice_profile(const std::string& label,
                                       const std::optional<std::string>& description,
                                       const std::optional<std::string>& transcript) {
    // A blank label is refused before an id is drawn or a folder made.
    auto name = text::non_empty_trimmed(label);
    if (!name) {
        return std::unexpected(std::string("Voice profile name cannot be empty."));
    }
    const auto root = tts_profiles_dir();
    if (!root) {
        return std::unexpected(root.error());
    }
    // The fresh id names both the staging and the final folder, so creations running at once do
    // not share one.
    const std::string id = random::uuid_v4();
    // Made whole in a staging folder beside the store and renamed into it, so the store never
    // holds a folder without its record (which would fail every listing).
    const auto staging = root->parent_path() / ".profile-staging" / id;
    const auto dir = *root / id;
    const auto discard = [&staging] {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
    };
    // Voice recordings are this user's alone: folders made by an older version lose the access
    // of others too.
    for (auto made : {core::ensure_private_dir(*root), core::ensure_dir(staging)}) {
        // Both folder calls have run by the time the first result is looked at, so the staging
        // folder can exist even when the store's own folder failed; discard() covers that case.
        if (!made) {
            discard();
            return std::unexpected("Failed to create TTS profile directory: " + made.error());
        }
    }
    auto lists = default_profile_compatibility();
    const StoredTtsVoiceProfile profile{.id = id,
                                        .label = std::move(*name),
                                        .description = text::non_empty_trimmed(description),
                                        .transcript = text::non_empty_trimmed(transcript),
                                        .compatible_provider_ids = std::move(lists.provider_ids),
                                        .compatible_model_ids = std::move(lists.model_ids)};
    if (auto saved = save_voice_profile(staging, profile); !saved) {
        discard();
        return std::unexpected(std::move(saved.error()));
    }
    if (std::error_code error; fs::rename(staging, dir, error), error) {
        discard();
        return std::unexpected("Failed to create TTS profile directory: " + system_text(error));
    }
    // Described with the final folder, since the staging path is gone after the rename.
    return to_descriptor(profile, dir);
}

ProfileResult import_tts_voice_profile_sample(SpeechCore& core, const std::string& profile_id,
                                              const std::string& source_path,
                                              const std::optional<std::string>& transcript) {
    // A NUL inside the string would end the path early in system calls and name another file, so
    // this comes before the path is used.
    if (auto whole = file_access::check_no_nul(source_path); !whole) {
        return std::unexpected(whole.error());
    }
    const auto dir = existing_voice_profile_dir(profile_id);
    if (!dir) {
        return std::unexpected(dir.error());
    }
    const fs::path source(source_path);
    // Tested before the extension, so a missing file is reported as not found whatever its name
    // ends in.
    if (!is_plain_file(source)) {
        return std::unexpected("Reference audio file not found: " + source_path);
    }
    if (!has_wav_extension(source)) {
        return std::unexpected(std::string(
            "Qwen voice cloning currently requires a WAV reference file. Wim Dax will normalize "
            "WAV audio to mono 24kHz automatically."));
    }
    // `turn` is declared before the guard and so destroyed after it, which keeps the mutex alive
    // until it is unlocked. The turn lasts until return, transcription included, and the record is
    // loaded only once it is held, so it reflects the previous import.
    const auto turn = profile_import_lock(profile_id);
    std::lock_guard import_turn(*turn);
    auto profile = load_voice_profile(*dir);
    if (!profile) {
        return std::unexpected(std::move(profile.error()));
    }
    auto wav = audio_toolkit::read_wav_file_samples(source);
    if (!wav) {
        return std::unexpected(std::move(wav.error()));
    }
    const auto samples = resample_linear(wav->samples, wav->sample_rate, kReferenceSampleRate);
    // Nothing has been written up to here, so a source without samples leaves the earlier
    // recording in place.
    if (samples.empty()) {
        return std::unexpected(
            std::string("Reference audio file did not contain any usable samples."));
    }
    if (auto given = text::non_empty_trimmed(transcript)) {
        profile->transcript = std::move(given);
    }
    profile->reference_audio_file_name = std::string(kReferenceFileName);
    profile->sample_rate_hz = kReferenceSampleRate;
    if (auto stored = store_reference(*dir, *profile, samples); !stored) {
        return std::unexpected(std::move(stored.error()));
    }
    // Taken now as the fallback answer: the recording is already stored, so a failed transcription
    // must not turn the import into an error.
    auto imported = to_descriptor(*profile, *dir);
    if (text::non_empty_trimmed(imported.transcript)) {
        return imported;
    }
    auto transcribed = transcribed_profile(core, profile_id);
    if (!transcribed) {
        log::warn("tts", "Could not auto-transcribe reference audio for profile '{}': {}",
                  profile_id, transcribed.error());
        return imported;
    }
    return transcribed;
}

std::expected<void, std::string> delete_tts_voice_profile(settings::SettingsService& service,
                                                          const std::string& profile_id) {
    const auto root = tts_profiles_dir();
    if (!root) {
        return std::unexpected(root.error());
    }
    // The id is tested before it is joined to the root, because remove_all would delete whatever
    // tree the path led to. An id without a folder skips the removal but still has its settings
    // cleared, so deleting a profile twice succeeds.
    if (std::error_code error;
        is_plain_component(profile_id) && fs::exists(*root / profile_id, error)) {
        fs::remove_all(*root / profile_id, error);
        if (error) {
            return std::unexpected("Failed to remove TTS voice profile: " + system_text(error));
        }
    }
    // Nothing naming the profile is a refusal without a sentence: nothing is written.
    (void)service.try_update_settings(
        [&](settings::AppSettings& s) -> std::expected<void, std::string> {
            const auto removed = std::erase_if(
                settings::field::tts_voice_presets(s),
                [&](const auto& preset) { return preset.voice_profile_id == profile_id; });
            const bool selected = settings::field::selected_tts_profile_id(s) == profile_id;
            if (selected) {
                settings::field::selected_tts_profile_id(s).reset();
            }
            if (removed == 0 && !selected) {
                return std::unexpected(std::string());
            }
            // Runs after both edits, as the active preset may be among those just erased.
            reconcile_active_tts_voice_preset(s);
            return {};
        });
    return {};
}

ProfileResult set_active_improvement_profile(const std::string& profile_id, bool enabled) {
    const auto dir = existing_voice_profile_dir(profile_id);
    if (!dir) {
        return std::unexpected(dir.error());
    }
    // Disabling touches only the named profile. When enabling, the others go off before the chosen
    // one goes on.
    if (enabled) {
        std::error_code error;
        fs::directory_iterator entries(dir->parent_path(), error);
        if (error) {
            return std::unexpected("Failed to read TTS profile directory: " + system_text(error));
        }
        for (const auto& entry : entries) {
            // The entries are listed from dir->parent_path(), so their paths are spelled like *dir
            // and a plain comparison finds the profile itself.
            if (std::error_code kind; !entry.is_directory(kind) || entry.path() == *dir) {
                continue;
            }
            // Another profile that cannot be read or saved keeps what it had.
            if (auto other = load_voice_profile(entry.path());
                other && other->continuous_improvement_enabled) {
                other->continuous_improvement_enabled = false;
                (void)save_voice_profile(entry.path(), *other);
            }
        }
    }
    return change_profile(*dir, [enabled](StoredTtsVoiceProfile& profile) {
        profile.continuous_improvement_enabled = enabled;
    });
}

ProfileResult clear_profile_collected_data(const std::string& profile_id) {
    const auto dir = existing_voice_profile_dir(profile_id);
    if (!dir) {
        return std::unexpected(dir.error());
    }
    // If the record cannot be loaded, the lambda does not run and the recording stays. File name
    // and rate are reset along with the file so the record does not name a recording that was
    // removed; the transcript is left as it is.
    return change_profile(*dir, [&](StoredTtsVoiceProfile& profile) {
        profile.collected_audio_duration_secs = 0.0f;
        profile.fully_optimized = false;
        std::error_code ignored;
        fs::remove(*dir / kReferenceFileName, ignored);
        profile.reference_audio_file_name.reset();
        profile.sample_rate_hz.reset();
    });
}

ProfileResult get_voice_profile_progress(const std::string& profile_id) {
    return find_voice_profile(profile_id);
}

}  // namespace wim_dax::tts::commands
