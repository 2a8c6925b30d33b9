#pragma once

// The GGUF files in the LLM model folders, the process-wide map from local model id to file,
// and the resolution of a refine model id to a file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::llm::local_llm {

struct LocalGgufModel {
    std::string id;  // "gguf:" + relative path, or a built-in row's local name
    std::string label;
    std::filesystem::path path;
    std::filesystem::path relative_path;  // below its LLM folder
    std::uint64_t size_bytes = 0;
    bool external = false;  // found in the external drive's LLM folder
};

// LOCAL_GGUF_PATH_REGISTRY: local GGUF id to file. An entry counts only while its path is a
// regular file.
class LocalGgufPathRegistry {
public:
    std::optional<std::filesystem::path> find(std::string_view id) const;
    void insert(std::string id, std::filesystem::path path);
    void replace(std::map<std::string, std::filesystem::path, std::less<>> entries);

private:
    mutable std::shared_mutex mutex_;
    std::map<std::string, std::filesystem::path, std::less<>> entries_;
};

LocalGgufPathRegistry& local_gguf_path_registry();

// Every GGUF file of the LLM folders, local folder first, each folder's files by path; the first
// file of an id wins. Replaces the registry's content.
std::expected<std::vector<LocalGgufModel>, std::string> discover_local_gguf_models();

// Appends the GGUF files below `folder` (which lies under `root`), reading folders down to
// depth 8; hidden names, "runtime", "__MACOSX" and symbolic links are skipped.
void scan_gguf_files(const std::filesystem::path& root, const std::filesystem::path& folder,
                     int depth, std::vector<std::filesystem::path>& found);

// "gguf:" + the components joined with "/"; none for an absolute path, "..", or nothing.
std::optional<std::string> local_gguf_model_id(const std::filesystem::path& relative_path);

// The display name of a file: its stem in words, each word's first character upper-cased.
std::string gguf_label(const std::filesystem::path& file);

// The file of a refine model id: the registry, a "gguf:" path below an LLM folder, or a
// discovered model.
std::expected<std::filesystem::path, std::string> resolve_local_gguf_model(
    std::string_view model_id);

}  // namespace wim_dax::llm::local_llm
