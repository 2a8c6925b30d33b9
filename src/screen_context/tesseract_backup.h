#pragma once

// The backup text recogniser, the tesseract program: finding it, and reading its TSV output
// into one snippet per text line.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "screen_context/capture_payload.h"

namespace wim_dax::screen_context {

// Same fields and box convention as the native engine's snippets.
using BackupOcrSnippet = NativeScreenContextSnippet;

// `WIM_DAX_TESSERACT` when it names a regular file, else the first regular file `tesseract`
// in an absolute folder of `path` (empty and relative entries are skipped, so nothing in the
// working folder runs).
std::optional<std::filesystem::path> find_tesseract_binary(const char* override_path,
                                                           const char* path);
// The lookup of the environment, made once per process.
const std::optional<std::filesystem::path>& resolve_tesseract_binary();
// Logs whether the backup recogniser can run.
void report_backup_ocr_readiness();

// Word rows grouped by (block, paragraph, line) in first-seen order; boxes in the given image
// size, turned to fractions with the origin at the bottom left.
std::vector<BackupOcrSnippet> parse_tesseract_tsv(std::string_view tsv, std::uint32_t width,
                                                  std::uint32_t height);

}  // namespace wim_dax::screen_context
