/*
 * Runs a set of audio entries through one speech engine and writes a report with a summary. The
 * longer run_harness does the work in order: prepare the setup, load the engine, process the
 * entries, build and write the report, print the summary. The shorter one supplies the language
 * model clients, the secret store and standard error as console. A failing entry becomes a result
 * within the report, whereas a failure in setup, engine loading or writing ends the run with an
 * error.
 */
#include "cli/regression/regression.h"

#include <iostream>

#include <fmt/core.h>

#include "actions/llm_providers.h"
#include "cli/regression/regression_engine.h"
#include "cli/regression/regression_entry.h"
#include "cli/regression/regression_metrics.h"
#include "cli/regression/regression_report.h"
#include "cli/regression/regression_setup.h"
#include "core/secrets/secrets.h"
#include "settings/field/post_process_enabled.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"

namespace wim_dax::cli::regression {
namespace {

// Opens the shared store on first use, so a run without refinement never touches the keyring.
class OnDemandSecretStore final : public secrets::SecretStore {
public:
    std::expected<std::optional<std::string>, std::string> get(std::string_view key) override {
        return store().get(key);
    }
    std::expected<void, std::string> set(std::string_view key, std::string_view value) override {
        return store().set(key, value);
    }
    std::expected<void, std::string> remove(std::string_view key) override {
        return store().remove(key);
    }

private:
    // Keeps the opened store for later calls. There is no locking, so the first use must not come
    // from two threads at once.
    secrets::SecretStore& store() {
        if (!store_) {
            store_ = core::secret_store();
        }
        return *store_;
    }

    std::shared_ptr<secrets::SecretStore> store_;
};

// Gives exactly one result per entry, in the order of the setup.
std::vector<RegressionEntryResult> run_entries(const RegressionSetup& setup,
                                               RegressionEngine& engine,
                                               const HarnessServices& services) {
    std::vector<RegressionEntryResult> results;
    for (std::size_t i = 0; i < setup.entries.size(); ++i) {
        const auto& entry = setup.entries[i];
        // Printed before the work starts, so the last line on the console names the entry in
        // progress; the first of three reads [1/3].
        services.console << fmt::format("[{}/{}] {}\n", i + 1, setup.entries.size(), entry.id);
        auto result = process_regression_entry(*setup.settings, engine, entry,
                                               setup.skip_post_process, services.post_process);
        // An error is turned into a failed result and the loop goes on, so one bad entry does not
        // cost the results of the others.
        results.push_back(result ? std::move(*result) : failed_entry(entry, result.error()));
    }
    return results;
}

RegressionReport make_report(const RegressionSetup& setup,
                             std::vector<RegressionEntryResult> entries) {
    const auto& settings = *setup.settings;
    // The iterator is compared below with the end of a second call, so post_process_models has to
    // return a reference to one and the same map, not a copy.
    const auto model = settings::field::post_process_models(settings).find(
        settings::field::post_process_provider_id(settings));
    // Members are initialized in order, so the summary is computed before the entries are moved
    // away; swapping the two would summarize an emptied list. Post-processing is recorded as
    // enabled only if the setting is on and the run did not skip it. A provider without a model
    // entry gives an empty model name.
    RegressionReport report{
        .generated_at = rfc3339_utc(std::chrono::system_clock::now()),
        .manifest_path = setup.manifest_path,
        .settings_path = setup.settings_path.native(),
        .model_id = setup.model_id,
        .model_path = setup.model.path.native(),
        .post_process_enabled =
            settings::field::post_process_enabled(settings) && !setup.skip_post_process,
        .post_process_provider_id = settings::field::post_process_provider_id(settings),
        .post_process_model = model == settings::field::post_process_models(settings).end()
                                  ? std::string()
                                  : model->second,
        .summary = summarize(entries),
        .entries = std::move(entries),
    };
    return report;
}

void print_summary(std::ostream& console, const std::filesystem::path& report_path,
                   const RegressionSummary& s) {
    console << fmt::format("Regression report written to {}\n", report_path.string());
    // Error rates are rounded to three decimals for the console, so 0.12345 shows as 0.123.
    console << fmt::format(
        "Summary: processed={}, failed={}, avg raw WER={:.3f}, avg final WER={:.3f}, "
        "improved={}\n",
        s.processed_entries, s.failed_entries, s.average_raw_wer, s.average_final_wer,
        s.improved_entries);
    console << fmt::format(
        "STT latency: p50={}ms, p95={}ms, max={}ms | RTF p50={:.2f}, p95={:.2f}\n",
        s.stt_latency_ms_p50, s.stt_latency_ms_p95, s.stt_latency_ms_max, s.stt_rtf_p50,
        s.stt_rtf_p95);
}

}  // namespace

std::expected<void, std::string> run_harness(const cli::CliArgs& args,
                                             const HarnessServices& services) {
    // Comes first so that a setup error is returned before a model is loaded.
    auto setup = prepare_regression(args);
    if (!setup) {
        return std::unexpected(setup.error());
    }
    services.console << regression_banner(*setup);
    auto engine = load_regression_engine(setup->model.path, setup->model.engine, services.engines);
    if (!engine) {
        return std::unexpected(engine.error());
    }
    const auto report = make_report(*setup, run_entries(*setup, *engine, services));
    // Written only after all entries are done, so a run that is interrupted leaves no new report.
    // A write error skips the summary, whose first line says that the report was written.
    if (auto written = write_regression_report(setup->report_path, report_json(report)); !written) {
        return written;
    }
    print_summary(services.console, setup->report_path, report.summary);
    // Failed entries do not make the run fail; they show up only in the results and the counts.
    return {};
}

std::expected<void, std::string> run_harness(const cli::CliArgs& args, stt::EngineLoader& engines) {
    // These objects are locals that live until the harness returns, so nothing may hold on to them
    // after the run.
    actions::ProviderLlmClient llm;
    actions::BridgePlatformLanguageModel platform_llm;
    OnDemandSecretStore secrets;
    return run_harness(
        args, {.engines = engines,
               .post_process = {.llm = llm, .platform_llm = platform_llm, .secrets = secrets},
               .console = std::cerr});
}

}  // namespace wim_dax::cli::regression
