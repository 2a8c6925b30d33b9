/*
 * Turns each change into one line of text and passes it to a single private method, which under
 * the mutex either returns the failure a test has set or appends the line. Tests read the lines
 * back as a copy, so a server thread can go on recording meanwhile. The two failure fields are
 * public and assigning them takes no lock, so set them before the requests that should see them.
 */
#pragma once

// A correction store that records each change and answers with a fixed list, or fails as a
// database would.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http_api/correction_route_store.h"

namespace wim_dax::http_api::test {

class RecordingCorrections final : public CorrectionRouteStore {
public:
    std::expected<void, std::string> set_correction_disabled_apps(
        std::int64_t id, const std::vector<std::string>& bundle_ids) override {
        // Each id gets its own brackets, so the split between ids stays visible: id 7 with "a" and
        // "b" gives "disabled 7 [a][b]", and an empty list gives "disabled 7 " with the space at
        // its end.
        std::string joined;
        for (const auto& bundle_id : bundle_ids) {
            joined += "[" + bundle_id + "]";
        }
        return record("disabled " + std::to_string(id) + " " + joined);
    }
    std::expected<void, std::string> toggle_correction(std::int64_t id, bool active) override {
        return record("toggle " + std::to_string(id) + (active ? " on" : " off"));
    }
    std::expected<void, std::string> update_correction(std::int64_t id, const std::string& original,
                                                       const std::string& corrected) override {
        return record("update " + std::to_string(id) + " [" + original + "] [" + corrected + "]");
    }
    std::expected<void, std::string> add_manual_correction(const std::string& original,
                                                           const std::string& corrected,
                                                           bool exact_only) override {
        return record("add [" + original + "] [" + corrected + "]" + (exact_only ? " exact" : ""));
    }
    std::expected<void, std::string> delete_correction(std::int64_t id) override {
        return record("delete " + std::to_string(id));
    }
    // Not a change, so it is neither recorded nor affected by failure.
    std::expected<std::string, std::string> export_corrections() override { return "[]"; }
    std::expected<std::size_t, std::string> import_corrections(const std::string& json) override {
        if (auto recorded = record("import [" + json + "]"); !recorded) {
            return std::unexpected(recorded.error());
        }
        return 1;
    }
    std::expected<CorrectionImportCounts, std::string> import_dictionary_file(
        const file_access::FileSource& file) override {
        if (auto recorded = record("import file [" + file.path() + "]"); !recorded) {
            return std::unexpected(recorded.error());
        }
        // Two different numbers, so a reply that swapped the counts would show.
        return CorrectionImportCounts{.imported = 2, .skipped = 1};
    }
    std::expected<std::string, std::string> get_corrections() override {
        std::lock_guard lock(mutex_);
        // Looks at list_failure and not at failure, so a change can succeed while the listing
        // after it fails.
        if (list_failure) {
            return std::unexpected(*list_failure);
        }
        return R"([{"id":7,"original":"teh","corrected":"the"}])";
    }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::optional<std::string> failure;
    std::optional<std::string> list_failure;

private:
    std::expected<void, std::string> record(std::string call) {
        std::lock_guard lock(mutex_);
        // A call that fails leaves no line, and the failure stays set for the calls that follow.
        if (failure) {
            return std::unexpected(*failure);
        }
        calls_.push_back(std::move(call));
        return {};
    }
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

}  // namespace wim_dax::http_api::test
