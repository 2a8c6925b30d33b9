#pragma once

// What the pages are told about the stored settings: a save that fails, and the fields of the
// file that could not be read when it was loaded. Every change goes to all windows as
// `settings-notices-changed` with the sentences.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge/event_sink.h"
#include "platform/kv_store/json_store.h"

namespace wim_dax::settings {

struct UnreadField;

// The answer to a change that is in effect but not on disk: saved later, or, where the file is
// `kept` as it is for the whole run, in effect only until the program quits.
std::string settings_not_saved(std::string_view error, bool kept = false);

class SettingsNotices final : public kv_store::SaveListener {
public:
    explicit SettingsNotices(platform::EventSink* events) : events_(events) {}

    // The sentences, the failing save first.
    std::vector<std::string> sentences() const;

    // Fields a load could not read; they stay named for the rest of the run.
    void fields_unread(const std::vector<UnreadField>& fields);

    void save_failed(const std::string& error) override;
    void save_recovered() override;
    // The file is left as it is for the rest of the run: no later save can succeed.
    void file_kept_as_is();

private:
    std::vector<std::string> sentences_locked() const;
    void announce_locked() const;

    platform::EventSink* events_;
    mutable std::mutex mutex_;
    std::optional<std::string> save_error_;
    bool file_kept_ = false;
    std::vector<std::string> unread_keys_;
};

}  // namespace wim_dax::settings
