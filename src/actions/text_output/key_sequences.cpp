#include "actions/text_output/key_sequences.h"

#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace wim_dax::actions::text_output {
namespace {

using input_synthesis::InputSynthesis;
using input_synthesis::Key;
using input_synthesis::NamedKey;

struct HeldKey {
    Key key;
    std::string_view press_error;
    std::string_view release_error;
};

enum class Action { Press, Release, Click };

struct Step {
    Key key;
    Action action;
    std::string_view error;
};

// Held keys pressed in order, the main steps, the pause, then the held keys released in
// reverse order.
struct Chord {
    std::vector<HeldKey> held;
    std::vector<Step> main;
    std::chrono::milliseconds pause{0};
};

std::expected<void, std::string> perform(InputSynthesis& input, const Key& key, Action action) {
    switch (action) {
        case Action::Press:
            return input.press(key);
        case Action::Release:
            return input.release(key);
        case Action::Click:
            return input.click(key);
    }
    return {};
}

std::string describe(std::string_view text, const std::string& error) {
    return fmt::format(fmt::runtime(text), error);
}

// Releases the first `count` held keys, the last pressed first; the first error, if any.
std::optional<std::string> release_held(InputSynthesis& input, const Chord& chord,
                                        std::size_t count) {
    std::optional<std::string> first_error;
    for (std::size_t i = count; i-- > 0;) {
        const HeldKey& held = chord.held[i];
        if (auto released = input.release(held.key); !released && !first_error)
            first_error = describe(held.release_error, released.error());
    }
    return first_error;
}

std::expected<void, std::string> send_chord(InputSynthesis& input, const Chord& chord,
                                            const Sleep& sleep) {
    for (std::size_t i = 0; i < chord.held.size(); ++i) {
        if (auto pressed = input.press(chord.held[i].key); !pressed) {
            release_held(input, chord, i);
            return std::unexpected(describe(chord.held[i].press_error, pressed.error()));
        }
    }
    for (const Step& step : chord.main) {
        if (auto done = perform(input, step.key, step.action); !done) {
            release_held(input, chord, chord.held.size());
            return std::unexpected(describe(step.error, done.error()));
        }
    }
    if (chord.pause.count() > 0)
        sleep(chord.pause);
    if (auto error = release_held(input, chord, chord.held.size()))
        return std::unexpected(*error);
    return {};
}

constexpr std::string_view kPressModifier = "Failed to press modifier key: {}";
constexpr std::string_view kReleaseModifier = "Failed to release modifier key: {}";
constexpr std::string_view kPressShift = "Failed to press Shift key: {}";
constexpr std::string_view kReleaseShift = "Failed to release Shift key: {}";

const HeldKey kCommand{NamedKey::Command, kPressModifier, kReleaseModifier};
const HeldKey kControl{NamedKey::Control, kPressModifier, kReleaseModifier};
const HeldKey kShift{NamedKey::Shift, kPressShift, kReleaseShift};
const Step kClickV{input_synthesis::kVKey, Action::Click, "Failed to click V key: {}"};
const Step kClickC{input_synthesis::kCKey, Action::Click, "Failed to click C key: {}"};

const std::vector<Step> kReturnSteps = {
    {NamedKey::Return, Action::Press, "Failed to press Return key: {}"},
    {NamedKey::Return, Action::Release, "Failed to release Return key: {}"},
};

}  // namespace

std::expected<void, std::string> send_paste_keys(InputSynthesis& input,
                                                 settings::PasteMethod method, const Sleep& sleep) {
    using settings::PasteMethod;
    switch (method) {
        case PasteMethod::CtrlV:
            return send_chord(input, {{kCommand}, {kClickV}, kPasteKeyPause}, sleep);
        case PasteMethod::CtrlShiftV:
            return send_chord(input, {{kCommand, kShift}, {kClickV}, kPasteKeyPause}, sleep);
        case PasteMethod::ShiftInsert:
            return send_chord(
                input,
                {{kShift},
                 {{NamedKey::Insert, Action::Click, "Failed to click Insert key: {}"}},
                 kPasteKeyPause},
                sleep);
        default:
            return {};
    }
}

std::expected<void, std::string> send_copy_keys(InputSynthesis& input, bool shifted,
                                                const Sleep& sleep) {
    if (shifted)
        return send_chord(input, {{kControl, kShift}, {kClickC}, kPasteKeyPause}, sleep);
    return send_chord(input, {{kControl}, {kClickC}, kPasteKeyPause}, sleep);
}

std::expected<void, std::string> send_submit_key(InputSynthesis& input,
                                                 settings::AutoSubmitKey key) {
    using settings::AutoSubmitKey;
    const Sleep no_sleep = [](std::chrono::milliseconds) {};
    switch (key) {
        case AutoSubmitKey::Enter:
            return send_chord(input, {{}, kReturnSteps}, no_sleep);
        case AutoSubmitKey::CtrlEnter:
            return send_chord(input,
                              {{{NamedKey::Control, "Failed to press Control key: {}",
                                 "Failed to release Control key: {}"}},
                               kReturnSteps},
                              no_sleep);
        case AutoSubmitKey::CmdEnter:
            // Command is Control on this desktop; the texts keep the key's own name.
            return send_chord(input,
                              {{{NamedKey::Command, "Failed to press Meta/Cmd key: {}",
                                 "Failed to release Meta/Cmd key: {}"}},
                               kReturnSteps},
                              no_sleep);
    }
    return {};
}

}  // namespace wim_dax::actions::text_output
