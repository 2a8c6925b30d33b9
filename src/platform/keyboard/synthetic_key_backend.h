#pragma once

// A desktop made of a queue, for tests and for machines without one. Every open source sees
// every input, as every X client does; a source that grabs a press decides, while the caller
// waits, whether the focused window gets it. Without a desktop (`input_possible` false) no
// source can be opened.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/keyboard/key_input.h"

namespace wim_dax::platform::keyboard {

struct SyntheticKeyBackendOptions {
    bool input_possible = true;
    std::optional<std::string> open_error;  // every open fails with this text
    // Held by another client: grabs of these are refused as taken.
    std::set<KeyGrab> taken_grabs;
};

class SyntheticKeyBackend final : public KeyInputBackend,
                                  public std::enable_shared_from_this<SyntheticKeyBackend> {
public:
    explicit SyntheticKeyBackend(SyntheticKeyBackendOptions options = {});
    ~SyntheticKeyBackend() override;

    bool global_input_possible() override { return options_.input_possible; }
    std::expected<std::unique_ptr<KeyInputSource>, std::string> open() override;

    // The keys: the core modifier state follows the modifier keys (control 37/105, shift
    // 50/62, alt 64/108, super 133/134). Returns whether the focused window got the input.
    bool press_key(std::uint32_t keycode);
    bool release_key(std::uint32_t keycode);
    // Holds a modifier down without any source seeing it, as before a listener started.
    void press_key_unseen(std::uint32_t keycode);
    void release_key_unseen(std::uint32_t keycode);
    void press_button(std::uint32_t button);
    void release_button(std::uint32_t button);
    void set_caps_lock(bool on);
    // Delivers one input to every source as it stands.
    void send(KeyInput input);
    // Every later `next` of the open sources fails, as after a lost connection.
    void disconnect();

    std::vector<KeyInput> window_inputs() const;
    std::set<KeyGrab> grabs() const;
    std::size_t open_sources() const;
    std::uint32_t core_modifiers() const;

    // Waits until every source has taken all its input.
    bool wait_until_taken(std::chrono::milliseconds timeout) const;
    // Waits until some source holds exactly these grabs.
    bool wait_for_grabs(const std::set<KeyGrab>& grabs, std::chrono::milliseconds timeout) const;

private:
    class Source;
    struct Queue {
        std::deque<KeyInput> inputs;
        std::set<KeyGrab> grabs;
        std::optional<std::pair<bool, bool>> decision;  // consume, modifier_only
        bool woken = false;
    };

    bool deliver_press(std::uint32_t keycode);
    void deliver(const KeyInput& input);  // with the lock held
    void update_modifiers(std::uint32_t keycode, bool down);
    std::uint32_t core_modifiers_locked() const;
    void close(Queue* queue);

    SyntheticKeyBackendOptions options_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<Queue*, std::unique_ptr<Queue>> queues_;
    std::vector<KeyInput> window_inputs_;
    std::map<std::uint32_t, int> held_modifier_keys_;
    std::optional<std::uint32_t> consumed_key_;  // held after a consumed press, until released
    bool caps_lock_ = false;
    bool disconnected_ = false;
};

}  // namespace wim_dax::platform::keyboard
