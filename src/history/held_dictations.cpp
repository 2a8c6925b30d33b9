#include "history/held_dictations.h"

#include <algorithm>
#include <system_error>

#include <fmt/core.h>

#include "bindings/json/json_reader.h"
#include "bindings/json/json_writer.h"
#include "core/storage/storage_paths.h"
#include "history/history_record_fields.h"
#include "history/local_time.h"
#include "history/recording_file.h"
#include "platform/kv_store/file_write.h"
#include "platform/log/log.h"
#include "platform/posix/bounded_read.h"
#include "platform/text/base64.h"

namespace wim_dax::history {
namespace {

struct HeldDictationFile {
    HistorySaveRequest entry;
    std::string recording;  // the samples as 16-bit little-endian PCM, in base64
};

}  // namespace
}  // namespace wim_dax::history

namespace wim_dax::bindings {

template <>
struct RecordTraits<history::HeldDictationFile> {
    static constexpr std::string_view name = "HeldDictationFile";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"entry", Presence::Required}, r.entry);
        f(FieldInfo{"recording", Presence::Required}, r.recording);
    }
};

}  // namespace wim_dax::bindings

namespace wim_dax::history {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::managers::history";
constexpr std::string_view kFolderName = "held-dictations";
constexpr int kMaxNameAttempts = 10000;
// Far above an hour of speech; a larger file is not one of ours.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 30;

std::string pcm16_bytes(const std::shared_ptr<const std::vector<float>>& samples) {
    std::string bytes;
    if (!samples)
        return bytes;
    bytes.reserve(samples->size() * 2);
    for (const float sample : *samples) {
        const auto value = static_cast<std::uint16_t>(to_pcm16(sample));
        bytes.push_back(static_cast<char>(value & 0xFF));
        bytes.push_back(static_cast<char>(value >> 8));
    }
    return bytes;
}

// Each value divided by 32767, which `to_pcm16` turns back into the same value for all 65536.
std::expected<std::vector<float>, std::string> samples_of(std::string_view base64) {
    auto bytes = text::decode_base64_strict(base64);
    if (!bytes)
        return std::unexpected(bytes.error());
    if (bytes->size() % 2 != 0)
        return std::unexpected(std::string("The recording ends in half a sample."));
    std::vector<float> samples(bytes->size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto low = std::to_integer<std::uint16_t>((*bytes)[2 * i]);
        const auto high = std::to_integer<std::uint16_t>((*bytes)[2 * i + 1]);
        samples[i] = static_cast<float>(static_cast<std::int16_t>(low | high << 8)) / 32767.0F;
    }
    return samples;
}

std::optional<std::filesystem::path> free_name(const std::filesystem::path& folder,
                                               std::int64_t timestamp) {
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const auto path =
            folder / (attempt == 0 ? fmt::format("wim-dax-held-{}.json", timestamp)
                                   : fmt::format("wim-dax-held-{}-{}.json", timestamp, attempt));
        std::error_code ec;
        if (std::filesystem::symlink_status(path, ec).type() ==
            std::filesystem::file_type::not_found)
            return path;
    }
    return std::nullopt;
}

std::expected<std::filesystem::path, std::string> keep_in(const std::filesystem::path& folder,
                                                          std::int64_t timestamp,
                                                          std::string_view text) {
    if (auto made = core::ensure_private_dir(folder); !made)
        return std::unexpected(made.error());
    const auto path = free_name(folder, timestamp);
    if (!path)
        return std::unexpected(
            fmt::format("Every held dictation name for the time {} in '{}' is taken.", timestamp,
                        folder.string()));
    if (auto written = kv_store::write_file_atomically(*path, text); !written)
        return std::unexpected(written.error());
    return *path;
}

std::expected<HistorySaveRequest, std::string> read_held(const std::filesystem::path& file) {
    auto text = posix::read_regular_file(file, kMaxFileBytes);
    if (!text)
        return std::unexpected(text.error().reason);
    auto held = bindings::read_json_text<HeldDictationFile>(*text);
    if (!held)
        return std::unexpected(held.error());
    auto samples = samples_of(held->recording);
    if (!samples)
        return std::unexpected(samples.error());
    if (!held->entry.timestamp)
        return std::unexpected(std::string("The entry has no time."));
    held->entry.samples = std::make_shared<const std::vector<float>>(std::move(*samples));
    return std::move(held->entry);
}

// The entry stored from the same dictation, when the application ended after storing it.
std::expected<std::optional<std::int64_t>, std::string> stored_before(
    const HistoryManager& manager, const HistorySaveRequest& request) {
    auto connection = manager.open_connection();
    if (!connection)
        return std::unexpected(connection.error());
    auto row = connection->query_row(
        "SELECT id FROM transcription_history WHERE timestamp = ?1 AND transcription_text = ?2",
        {*request.timestamp, request.transcription_text});
    if (!row)
        return std::unexpected(row.error().message);
    if (!*row)
        return std::nullopt;
    return (**row).column_int64(0);
}

void remove_kept(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (ec)
        log::warn(kLogTarget, "Failed to remove the held dictation \"{}\": {}", file.string(),
                  ec.message());
}

// Stores one file's dictation; true when it became an entry.
bool store_one(const HistoryManager& manager, const std::filesystem::path& file) {
    auto request = read_held(file);
    if (!request) {
        log::warn(kLogTarget, "Left the held dictation \"{}\" as it is: {}", file.string(),
                  request.error());
        return false;
    }
    auto before = stored_before(manager, *request);
    if (before && *before) {
        log::info(kLogTarget, "The held dictation \"{}\" is already history entry {}",
                  file.string(), **before);
        remove_kept(file);
        return false;
    }
    auto id = before ? manager.save_entry(*request) : std::unexpected(before.error());
    if (!id) {
        log::warn(kLogTarget,
                  "Failed to store the held dictation \"{}\": {}; the next start tries again",
                  file.string(), id.error());
        return false;
    }
    log::info(kLogTarget, "Stored the held dictation \"{}\" as history entry {}", file.string(),
              *id);
    remove_kept(file);
    return true;
}

}  // namespace

std::vector<std::filesystem::path> held_dictation_folders() {
    std::vector<std::filesystem::path> folders;
    if (auto state = core::platform_state_dir())
        folders.push_back(*state / kFolderName);
    if (auto runtime = core::platform_runtime_dir())
        folders.push_back(*runtime / kFolderName);
    return folders;
}

std::expected<std::filesystem::path, std::string> keep_held_dictation(
    const HistorySaveRequest& request, std::span<const std::filesystem::path> folders) {
    HeldDictationFile held{.entry = request,
                           .recording = text::base64_encode(pcm16_bytes(request.samples))};
    const std::int64_t timestamp = request.timestamp.value_or(now_seconds());
    held.entry.timestamp = timestamp;
    auto text = bindings::write_json_text(held);
    if (!text)
        return std::unexpected(text.error());
    std::string failures;
    for (const auto& folder : folders) {
        auto kept = keep_in(folder, timestamp, *text);
        if (kept)
            return kept;
        failures += (failures.empty() ? "" : "; ") + kept.error();
    }
    if (failures.empty())
        return std::unexpected(std::string("No folder to keep it in is known."));
    return std::unexpected(failures);
}

std::size_t store_held_dictations(const HistoryManager& manager,
                                  std::span<const std::filesystem::path> folders) {
    std::vector<std::filesystem::path> files;
    for (const auto& folder : folders) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            if (entry.path().extension() == ".json" && entry.is_regular_file(ec))
                files.push_back(entry.path());
        }
    }
    // Oldest first, so that the entries keep the order they were made in: a longer name holds a
    // later time or a later attempt at the same one.
    std::ranges::sort(files, {}, [](const auto& file) {
        const auto stem = file.stem().string();
        return std::pair(stem.size(), stem);
    });
    std::size_t stored = 0;
    for (const auto& file : files)
        stored += store_one(manager, file) ? 1 : 0;
    return stored;
}

}  // namespace wim_dax::history
