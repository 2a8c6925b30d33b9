/*
 * Offers the updater to the pages as separate check, download and install commands and one that
 * downloads and installs in a single call. All handlers share one updater object, so a page can
 * download in one call and install in a later one. During a download the updater reports to a
 * small adapter, which turns each report into a JSON message on the channel of that call.
 */
#include "commands/plugins/updater_commands.h"

#include "platform/bridge/command_channel.h"

namespace wim_dax::commands::plugins {
namespace {

using Json = nlohmann::ordered_json;
using platform::CommandCall;
using platform::CommandResult;

// Lives on the stack of download() and does not own the channel, so the updater may use it only
// until its download call returns.
class ChannelProgress final : public updater::DownloadProgress {
public:
    explicit ChannelProgress(platform::CommandChannel* channel) : channel_(channel) {}

    void started(std::optional<std::uint64_t> length) override {
        // An unknown length is sent as null, so the key is present either way.
        send({{"event", "Started"},
              {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
    }
    void chunk(std::uint64_t length) override {
        send({{"event", "Progress"}, {"data", {{"chunkLength", length}}}});
    }
    void finished() override { send({{"event", "Finished"}}); }

private:
    void send(const Json& message) {
        // A call without a channel still downloads; its progress messages are dropped.
        if (channel_) {
            channel_->send(message);
        }
    }
    platform::CommandChannel* channel_;
};

CommandResult download(updater::Updater& updater, const CommandCall& call, bool install) {
    ChannelProgress progress(call.channel);
    // A failed download returns here, so install() is not reached after one. Installing sends no
    // progress messages.
    if (auto fetched = updater.download(progress); !fetched) {
        return std::unexpected(fetched.error());
    }
    if (install) {
        if (auto installed = updater.install(); !installed) {
            return std::unexpected(installed.error());
        }
    }
    return Json(nullptr);
}

}  // namespace

void add_updater_commands(command_frame::settings_frame::CommandTable& table,
                          std::shared_ptr<updater::Updater> updater, std::string current_version) {
    table.emplace_back("plugin:updater|check",
                       [updater, current_version](const CommandCall&) -> CommandResult {
                           auto found = updater->check();
                           if (!found) {
                               return std::unexpected(found.error());
                           }
                           // A check that succeeds but finds no update answers null, which the
                           // page can tell apart from an error.
                           if (!*found) {
                               return Json(nullptr);
                           }
                           return Json{{"currentVersion", current_version},
                                       {"version", (*found)->version},
                                       {"date", (*found)->pub_date},
                                       {"body", (*found)->notes}};
                       });
    table.emplace_back("plugin:updater|download", [updater](const CommandCall& call) {
        return download(*updater, call, false);
    });
    table.emplace_back("plugin:updater|download_and_install", [updater](const CommandCall& call) {
        return download(*updater, call, true);
    });
    table.emplace_back("plugin:updater|install", [updater](const CommandCall&) -> CommandResult {
        if (auto installed = updater->install(); !installed) {
            return std::unexpected(installed.error());
        }
        return Json(nullptr);
    });
}

}  // namespace wim_dax::commands::plugins
