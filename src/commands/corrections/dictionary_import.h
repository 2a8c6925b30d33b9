#pragma once

// A dictionary or word-list file chosen by the user, imported as approved corrections.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "correction_tracker/correction_store.h"
#include "platform/bridge/event_sink.h"
#include "platform/file_access/file_source.h"

namespace wim_dax::commands::corrections {

inline constexpr std::uintmax_t kMaxDictionaryFileBytes = 10 * 1024 * 1024;
// The extensions of the dictionary files the file picker offers, in lower case.
inline constexpr std::array<std::string_view, 7> kDictionaryFileExtensions = {
    "json", "csv", "tsv", "tab", "txt", "dic", "plist"};

struct DictionaryImportSummary {
    std::size_t imported = 0;
    std::size_t skipped = 0;  // refused by the store for a blank side
    bool operator==(const DictionaryImportSummary&) const = default;
};

nlohmann::ordered_json summary_json(const DictionaryImportSummary& summary);

// Every entry of the file is written in one transaction; a database error writes none.
std::expected<DictionaryImportSummary, std::string> import_dictionary_file(
    const correction_tracker::CorrectionStore& store, platform::EventSink& events,
    const file_access::FileSource& file);

}  // namespace wim_dax::commands::corrections
