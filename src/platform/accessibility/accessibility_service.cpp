#include "platform/accessibility/accessibility_service.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/log/log.h"
#include "platform/posix/line_reader.h"
#include "platform/posix/write_all.h"
#include "platform/threads/thread.h"

namespace wim_dax::accessibility {
namespace {

using nlohmann::json;

constexpr std::string_view kLog = "accessibility";

struct ObserverEntry {
    std::shared_ptr<FocusedElement> element;
    std::unique_ptr<SelectionObserver> observer;
    std::mutex mutex;
    std::vector<int> fired;
};

class Service {
public:
    Service(int out, Accessibility& accessibility) : out_(out), accessibility_(accessibility) {}

    json answer(const json& request) {
        const std::string op = request.value("op", "");
        if (op == "trusted") {
            return {{"trusted", accessibility_.is_trusted()}};
        }
        if (op == "focused") {
            return element_answer(accessibility_.read_focused_element(request.at("pid")));
        }
        if (op == "desktop_focused") {
            return element_answer(accessibility_.read_desktop_focused_element());
        }
        if (op == "page_address") {
            return page_address(request);
        }
        if (op == "observe") {
            return observe(request.at("pid"), request.at("element"));
        }
        if (op == "notify") {
            return notify(request.at("observer"), request.at("notification"));
        }
        if (op == "slice") {
            return slice(request.at("observer"), request.at("limit_ms"));
        }
        if (op == "end_observer") {
            std::lock_guard lock(mutex_);
            observers_.erase(request.at("observer").get<int>());
            return json::object();
        }
        if (op == "release") {
            std::lock_guard lock(mutex_);
            elements_.erase(request.at("element").get<int>());
            return json::object();
        }
        const auto element = find_element(request.at("element"));
        if (!element) {
            return {{"error", "The element is no longer known."}};
        }
        return element_read(op, request, *element);
    }

    void write(const json& reply) {
        std::lock_guard lock(write_mutex_);
        if (!posix::write_all_to_pipe(out_, reply.dump() + "\n")) {
            log::warn(kLog, "Could not answer a request: {}", std::strerror(errno));
        }
    }

private:
    json element_answer(std::expected<std::unique_ptr<FocusedElement>, std::string> read) {
        if (!read) {
            return {{"error", read.error()}};
        }
        if (!*read) {
            return {{"element", nullptr}};
        }
        std::lock_guard lock(mutex_);
        const int id = next_id_++;
        elements_.emplace(id, std::move(*read));
        return {{"element", id}};
    }

    json page_address(const json& request) {
        std::optional<pid_t> pid;
        if (request.contains("pid")) {
            pid = request.at("pid").get<pid_t>();
        }
        const auto limit = std::chrono::milliseconds(request.at("limit_ms").get<std::int64_t>());
        const auto read = accessibility_.read_page_address(pid, limit);
        if (!read) {
            return {{"error", read.error()}};
        }
        return {{"address", *read ? json(**read) : json(nullptr)}};
    }

    static json element_read(const std::string& op, const json& request, FocusedElement& element) {
        if (op == "selected_text") {
            const SelectedTextRead read = element.selected_text();
            return {{"kind", static_cast<int>(read.kind)},
                    {"text", read.text},
                    {"error_code", read.error_code}};
        }
        if (op == "attribute") {
            const auto attribute = static_cast<TextAttribute>(request.at("attribute").get<int>());
            const AttributeRead read = element.read_text_attribute(attribute);
            return {{"text", read.text ? json(*read.text) : json(nullptr)},
                    {"error_code", read.error_code}};
        }
        if (op == "identity") {
            const auto identity = element.identity();
            if (!identity) {
                return {{"identity", nullptr}};
            }
            return {{"identity", {{"bus_name", identity->bus_name}, {"path", identity->path}}}};
        }
        if (op == "process_id") {
            const auto pid = element.process_id();
            return {{"pid", pid ? json(*pid) : json(nullptr)}};
        }
        if (op == "secret") {
            return {{"secret", element.is_secret()}};
        }
        return {{"error", "The request is not known."}};
    }

    std::shared_ptr<FocusedElement> find_element(const json& id) {
        std::lock_guard lock(mutex_);
        const auto found = elements_.find(id.get<int>());
        return found == elements_.end() ? nullptr : found->second;
    }

    std::shared_ptr<ObserverEntry> find_observer(const json& id) {
        std::lock_guard lock(mutex_);
        const auto found = observers_.find(id.get<int>());
        return found == observers_.end() ? nullptr : found->second;
    }

    json observe(pid_t pid, const json& element_id) {
        auto entry = std::make_shared<ObserverEntry>();
        entry->element = find_element(element_id);
        if (entry->element) {
            entry->observer = accessibility_.create_observer(pid, *entry->element);
        }
        if (!entry->observer) {
            return {{"observer", nullptr}};
        }
        std::lock_guard lock(mutex_);
        const int id = next_id_++;
        observers_.emplace(id, std::move(entry));
        return {{"observer", id}};
    }

    json notify(const json& observer_id, int notification) {
        const auto entry = find_observer(observer_id);
        if (!entry) {
            return {{"error_code", -1}};
        }
        std::weak_ptr<ObserverEntry> weak = entry;
        // Called inside run_slice, on the thread of the slice request.
        auto added = entry->observer->add_notification(
            static_cast<Notification>(notification), [weak, notification] {
                if (const auto target = weak.lock()) {
                    std::lock_guard lock(target->mutex);
                    target->fired.push_back(notification);
                }
            });
        return {{"error_code", added ? json(nullptr) : json(added.error())}};
    }

    json slice(const json& observer_id, std::int64_t limit_ms) {
        const auto entry = find_observer(observer_id);
        if (!entry) {
            return {{"error", "The observer is no longer known."}};
        }
        entry->observer->run_slice(std::chrono::milliseconds(limit_ms));
        std::lock_guard lock(entry->mutex);
        return {{"fired", std::exchange(entry->fired, {})}};
    }

    int out_;
    Accessibility& accessibility_;
    std::mutex write_mutex_;
    std::mutex mutex_;
    int next_id_ = 1;
    std::map<int, std::shared_ptr<FocusedElement>> elements_;
    std::map<int, std::shared_ptr<ObserverEntry>> observers_;
};

// The request's answer with its id; a malformed request gets an error answer.
json answer_of(Service& service, const json& request) {
    json reply;
    try {
        reply = service.answer(request);
    } catch (const json::exception& error) {
        reply = {{"error", std::string("The request is malformed: ") + error.what()}};
    }
    reply["id"] = request.value("id", json(nullptr));
    return reply;
}

// A request's thread, with a flag it raises as its last step.
struct Handler {
    threads::Thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

// Joins the handlers that have ended.
void join_finished(std::list<Handler>& handlers) {
    for (auto it = handlers.begin(); it != handlers.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = handlers.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

void serve_accessibility(int in, int out, Accessibility& accessibility) {
    Service service(out, accessibility);
    posix::LineReader reader(in);
    std::list<Handler> handlers;
    while (const auto line = reader.next()) {
        json request = json::parse(*line, nullptr, false);
        if (!request.is_object()) {
            service.write({{"id", nullptr}, {"error", "The request is not a JSON object."}});
            continue;
        }
        join_finished(handlers);
        const json id = request.value("id", json(nullptr));
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto thread = threads::spawn({.name = "accessibility-request"},
                                     [&service, done, request = std::move(request)] {
                                         service.write(answer_of(service, request));
                                         done->store(true);
                                     });
        if (!thread) {
            service.write({{"id", id}, {"error", thread.error()}});
            continue;
        }
        handlers.push_back({std::move(*thread), std::move(done)});
    }
    for (auto& handler : handlers) {
        handler.thread.join();
    }
}

std::filesystem::path default_accessibility_service() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path() : self.parent_path()) / "wim_dax_accessibility";
}

}  // namespace wim_dax::accessibility
