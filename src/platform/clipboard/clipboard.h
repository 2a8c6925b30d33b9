#pragma once

// The desktop's clipboard: its text, and everything its owner offers, so that a paste or a
// selection capture can put back what the user had copied, images included.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::clipboard {

// Every target the owner offered (e.g. "UTF8_STRING", "image/png") with its bytes.
struct ClipboardContents {
    std::map<std::string, std::string> targets;
    bool operator==(const ClipboardContents&) const = default;
};

// Far above any text and most images.
inline constexpr std::size_t kClipboardTransferLimit = 64 * 1024 * 1024;

// The text target of contents written by `write_text`.
inline constexpr std::string_view kTextTarget = "UTF8_STRING";
// Offered beside the text by `mark_transient`, so clipboard history tools skip it.
inline constexpr std::string_view kTransientTarget = "x-kde-passwordManagerHint";
inline constexpr std::string_view kTransientValue = "secret";
inline constexpr std::string_view kNoPrimarySelection =
    "This desktop's clipboard does not offer the highlighted text.";

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // None when the clipboard holds no text.
    virtual std::expected<std::optional<std::string>, std::string> read_text() = 0;
    // Takes the clipboard with `text` alone (no transient marker).
    virtual std::expected<void, std::string> write_text(std::string_view text) = 0;
    // Everything the current owner offers; empty contents when nobody owns the clipboard.
    virtual std::expected<ClipboardContents, std::string> read_all() = 0;
    // Takes the clipboard with exactly these contents; empty contents leave no selection.
    virtual std::expected<void, std::string> write_all(const ClipboardContents& contents) = 0;
    // Adds the transient marker to what we offer now; nothing when another program owns it.
    virtual void mark_transient() = 0;
    // Counts owner changes, ours included; none when the count cannot be had.
    virtual std::optional<std::uint64_t> change_count() = 0;
    // Whether other programs can paste what is written here.
    virtual bool reaches_other_programs() { return true; }
    // The text last highlighted (the primary selection), where the desktop keeps one; none when
    // nothing is highlighted.
    virtual std::expected<std::optional<std::string>, std::string> read_primary_text() {
        return std::unexpected(std::string(kNoPrimarySelection));
    }
};

// A clipboard of this process alone, for running without a desktop. `replace_from_outside`
// stands for another program taking the clipboard. It stands for the desktop's clipboard
// unless made `shared = false`: all there is on a desktop whose programs share none.
class HeadlessClipboard final : public Clipboard {
public:
    explicit HeadlessClipboard(bool shared = true) : shared_(shared) {}

    std::expected<std::optional<std::string>, std::string> read_text() override {
        std::lock_guard lock(mutex_);
        auto text = contents_.targets.find(std::string(kTextTarget));
        if (text == contents_.targets.end())
            return std::nullopt;
        return text->second;
    }
    std::expected<void, std::string> write_text(std::string_view text) override {
        return write_all({{{std::string(kTextTarget), std::string(text)}}});
    }
    std::expected<ClipboardContents, std::string> read_all() override {
        std::lock_guard lock(mutex_);
        return contents_;
    }
    std::expected<void, std::string> write_all(const ClipboardContents& contents) override {
        std::lock_guard lock(mutex_);
        contents_ = contents;
        owned_ = true;
        ++changes_;
        return {};
    }
    void mark_transient() override {
        std::lock_guard lock(mutex_);
        if (owned_) {
            contents_.targets[std::string(kTransientTarget)] = std::string(kTransientValue);
        }
    }
    std::optional<std::uint64_t> change_count() override {
        std::lock_guard lock(mutex_);
        return changes_;
    }

    bool reaches_other_programs() override { return shared_; }

    void replace_from_outside(ClipboardContents contents) {
        std::lock_guard lock(mutex_);
        contents_ = std::move(contents);
        owned_ = false;
        ++changes_;
    }

private:
    const bool shared_;
    std::mutex mutex_;
    ClipboardContents contents_;
    bool owned_ = false;
    std::uint64_t changes_ = 0;
};

}  // namespace wim_dax::clipboard
