#include "history/held_dictations.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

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
#include "platform/posix/mapped_file.h"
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

// The end of the JSON string whose opening quote is at `open`: its closing quote.
std::optional<std::size_t> string_end(std::string_view text, std::size_t open) {
    for (std::size_t at = open + 1; (at = text.find_first_of("\"\\", at)) != text.npos; at += 2) {
        if (text[at] == '"')
            return at;
    }
    return std::nullopt;
}

// Where the text of the top-level "recording" string lies, found by following only the
// strings and brackets; the reader takes the rest. Checked by the reader and the decoder.
std::optional<std::pair<std::size_t, std::size_t>> find_recording(std::string_view text) {
    int depth = 0;
    bool key_next = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            const auto end = string_end(text, at);
            if (!end)
                return std::nullopt;
            const bool key = depth == 1 && key_next;
            key_next = false;
            if (key && text.substr(at, *end + 1 - at) == R"("recording")") {
                auto value = text.find_first_not_of(" \t\r\n", *end + 1);
                if (value != text.npos && text[value] == ':')
                    value = text.find_first_not_of(" \t\r\n", value + 1);
                if (value == text.npos || text[value] != '"')
                    return std::nullopt;
                const auto value_end = string_end(text, value);
                if (!value_end)
                    return std::nullopt;
                return std::pair(value + 1, *value_end);
            }
            at = *end;
        } else if (c == '{' || c == '[') {
            key_next = ++depth == 1 && c == '{';
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',') {
            key_next = depth == 1;
        }
    }
    return std::nullopt;
}

// A held file mapped, its entry read and its recording's text found.
struct HeldFile {
    posix::MappedFile mapped;
    HistorySaveRequest entry;
    std::string_view recording;  // base64, inside `mapped`
};

// The file is mapped rather than read: its recording is decoded where it lies, and only the
// rest is copied for the reader.
std::expected<HeldFile, std::string> read_held(const std::filesystem::path& file) {
    auto mapped = posix::MappedFile::open(file);
    if (!mapped)
        return std::unexpected(mapped.error());
    const auto text = mapped->bytes();
    if (text.size() > kMaxFileBytes)
        return std::unexpected(
            fmt::format("The file is larger than {}.", posix::byte_bound_text(kMaxFileBytes)));
    const auto recording = find_recording(text);
    const auto [begin, end] = recording.value_or(std::pair(text.size(), text.size()));
    std::string rest(text.substr(0, begin));
    rest += text.substr(end);
    auto held = bindings::read_json_text<HeldDictationFile>(rest);
    if (!held)
        return std::unexpected(held.error());
    if (!held->entry.timestamp)
        return std::unexpected(std::string("The entry has no time."));
    return HeldFile{.mapped = std::move(*mapped),
                    .entry = std::move(held->entry),
                    .recording = text.substr(begin, end - begin)};
}

// The recording's 16-bit samples, decoded a piece at a time as the WAV file is written.
std::expected<std::string, std::string> write_recording(std::string_view base64,
                                                        const std::filesystem::path& folder,
                                                        std::int64_t timestamp) {
    constexpr std::size_t kSymbolsAtOnce = std::size_t{1} << 20;  // a multiple of four
    if (base64.size() % 4 != 0)
        return std::unexpected(fmt::format(
            "The recording's base64 text has {} symbols, not a multiple of four.", base64.size()));
    const std::size_t padding = base64.ends_with("==") ? 2 : base64.ends_with('=') ? 1 : 0;
    const std::uint64_t bytes = base64.size() / 4 * 3 - padding;
    if (bytes % 2 != 0)
        return std::unexpected(std::string("The recording ends in half a sample."));
    std::vector<std::byte> piece;
    std::size_t at = 0;
    return write_new_recording(
        folder, timestamp, bytes, [&]() -> std::expected<std::string_view, std::string> {
            auto decoded =
                text::decode_base64_strict_into(base64.substr(at, kSymbolsAtOnce), piece);
            if (!decoded)
                return std::unexpected(decoded.error());
            at = std::min(base64.size(), at + kSymbolsAtOnce);
            return std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size());
        });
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
    auto before = stored_before(manager, request->entry);
    if (before && *before) {
        log::info(kLogTarget, "The held dictation \"{}\" is already history entry {}",
                  file.string(), **before);
        remove_kept(file);
        return false;
    }
    const auto write = [&](const std::filesystem::path& folder, std::int64_t timestamp) {
        return write_recording(request->recording, folder, timestamp);
    };
    auto id = before ? manager.save_entry(request->entry, write) : std::unexpected(before.error());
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
