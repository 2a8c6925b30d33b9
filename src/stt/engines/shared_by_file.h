#pragma once

// One copy of what an engine reads from a model file, for every engine of the process that
// holds it now: the dictation's and the file transcription's engines load the same file, and
// its weights twice are too much.

#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>

namespace wim_dax::stt::engines {

// A file as it is now: one replaced in place (a new download) has another size or time.
struct FileKey {
    std::filesystem::path path;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written;

    auto operator<=>(const FileKey&) const = default;
};

FileKey key_of(const std::filesystem::path& path);

// What `load` makes of a file read with `Option`, shared while any engine holds it and read
// again once the file has changed or no engine holds it. `Value` is const where the engines only
// read it.
template <typename Value, typename Option = std::monostate>
class SharedByFile {
public:
    template <typename Load>
    std::expected<std::shared_ptr<Value>, std::string> get(const std::filesystem::path& path,
                                                           const Option& option, Load load) {
        // Held while reading, so that two engines loading one file at once read it once.
        const std::lock_guard lock(mutex_);
        std::erase_if(held_, [](const auto& entry) { return entry.second.expired(); });
        auto key = std::pair(key_of(path), option);
        if (const auto found = held_.find(key); found != held_.end()) {
            if (auto value = found->second.lock()) {
                return value;
            }
        }
        std::expected<std::shared_ptr<Value>, std::string> loaded = load();
        if (loaded) {
            held_[std::move(key)] = *loaded;
        }
        return loaded;
    }

private:
    std::mutex mutex_;
    std::map<std::pair<FileKey, Option>, std::weak_ptr<Value>> held_;
};

}  // namespace wim_dax::stt::engines
