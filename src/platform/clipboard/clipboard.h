#pragma once

// The desktop's clipboard, as text.

#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::clipboard {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // None when the clipboard holds no text.
    virtual std::expected<std::optional<std::string>, std::string> read_text() = 0;
    virtual std::expected<void, std::string> write_text(std::string_view text) = 0;
};

// A clipboard of this process alone, for running without a desktop.
class HeadlessClipboard final : public Clipboard {
public:
    std::expected<std::optional<std::string>, std::string> read_text() override {
        std::lock_guard lock(mutex_);
        return text_;
    }
    std::expected<void, std::string> write_text(std::string_view text) override {
        std::lock_guard lock(mutex_);
        text_ = std::string(text);
        return {};
    }

private:
    std::mutex mutex_;
    std::optional<std::string> text_;
};

}  // namespace wim_dax::clipboard
