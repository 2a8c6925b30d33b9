/*
 * Builds the application context in one pass: it checks the configured address and version,
 * compiles the command authority from the capability documents, then assembles the result. The
 * first value that fails ends the pass with a text naming it. The startup entry point runs this on
 * a thread with a large stack and ends the process on a refusal, while generated_context itself
 * only returns the error.
 */
#include "app/generated_context.h"

#include <fmt/core.h>

#include "app/thread_start.h"
#include "manifest/app_manifest.h"
#include "manifest/permission_manifests.h"
#include "manifest/window_icon.h"
#include "ui/asset_table.h"

namespace wim_dax::app {
namespace {

// 8 * 1024 * 1024 is 8,388,608 bytes, the 8 MiB that the failure text in on_context_thread also
// names; change both together.
inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// All documents are parsed before the first one is added, so a parse error is reported ahead of
// any compile error. The autostart capability comes last and passes through the same add step as
// the others.
std::expected<std::shared_ptr<shell::CommandAuthority>, std::string> compiled_authority() {
    auto authority = std::make_shared<shell::CommandAuthority>(manifest::permission_manifests());
    std::vector<shell::Capability> capabilities;
    for (const auto document : manifest::capability_documents()) {
        auto capability = shell::parse_capability(document);
        if (!capability) {
            return std::unexpected("a capability document does not parse: " + capability.error());
        }
        capabilities.push_back(std::move(*capability));
    }
    capabilities.push_back(manifest::autostart_capability());
    for (const auto& capability : capabilities) {
        if (auto added = authority->add(capability); !added) {
            return std::unexpected(fmt::format("the capability {} does not compile: {}",
                                               capability.identifier, added.error()));
        }
    }
    return authority;
}

}  // namespace

std::expected<shell::AppContext, std::string> generated_context(shell::AppConfig config) {
    if (shell::url_origin(config.development_url).empty()) {
        return std::unexpected(
            fmt::format("the development address \"{}\" does not parse", config.development_url));
    }
    auto version = shell::parse_semantic_version(config.version);
    if (!version) {
        return std::unexpected("the version text does not parse: " + version.error());
    }
    auto authority = compiled_authority();
    if (!authority) {
        return std::unexpected(authority.error());
    }
    // `product_name` is copied here while `config` is still whole. The return below moves `config`
    // away, so anything taken from it has to be read before that.
    shell::PackageIdentity package{.name = config.product_name,
                                   .version = std::move(*version),
                                   .authors = "Tav Rolin:Wim Dax developers",
                                   .description = "Wim Dax",
                                   .module_name = "wim_dax"};
    return shell::AppContext{.config = std::move(config),
                             .package = std::move(package),
                             .pages = &ui::embedded_asset_table(),
                             .window_icon_png = manifest::window_icon_png(),
                             .authority = std::move(*authority)};
}

// Capturing `work` by reference is sound because the join comes before the return: the caller's
// function outlives the thread.
void on_context_thread(const std::function<void()>& work) {
    auto thread = threads::spawn({.name = kContextThreadName, .stack_size = kContextStackBytes},
                                 [&work] { work(); });
    if (!thread) {
        stop_process(101, "unable to create thread with 8MiB stack");
    }
    thread->join();
}

// The result is written on the other thread and read after the join, so it needs no lock. An error
// gains a prefix at each level: a parse error reaches the user as "the generated application
// context failed during creation: a capability document does not parse: ...".
shell::AppContext create_generated_context(shell::AppConfig config) {
    std::expected<shell::AppContext, std::string> context;
    on_context_thread([&] { context = generated_context(std::move(config)); });
    if (!context) {
        stop_process(
            101, "the generated application context failed during creation: " + context.error());
    }
    return std::move(*context);
}

}  // namespace wim_dax::app
