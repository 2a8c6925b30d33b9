#include "platform/accessibility/service_accessibility.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/log/log.h"
#include "platform/posix/line_reader.h"
#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/write_all.h"
#include "platform/process/child_spawn.h"
#include "platform/threads/thread.h"

namespace wim_dax::accessibility {

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kLog = "accessibility";
constexpr std::string_view kStopped = "The accessibility service stopped.";
// A tree walk over a slow application takes a while; a service silent for this long hangs.
constexpr auto kAnswerLimit = 30s;
constexpr auto kExitLimit = 2s;

}  // namespace

// One running service program and the requests waiting for its answers.
class ServiceLink {
public:
    static std::expected<std::shared_ptr<ServiceLink>, std::string> start(
        const std::filesystem::path& program) {
        int to_child[2];
        int from_child[2];
        if (::pipe2(to_child, O_CLOEXEC) != 0) {
            return std::unexpected(posix::system_error_text(errno));
        }
        posix::UniqueFd child_in(to_child[0]);
        posix::UniqueFd write_end(to_child[1]);
        if (::pipe2(from_child, O_CLOEXEC) != 0) {
            return std::unexpected(posix::system_error_text(errno));
        }
        posix::UniqueFd read_end(from_child[0]);
        posix::UniqueFd child_out(from_child[1]);
        auto pid = process::spawn_child({.program = program.string(),
                                         .argv = {program.string()},
                                         .stderr_label = std::string(kLog),
                                         .stdin_fd = child_in.get(),
                                         .stdout_fd = child_out.get()});
        if (!pid) {
            return std::unexpected(pid.error());
        }
        auto link = std::shared_ptr<ServiceLink>(
            new ServiceLink(*pid, std::move(write_end), std::move(read_end)));
        auto reader = threads::spawn({.name = "accessibility-replies"},
                                     [raw = link.get()] { raw->read_replies(); });
        if (!reader) {
            return std::unexpected(reader.error());
        }
        link->reader_ = std::move(*reader);
        return link;
    }

    ~ServiceLink() {
        to_child_.reset();  // the service ends when its input does
        if (!process::wait_for_exit(pid_, kExitLimit)) {
            ::kill(pid_, SIGKILL);
            process::wait_for_exit(pid_, kExitLimit);
        }
        if (reader_.joinable()) {
            reader_.join();
        }
    }
    ServiceLink(const ServiceLink&) = delete;
    ServiceLink& operator=(const ServiceLink&) = delete;

    bool alive() {
        std::lock_guard lock(mutex_);
        return alive_;
    }

    // The answer, or none when the service ended or did not answer in time (it is then ended).
    std::optional<json> call(json request, std::chrono::milliseconds extra = 0ms) {
        auto answer = post(std::move(request));
        if (!answer) {
            return std::nullopt;
        }
        if (answer->second.wait_for(kAnswerLimit + extra) != std::future_status::ready) {
            log::warn(kLog, "The accessibility service did not answer; it is ended.");
            ::kill(pid_, SIGKILL);
            return std::nullopt;
        }
        return answer->second.get();
    }

    // The answer within `limit`; none when the service ended or answered later, in which case
    // its answer is dropped when it comes.
    std::optional<json> call_within(json request, std::chrono::milliseconds limit) {
        auto answer = post(std::move(request));
        if (!answer) {
            return std::nullopt;
        }
        if (answer->second.wait_for(limit) != std::future_status::ready) {
            std::lock_guard lock(mutex_);
            pending_.erase(answer->first);
            return std::nullopt;
        }
        return answer->second.get();
    }

    // A request whose answer nobody waits for.
    void send(const json& request) {
        std::lock_guard lock(write_mutex_);
        (void)posix::write_all_to_pipe(to_child_.get(), request.dump() + "\n");
    }

private:
    // Sends the request with an id of its own; the id and the answer to come, none when the
    // service has ended.
    std::optional<std::pair<std::int64_t, std::future<std::optional<json>>>> post(json request) {
        std::int64_t id = 0;
        std::future<std::optional<json>> answer;
        {
            std::lock_guard lock(mutex_);
            if (!alive_) {
                return std::nullopt;
            }
            id = next_id_++;
            request["id"] = id;
            answer = pending_[id].get_future();
        }
        send(request);
        return std::pair(id, std::move(answer));
    }

    ServiceLink(pid_t pid, posix::UniqueFd to_child, posix::UniqueFd from_child)
        : pid_(pid), to_child_(std::move(to_child)), from_child_(std::move(from_child)) {}

    void read_replies() {
        posix::LineReader lines(from_child_.get());
        while (const auto line = lines.next()) {
            deliver(json::parse(*line, nullptr, false));
        }
        std::lock_guard lock(mutex_);
        alive_ = false;
        for (auto& [id, waiting] : pending_) {
            waiting.set_value(std::nullopt);
        }
        pending_.clear();
    }

    void deliver(json reply) {
        if (!reply.is_object() || !reply["id"].is_number_integer()) {
            return;
        }
        std::lock_guard lock(mutex_);
        const auto found = pending_.find(reply["id"].get<std::int64_t>());
        if (found != pending_.end()) {
            found->second.set_value(std::move(reply));
            pending_.erase(found);
        }
    }

    pid_t pid_;
    posix::UniqueFd to_child_;
    posix::UniqueFd from_child_;
    threads::Thread reader_;
    std::mutex write_mutex_;
    std::mutex mutex_;
    bool alive_ = true;
    std::int64_t next_id_ = 1;
    std::map<std::int64_t, std::promise<std::optional<json>>> pending_;
};

namespace {

class ServiceElement final : public FocusedElement {
public:
    ServiceElement(std::shared_ptr<ServiceLink> link, int id) : link_(std::move(link)), id_(id) {}
    ~ServiceElement() override { link_->send({{"op", "release"}, {"element", id_}}); }
    ServiceElement(const ServiceElement&) = delete;
    ServiceElement& operator=(const ServiceElement&) = delete;

    SelectedTextRead selected_text() override {
        const auto reply = ask("selected_text");
        if (!reply) {
            return {.kind = SelectedTextRead::Kind::Unsupported, .error_code = -1};
        }
        return {.kind = static_cast<SelectedTextRead::Kind>(reply->at("kind").get<int>()),
                .text = reply->at("text"),
                .error_code = reply->at("error_code")};
    }

    AttributeRead read_text_attribute(TextAttribute attribute) override {
        const auto reply = ask("attribute", {{"attribute", static_cast<int>(attribute)}});
        if (!reply) {
            return {.error_code = -1};
        }
        const json& text = reply->at("text");
        return {.text = text.is_string() ? std::optional<std::string>(text) : std::nullopt,
                .error_code = reply->at("error_code")};
    }

    std::optional<ElementIdentity> identity() override {
        const auto reply = ask("identity");
        if (!reply || reply->at("identity").is_null()) {
            return std::nullopt;
        }
        const json& identity = reply->at("identity");
        return ElementIdentity{identity.at("bus_name"), identity.at("path")};
    }

    std::optional<pid_t> process_id() override {
        const auto reply = ask("process_id");
        if (!reply || reply->at("pid").is_null()) {
            return std::nullopt;
        }
        return reply->at("pid").get<pid_t>();
    }

    // An element that cannot be asked counts as secret, so that nothing reads it.
    bool is_secret() override {
        const auto reply = ask("secret");
        return !reply || reply->at("secret").get<bool>();
    }

    const std::shared_ptr<ServiceLink>& link() const { return link_; }
    int id() const { return id_; }

private:
    // The answer when it is one; none when the service failed or refused.
    std::optional<json> ask(const char* op, json request = json::object()) {
        request["op"] = op;
        request["element"] = id_;
        auto reply = link_->call(std::move(request));
        if (!reply || reply->contains("error")) {
            return std::nullopt;
        }
        return reply;
    }

    std::shared_ptr<ServiceLink> link_;
    int id_;
};

class ServiceObserver final : public SelectionObserver {
public:
    ServiceObserver(std::shared_ptr<ServiceLink> link, int id) : link_(std::move(link)), id_(id) {}
    ~ServiceObserver() override { link_->send({{"op", "end_observer"}, {"observer", id_}}); }
    ServiceObserver(const ServiceObserver&) = delete;
    ServiceObserver& operator=(const ServiceObserver&) = delete;

    std::expected<void, int> add_notification(Notification notification,
                                              std::function<void()> callback) override {
        const auto reply = link_->call({{"op", "notify"},
                                        {"observer", id_},
                                        {"notification", static_cast<int>(notification)}});
        if (!reply || reply->contains("error")) {
            return std::unexpected(-1);
        }
        if (const json& code = reply->at("error_code"); !code.is_null()) {
            return std::unexpected(code.get<int>());
        }
        callbacks_[notification] = std::move(callback);
        return {};
    }

    void run_slice(std::chrono::milliseconds limit) override {
        const auto reply =
            link_->call({{"op", "slice"}, {"observer", id_}, {"limit_ms", limit.count()}}, limit);
        if (!reply || !reply->contains("fired")) {
            std::this_thread::sleep_for(limit);  // nothing can come; the caller's pace holds
            return;
        }
        for (const int fired : reply->at("fired")) {
            if (const auto found = callbacks_.find(static_cast<Notification>(fired));
                found != callbacks_.end()) {
                found->second();
            }
        }
    }

private:
    std::shared_ptr<ServiceLink> link_;
    int id_;
    std::map<Notification, std::function<void()>> callbacks_;
};

}  // namespace

ServiceAccessibility::ServiceAccessibility(std::filesystem::path program)
    : program_(std::move(program)) {}

ServiceAccessibility::~ServiceAccessibility() = default;

std::expected<std::shared_ptr<ServiceLink>, std::string> ServiceAccessibility::link() {
    std::lock_guard lock(mutex_);
    if (link_ && link_->alive()) {
        return link_;
    }
    auto started = ServiceLink::start(program_);
    if (!started) {
        return std::unexpected("Could not start the accessibility service: " + started.error());
    }
    link_ = std::move(*started);
    return link_;
}

bool ServiceAccessibility::is_trusted() {
    const auto link = this->link();
    if (!link) {
        log::warn(kLog, "{}", link.error());
        return false;
    }
    const auto reply = (*link)->call({{"op", "trusted"}});
    return reply && reply->value("trusted", false);
}

std::expected<std::unique_ptr<FocusedElement>, std::string> ServiceAccessibility::focused(
    const std::string& op, std::optional<pid_t> pid) {
    const auto link = this->link();
    if (!link) {
        return std::unexpected(link.error());
    }
    json request{{"op", op}};
    if (pid) {
        request["pid"] = *pid;
    }
    const auto reply = (*link)->call(std::move(request));
    if (!reply) {
        return std::unexpected(std::string(kStopped));
    }
    if (reply->contains("error")) {
        return std::unexpected(reply->at("error").get<std::string>());
    }
    if (reply->at("element").is_null()) {
        return nullptr;
    }
    return std::make_unique<ServiceElement>(*link, reply->at("element").get<int>());
}

std::expected<std::unique_ptr<FocusedElement>, std::string>
ServiceAccessibility::read_focused_element(pid_t pid) {
    return focused("focused", pid);
}

std::expected<std::unique_ptr<FocusedElement>, std::string>
ServiceAccessibility::read_desktop_focused_element() {
    return focused("desktop_focused", std::nullopt);
}

std::unique_ptr<SelectionObserver> ServiceAccessibility::create_observer(pid_t pid,
                                                                         FocusedElement& element) {
    auto* served = dynamic_cast<ServiceElement*>(&element);
    if (served == nullptr) {
        return nullptr;
    }
    const auto reply =
        served->link()->call({{"op", "observe"}, {"pid", pid}, {"element", served->id()}});
    if (!reply || !reply->contains("observer") || reply->at("observer").is_null()) {
        return nullptr;
    }
    return std::make_unique<ServiceObserver>(served->link(), reply->at("observer").get<int>());
}

std::expected<std::optional<std::string>, std::string> ServiceAccessibility::read_page_address(
    std::optional<pid_t> pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto link = this->link();
    if (!link) {
        return std::unexpected(link.error());
    }
    // Starting the service took part of the time.
    const auto left = std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now()));
    json request{{"op", "page_address"}, {"limit_ms", left.count()}};
    if (pid) {
        request["pid"] = *pid;
    }
    const auto reply = (*link)->call_within(std::move(request), left);
    if (!reply) {
        if (!(*link)->alive()) {
            return std::unexpected(std::string(kStopped));
        }
        return std::nullopt;  // not in time
    }
    if (reply->contains("error")) {
        return std::unexpected(reply->at("error").get<std::string>());
    }
    const json& address = reply->at("address");
    return address.is_string() ? std::optional<std::string>(address) : std::nullopt;
}

}  // namespace wim_dax::accessibility
