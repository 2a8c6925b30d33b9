#pragma once

// Reading model side files (vocabularies, tokenizers, configurations).

#include <expected>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "stt/engines/engine_error.h"

namespace wim_dax::stt::engines {

// Whether the file system can report metadata for `path` (it exists and can be reached).
bool has_metadata(const std::filesystem::path& path);

// `ModelNotFound` with the first of `paths` that has no metadata.
std::expected<void, EngineError> require_files(std::initializer_list<std::filesystem::path> paths);

// The whole file as bytes; failures are `Io` with the system's text.
std::expected<std::string, EngineError> read_file(const std::filesystem::path& path);

// The whole file, which must be UTF-8 text; invalid UTF-8 is an `Io` error as well.
std::expected<std::string, EngineError> read_text_file(const std::filesystem::path& path);

// The path as a quoted, escaped string, for logs that show a path unambiguously.
std::string quoted_path(const std::filesystem::path& path);

}  // namespace wim_dax::stt::engines
