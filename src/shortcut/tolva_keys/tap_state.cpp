#include "shortcut/tolva_keys/tap_state.h"

#include <set>

namespace wim_dax::shortcut::tolva_keys {
namespace {

namespace kb = platform::keyboard;
using Kind = kb::KeyInput::Kind;

struct Group {
    std::uint32_t left;
    std::uint32_t right;
    std::uint32_t core_mask;
};

constexpr Group kGroups[] = {
    {Modifiers::CTRL_LEFT, Modifiers::CTRL_RIGHT, kb::kControlMask},
    {Modifiers::SHIFT_LEFT, Modifiers::SHIFT_RIGHT, kb::kShiftMask},
    {Modifiers::OPT_LEFT, Modifiers::OPT_RIGHT, kb::kMod1Mask},
    {Modifiers::CMD_LEFT, Modifiers::CMD_RIGHT, kb::kMod4Mask},
};

std::uint32_t core_mask_of(Modifiers modifiers, const Group* except = nullptr) {
    std::uint32_t mask = 0;
    for (const Group& group : kGroups) {
        if (&group != except && modifiers.intersects(group.left | group.right)) {
            mask |= group.core_mask;
        }
    }
    return mask;
}

}  // namespace

void TapState::resynchronise(std::uint32_t core_modifiers) {
    for (const Group& group : kGroups) {
        if ((core_modifiers & group.core_mask) == 0) {
            tracked_ = tracked_.without(group.left | group.right);
        } else if (!tracked_.intersects(group.left | group.right)) {
            tracked_ = tracked_.with(group.left);
        }
    }
}

bool TapState::blocked(std::optional<Key> key) const {
    return blocking_ && blocking_->matches(tracked_, key);
}

TapOutcome TapState::handle(const kb::KeyInput& input) {
    const bool down = input.kind == Kind::KeyDown || input.kind == Kind::ButtonDown;
    switch (input.kind) {
        case Kind::KeyDown:
        case Kind::KeyUp: {
            if (const std::uint32_t flag = modifier_from_x11_keycode(input.code)) {
                tracked_ = down ? tracked_.with(flag) : tracked_.without(flag);
                return {KeyboardEvent{Modifiers(flag), tracked_, std::nullopt, down}};
            }
            if (input.code == kX11CapsLockKeycode) {
                return {};  // reported as a lock change
            }
            const auto key = Key::from_x11_keycode(input.code);
            if (!key) {
                return {};
            }
            resynchronise(input.core_modifiers);
            return {KeyboardEvent{std::nullopt, tracked_, key, down}};
        }
        case Kind::ButtonDown:
        case Kind::ButtonUp: {
            resynchronise(input.core_modifiers);
            const auto key = Key::from_x11_button(input.code);
            if (!key) {
                return {};
            }
            const bool needs_modifier = *key == Key::MouseLeft || *key == Key::MouseRight;
            if (needs_modifier && tracked_.empty()) {
                return {};
            }
            return {KeyboardEvent{std::nullopt, tracked_, key, down}};
        }
        case Kind::CapsLockChanged:
            return {KeyboardEvent{std::nullopt, tracked_, Key(Key::CapsLock), input.caps_lock_on}};
        case Kind::GrabbedKeyDown: {
            if (modifier_from_x11_keycode(input.code) != 0) {
                return {std::nullopt, blocked(std::nullopt), true};
            }
            return {std::nullopt, blocked(Key::from_x11_keycode(input.code)), false};
        }
    }
    return {};
}

std::vector<kb::KeyGrab> grabs_for(const std::vector<Hotkey>& hotkeys) {
    std::set<kb::KeyGrab> grabs;
    for (const Hotkey& hotkey : hotkeys) {
        if (hotkey.modifiers.intersects(Modifiers::FN)) {
            continue;
        }
        if (hotkey.key) {
            if (const auto keycode = hotkey.key->x11_keycode()) {
                grabs.insert({*keycode, core_mask_of(hotkey.modifiers)});
            }
            continue;
        }
        for (const Group& group : kGroups) {
            const std::uint32_t others = core_mask_of(hotkey.modifiers, &group);
            for (std::uint32_t side : {group.left, group.right}) {
                if (hotkey.modifiers.intersects(side)) {
                    grabs.insert({x11_keycode_of_modifier(side), others});
                }
            }
        }
    }
    return {grabs.begin(), grabs.end()};
}

}  // namespace wim_dax::shortcut::tolva_keys
