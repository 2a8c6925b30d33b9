#pragma once

// The model metadata of an ONNX file (the `metadata_props` of its model record), read and added
// to in place. A protocol buffer may carry a repeated field anywhere in the record, so new
// entries are appended to the file without touching the bytes before them.

#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace wim_dax::tts {

using OnnxMetadata = std::vector<std::pair<std::string, std::string>>;

// Every metadata entry of the model; an error when the file is not a readable model record.
std::expected<std::map<std::string, std::string>, std::string> read_onnx_metadata(
    const std::filesystem::path& model);

// Appends the entries whose keys the model does not have yet; entries it has stay as they are.
std::expected<void, std::string> add_onnx_metadata(const std::filesystem::path& model,
                                                   const OnnxMetadata& entries);

}  // namespace wim_dax::tts
