/*
 * Defines the id of a registered hotkey and an error value that travels inside std::expected
 * through the key package. An error is made through a named factory, which pairs its kind with the
 * data that kind needs. Readers then branch on the kind or ask for the finished text.
 */
#pragma once

// The one error type of the key package, with the texts users see.

#include <cstdint>
#include <string>

namespace wim_dax::shortcut::tolva_keys {

// The identifier the hotkey manager hands out for a registered hotkey.
struct HotkeyId {
    std::uint32_t value = 0;

    // "HotkeyId(3)", as messages show it.
    std::string debug() const;

    // The ordering lets ids serve as keys of std::map and std::set, and it sorts them by number.
    constexpr auto operator<=>(const HotkeyId&) const = default;
};

class HotkeyError {
public:
    enum class Kind : std::uint8_t {
        Io,
        AccessibilityNotGranted,
        EventTapCreation,
        RunLoopSource,
        HotkeyNotFound,
        AlreadyRegistered,
        EventLoopNotRunning,
        Timeout,
        RecordingFailed,
        Platform,
        EmptyHotkey,
        InvalidFormat,
        UnknownKey,
        UnknownModifier,
        MutexPoisoned,
    };

    static HotkeyError io(std::string text) { return {Kind::Io, std::move(text)}; }
    static HotkeyError accessibility_not_granted() { return {Kind::AccessibilityNotGranted, {}}; }
    static HotkeyError event_tap_creation(std::string text) {
        return {Kind::EventTapCreation, std::move(text)};
    }
    static HotkeyError run_loop_source() { return {Kind::RunLoopSource, {}}; }
    // The constructor takes only a kind and a payload, so the id is filled in afterwards.
    static HotkeyError hotkey_not_found(HotkeyId id) {
        HotkeyError error{Kind::HotkeyNotFound, {}};
        error.id_ = id;
        return error;
    }
    static HotkeyError already_registered(std::string text) {
        return {Kind::AlreadyRegistered, std::move(text)};
    }
    static HotkeyError event_loop_not_running() { return {Kind::EventLoopNotRunning, {}}; }
    static HotkeyError timeout() { return {Kind::Timeout, {}}; }
    static HotkeyError recording_failed() { return {Kind::RecordingFailed, {}}; }
    static HotkeyError platform(std::string text) { return {Kind::Platform, std::move(text)}; }
    static HotkeyError empty_hotkey() { return {Kind::EmptyHotkey, {}}; }
    static HotkeyError invalid_format(std::string text) {
        return {Kind::InvalidFormat, std::move(text)};
    }
    static HotkeyError unknown_key(std::string text) { return {Kind::UnknownKey, std::move(text)}; }
    static HotkeyError unknown_modifier(std::string text) {
        return {Kind::UnknownModifier, std::move(text)};
    }
    static HotkeyError mutex_poisoned() { return {Kind::MutexPoisoned, {}}; }

    Kind kind() const { return kind_; }
    // The text a variant carries (empty for variants without one).
    const std::string& payload() const { return payload_; }
    HotkeyId id() const { return id_; }

    // The text form shown to users.
    std::string text() const;

    // Compares kind, payload and id together: two UnknownKey errors naming different keys are
    // unequal.
    bool operator==(const HotkeyError&) const = default;

private:
    // Private, so that new errors come from the factories and a kind is not paired with the wrong
    // data.
    HotkeyError(Kind kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    std::string payload_;
    // Set for HotkeyNotFound only. Elsewhere it stays 0, which is also the first id the manager
    // gives out, so check kind() before reading it.
    HotkeyId id_;
};

}  // namespace wim_dax::shortcut::tolva_keys
