/*
 * Carries out the correction commands against the store and passes the store's error text back
 * unchanged. Edits and additions run through one helper that checks the store, makes the change,
 * logs it and then announces it, in that order. Listing, export and import go to the store without
 * that helper, and import decides for itself whether there is anything to announce. Nothing is
 * kept here between calls: store and event sink come from the services, and the sink must be set
 * for any call that can announce a change.
 */
#include "commands/corrections/correction_commands.h"

#include <fmt/ranges.h>

#include "commands/corrections/correction_events.h"
#include "correction_tracker/plausibility.h"
#include "correction_tracker/unix_time.h"
#include "platform/json/json_text.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"

namespace wim_dax::commands::corrections {
namespace {

using correction_tracker::CorrectionStore;

// The store, or the page's text when it was never opened.
std::expected<const CorrectionStore*, std::string> store_of(const Services& s) {
    if (!s.store) {
        return std::unexpected(std::string(kStoreUnavailable));
    }
    // The pointer is borrowed: it stays valid only while the services hold the store.
    return s.store.get();
}

// Runs a change on the store; a success is logged and announced.
template <typename Change, typename Log>
std::expected<void, std::string> change(const Services& s, Change&& run, Log&& log_line) {
    const auto store = store_of(s);
    if (!store) {
        return std::unexpected(store.error());
    }
    // The first star unwraps the expected, the second the pointer inside it. A failed change
    // returns here, ahead of both the log line and the event.
    if (auto changed = run(**store); !changed) {
        return changed;
    }
    log_line();
    emit_corrections_updated(*s.events);
    return {};
}

}  // namespace

void emit_corrections_updated(platform::EventSink& events) {
    // The change is already stored at this point, so a refused event must not turn the command
    // into a failure. The payload is null: the event does not say which correction changed.
    if (auto sent = events.emit("corrections-updated", nullptr); !sent) {
        log::debug(kCommandsLogTarget, "Failed to emit corrections-updated: {}", sent.error());
    }
}

std::expected<nlohmann::ordered_json, std::string> get_corrections(const Services& s) {
    const auto store = store_of(s);
    if (!store) {
        return std::unexpected(store.error());
    }
    const auto listed = (*store)->list_corrections();
    if (!listed) {
        return std::unexpected(listed.error());
    }
    return correction_tracker::corrections_json(*listed);
}

std::expected<void, std::string> delete_correction(const Services& s, std::int64_t id) {
    return change(
        s, [&](const CorrectionStore& store) { return store.delete_correction(id); },
        [&] { log::debug(kCommandsLogTarget, "Deleted correction with id: {}", id); });
}

std::expected<void, std::string> update_correction(const Services& s, std::int64_t id,
                                                   const std::string& original,
                                                   const std::string& corrected) {
    // The store receives both texts as the page sent them; only the log line trims them.
    return change(
        s,
        [&](const CorrectionStore& store) {
            return store.update_correction(id, original, corrected);
        },
        [&] {
            log::debug(kCommandsLogTarget, "Updated correction {} to '{}' → '{}'", id,
                       text::trim(original), text::trim(corrected));
        });
}

std::expected<void, std::string> toggle_correction(const Services& s, std::int64_t id,
                                                   bool active) {
    return change(
        s, [&](const CorrectionStore& store) { return store.toggle_correction(id, active); },
        [&] { log::debug(kCommandsLogTarget, "Set correction {} active={}", id, active); });
}

std::expected<void, std::string> set_correction_disabled_apps(
    const Services& s, std::int64_t id, const std::vector<std::string>& bundle_ids) {
    return change(
        s,
        [&](const CorrectionStore& store) {
            return store.set_correction_disabled_apps(id, bundle_ids);
        },
        [&] {
            // The log shows the normalized ids, while the store is given the list as it came. The
            // captured references hold because change() runs both steps before it returns.
            log::debug(kCommandsLogTarget, "Set correction {} disabled apps={}", id,
                       correction_tracker::normalize_bundle_ids(bundle_ids));
        });
}

std::expected<void, std::string> clear_all_corrections(const Services& s) {
    return change(
        s, [](const CorrectionStore& store) { return store.clear_all_corrections(); },
        [] { log::info(kCommandsLogTarget, "Cleared all auto-corrections"); });
}

std::expected<std::string, std::string> export_corrections(const Services& s) {
    // Going through the listing command gives the export the same records the page sees, and the
    // same error when the store is not open.
    const auto listed = get_corrections(s);
    if (!listed) {
        return std::unexpected(listed.error());
    }
    return json::dump_json_text(*listed, 2);
}

std::expected<std::size_t, std::string> import_corrections(const Services& s,
                                                           const std::string& json) {
    const auto store = store_of(s);
    if (!store) {
        return std::unexpected(store.error());
    }
    // This does not use change(), because the count has to be returned and an import of nothing
    // should stay quiet. A result of 3 sends one event and answers 3; a result of 0 answers 0 with
    // no event.
    auto imported = (*store)->import_corrections_json(json);
    if (imported && *imported > 0) {
        emit_corrections_updated(*s.events);
    }
    return imported;
}

std::expected<void, std::string> add_manual_correction(const Services& s,
                                                       const std::string& original,
                                                       const std::string& corrected,
                                                       bool exact_only) {
    const std::int64_t now = correction_tracker::unix_now_secs();
    // The log step is empty, so a success writes no line here, but the pages are still told.
    return change(
        s,
        [&](const CorrectionStore& store) {
            return store.upsert_manual_correction(original, corrected, exact_only, now);
        },
        [] {});
}

std::expected<bool, std::string> add_transcript_word_correction(const Services& s,
                                                                const std::string& original,
                                                                const std::string& corrected) {
    const std::int64_t now = correction_tracker::unix_now_secs();
    // Both are views into the arguments and so are valid for this call only.
    const std::string_view from = text::trim(original);
    const std::string_view to = text::trim(corrected);
    // The comparison works on the trimmed texts and respects case: " teh" and "teh" count as
    // unchanged, while "teh" and "Teh" go on to the plausibility check. A rejected pair answers
    // false before the store is looked at, so it gets that answer even when the store is not open.
    if (from.empty() || to.empty() || from == to ||
        !correction_tracker::plausibility_score(from, to)) {
        return false;
    }
    auto added = change(
        s,
        [&](const CorrectionStore& store) {
            return store.upsert_manual_correction(from, to, false, now);
        },
        [] {});
    // A store failure is an error, kept apart from the false that means the pair was turned down.
    if (!added) {
        return std::unexpected(added.error());
    }
    return true;
}

}  // namespace wim_dax::commands::corrections
