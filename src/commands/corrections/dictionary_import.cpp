#include "commands/corrections/dictionary_import.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "commands/corrections/correction_events.h"
#include "commands/corrections/dictionary_text_lines.h"
#include "correction_tracker/unix_time.h"
#include "platform/json/json_text.h"
#include "platform/log/log.h"
#include "platform/text/unicode_case.h"

namespace wim_dax::commands::corrections {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<DictionaryImportEntry>;

constexpr std::size_t kPlistSniffBytes = 256;

struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

std::expected<std::string, std::string> read_checked_file(const fs::path& path) {
    std::error_code error;
    const auto status = fs::status(path, error);
    if (error) {
        return std::unexpected("Failed to inspect dictionary file: " + error.message());
    }
    if (!fs::is_regular_file(status)) {
        return std::unexpected(std::string("Choose a dictionary file, not a folder."));
    }
    const auto size = fs::file_size(path, error);
    if (error) {
        return std::unexpected("Failed to inspect dictionary file: " + error.message());
    }
    if (size > kMaxDictionaryFileBytes) {
        return std::unexpected(std::string("That dictionary file is too large to import."));
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::unexpected(std::string("Failed to read dictionary file: ") +
                               std::strerror(errno));
    }
    std::ostringstream data;
    data << file.rdbuf();
    if (file.bad()) {
        return std::unexpected(std::string("Failed to read dictionary file: ") +
                               std::strerror(errno));
    }
    return std::move(data).str();
}

bool looks_like_plist(const fs::path& path, std::string_view data) {
    if (text::to_lower_ascii(path.extension().string()) == ".plist" || data.starts_with("bplist")) {
        return true;
    }
    const std::size_t first = data.find_first_not_of("\t\n\f\r ");
    return first != std::string_view::npos && data[first] == '<' &&
           data.substr(0, kPlistSniffBytes).find("<plist") != std::string_view::npos;
}

std::expected<Entries, std::string> plist_entries(std::string_view data) {
    plist_t root = nullptr;
    if (data.size() <= UINT32_MAX) {
        plist_from_memory(data.data(), static_cast<std::uint32_t>(data.size()), &root);
    }
    const std::unique_ptr<void, PlistFree> owned(root);
    if (root == nullptr) {
        return std::unexpected(std::string(
            "Failed to parse plist dictionary: the data is not a binary or XML property list"));
    }
    return dictionary_entries_from_plist(root);
}

std::expected<Entries, std::string> file_entries(const fs::path& path, std::string_view data) {
    if (looks_like_plist(path, data)) {
        return plist_entries(data);
    }
    if (const auto parsed = json::parse_json_text(data)) {
        if (auto entries = dictionary_entries_from_json(*parsed); !entries.empty()) {
            return entries;
        }
    }
    return parse_dictionary_lines(data, text::to_lower_ascii(path.extension().string()) == ".dic");
}

}  // namespace

nlohmann::ordered_json summary_json(const DictionaryImportSummary& summary) {
    return {{"imported", summary.imported}, {"skipped", summary.skipped}};
}

std::expected<DictionaryImportSummary, std::string> import_dictionary_file(
    const correction_tracker::CorrectionStore& store, platform::EventSink& events,
    const file_access::FileSource& file) {
    // A checked file is read through its descriptor; its kind comes from the name given.
    const auto data = read_checked_file(file.read_path());
    if (!data) {
        return std::unexpected(data.error());
    }
    auto entries = file_entries(file.path(), *data);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    if (entries->empty()) {
        return std::unexpected(std::string("No dictionary entries were found in that file."));
    }
    const auto unique = dedupe_dictionary_entries(*entries);
    const auto written = store.upsert_imported_entries(unique, correction_tracker::unix_now_secs());
    if (!written) {
        return std::unexpected(written.error());
    }
    for (const std::size_t i : written->refused) {
        log::warn(kCommandsLogTarget, "Skipped imported dictionary entry '{}' → '{}': {}",
                  unique[i].original, unique[i].corrected, correction_tracker::kEmptyTextsError);
    }
    const DictionaryImportSummary summary{.imported = written->written,
                                          .skipped = written->refused.size()};
    if (summary.imported > 0) {
        emit_corrections_updated(events);
    }
    return summary;
}

}  // namespace wim_dax::commands::corrections
