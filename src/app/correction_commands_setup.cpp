#include "app/correction_commands_setup.h"

#include "app/command_registration.h"
#include "commands/corrections/correction_commands.h"
#include "commands/corrections/dictionary_import.h"

namespace wim_dax::app {
namespace {

namespace corrections = commands::corrections;

std::shared_ptr<const corrections::CorrectionCommandServices> services_of(
    const shell::AppHandle& app) {
    return std::make_shared<const corrections::CorrectionCommandServices>(
        corrections::CorrectionCommandServices{
            .store = app->try_state<correction_tracker::CorrectionStore>(),
            .events = &app->events()});
}

// The routes make the same changes as the pages' commands, announced the same way.
class CorrectionRouteAdapter final : public http_api::CorrectionRouteStore {
public:
    explicit CorrectionRouteAdapter(std::shared_ptr<const corrections::CorrectionCommandServices> s)
        : services_(std::move(s)) {}

    std::expected<void, std::string> set_correction_disabled_apps(
        std::int64_t id, const std::vector<std::string>& bundle_ids) override {
        return corrections::set_correction_disabled_apps(*services_, id, bundle_ids);
    }
    std::expected<void, std::string> toggle_correction(std::int64_t id, bool active) override {
        return corrections::toggle_correction(*services_, id, active);
    }
    std::expected<void, std::string> update_correction(std::int64_t id, const std::string& original,
                                                       const std::string& corrected) override {
        return corrections::update_correction(*services_, id, original, corrected);
    }
    std::expected<void, std::string> add_manual_correction(const std::string& original,
                                                           const std::string& corrected,
                                                           bool exact_only) override {
        return corrections::add_manual_correction(*services_, original, corrected, exact_only);
    }
    std::expected<void, std::string> delete_correction(std::int64_t id) override {
        return corrections::delete_correction(*services_, id);
    }
    std::expected<std::string, std::string> export_corrections() override {
        return corrections::export_corrections(*services_);
    }
    std::expected<std::size_t, std::string> import_corrections(const std::string& json) override {
        return corrections::import_corrections(*services_, json);
    }
    std::expected<http_api::CorrectionImportCounts, std::string> import_dictionary_file(
        const file_access::FileSource& file) override {
        const auto summary =
            corrections::import_dictionary_file(*services_->store, *services_->events, file);
        if (!summary) {
            return std::unexpected(summary.error());
        }
        return http_api::CorrectionImportCounts{.imported = summary->imported,
                                                .skipped = summary->skipped};
    }
    std::expected<std::string, std::string> get_corrections() override {
        const auto listed = services_->store->list_corrections();
        if (!listed) {
            return std::unexpected(listed.error());
        }
        return correction_tracker::compact_corrections_text(*listed);
    }

private:
    std::shared_ptr<const corrections::CorrectionCommandServices> services_;
};

}  // namespace

void register_correction_commands(const shell::AppHandle& app,
                                  platform::CommandDispatcher& dispatcher) {
    report_registration("correction",
                        corrections::register_correction_commands(dispatcher, services_of(app)));
}

std::shared_ptr<http_api::CorrectionRouteStore> manage_correction_routes(
    const shell::AppHandle& app) {
    auto services = services_of(app);
    if (!services->store) {
        return nullptr;
    }
    auto adapter = std::make_shared<CorrectionRouteAdapter>(std::move(services));
    app->manage(adapter);
    return adapter;
}

}  // namespace wim_dax::app
