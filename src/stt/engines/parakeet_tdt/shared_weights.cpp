#include "stt/engines/parakeet_tdt/shared_weights.h"

#include <map>
#include <mutex>
#include <system_error>

namespace wim_dax::stt::engines::parakeet_tdt {
namespace {

// A file replaced in place (a new download) has another size or time.
struct FileKey {
    std::filesystem::path path;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written;

    auto operator<=>(const FileKey&) const = default;
};

FileKey key_of(const std::filesystem::path& path) {
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(path, error);
    FileKey key{.path = error ? path : canonical};
    key.size = std::filesystem::file_size(path, error);
    key.written = std::filesystem::last_write_time(path, error);
    return key;
}

}  // namespace

std::expected<std::shared_ptr<const Weights>, std::string> shared_weights(
    ModelFile& file, const std::filesystem::path& path) {
    // Held while reading, so that two engines loading one file at once read it once.
    static std::mutex mutex;
    static std::map<FileKey, std::weak_ptr<const Weights>> held;
    const std::lock_guard lock(mutex);
    std::erase_if(held, [](const auto& entry) { return entry.second.expired(); });
    const auto key = key_of(path);
    if (const auto found = held.find(key); found != held.end()) {
        if (auto weights = found->second.lock()) {
            return weights;
        }
    }
    auto loaded = load_weights(file);
    if (!loaded) {
        return std::unexpected(loaded.error());
    }
    std::shared_ptr<const Weights> weights = std::move(*loaded);
    held[key] = weights;
    return weights;
}

}  // namespace wim_dax::stt::engines::parakeet_tdt
