/*
 * Keeps the failing save and the unread fields behind one mutex and turns them into sentences,
 * which go out as one full list when a failure appears, changes or ends, or when a new field is
 * named. The public methods take the mutex and then call the `_locked` helpers, which rely on it
 * being held. `std::mutex` is not recursive, so a helper that called `sentences()` would deadlock.
 */
#include "settings/settings_notices.h"

#include <algorithm>

#include <fmt/core.h>

#include "settings/settings_reader.h"

namespace wim_dax::settings {

std::string settings_not_saved(std::string_view error, bool kept) {
    return fmt::format("The settings could not be saved: {}. {}", error,
                       kept ? "The change is in effect until Wim Dax quits."
                            : "The change is in effect and is saved as soon as that is possible.");
}

std::vector<std::string> SettingsNotices::sentences() const {
    std::lock_guard lock(mutex_);
    return sentences_locked();
}

std::vector<std::string> SettingsNotices::sentences_locked() const {
    std::vector<std::string> out;
    if (save_error_) {
        out.push_back(settings_not_saved(*save_error_, file_kept_));
    }
    for (const auto& key : unread_keys_) {
        out.push_back(
            fmt::format("The stored value of {} could not be read; its default is used.", key));
    }
    return out;
}

// Under the lock, so that windows hear the changes in the order they happened.
void SettingsNotices::announce_locked() const {
    if (events_ != nullptr) {
        (void)events_->emit("settings-notices-changed", sentences_locked());
    }
}

void SettingsNotices::fields_unread(const std::vector<UnreadField>& fields) {
    std::lock_guard lock(mutex_);
    bool added = false;
    for (const auto& field : fields) {
        // A key already listed adds nothing, so a second load with the same bad field sends no
        // event.
        if (std::ranges::find(unread_keys_, field.key) == unread_keys_.end()) {
            unread_keys_.push_back(field.key);
            added = true;
        }
    }
    if (added) {
        announce_locked();
    }
}

void SettingsNotices::save_failed(const std::string& error) {
    std::lock_guard lock(mutex_);
    // An empty `save_error_` equals no string, so the first failure passes even with an empty
    // text.
    if (save_error_ == error) {
        return;  // a retry that failed the same way
    }
    save_error_ = error;
    announce_locked();
}

void SettingsNotices::save_recovered() {
    std::lock_guard lock(mutex_);
    // Saves that follow no failure end here without an event.
    if (!save_error_) {
        return;
    }
    save_error_.reset();
    announce_locked();
}

void SettingsNotices::file_kept_as_is() {
    std::lock_guard lock(mutex_);
    file_kept_ = true;
}

}  // namespace wim_dax::settings
