#include "shortcut/tolva_keys/modifiers.h"

#include <string_view>

namespace wim_dax::shortcut::tolva_keys {
namespace {

struct Pair {
    std::uint32_t left;
    std::uint32_t right;
    std::string_view name;
};

constexpr Pair kMatchOrder[] = {
    {Modifiers::CMD_LEFT, Modifiers::CMD_RIGHT, "Cmd"},
    {Modifiers::SHIFT_LEFT, Modifiers::SHIFT_RIGHT, "Shift"},
    {Modifiers::CTRL_LEFT, Modifiers::CTRL_RIGHT, "Ctrl"},
    {Modifiers::OPT_LEFT, Modifiers::OPT_RIGHT, "Opt"},
};

constexpr Pair kDisplayOrder[] = {kMatchOrder[2], kMatchOrder[3], kMatchOrder[1], kMatchOrder[0]};

bool pair_matches(const Pair& pair, Modifiers pattern, Modifiers held) {
    const bool want_left = pattern.intersects(pair.left);
    const bool want_right = pattern.intersects(pair.right);
    const bool left = held.intersects(pair.left);
    const bool right = held.intersects(pair.right);
    if (want_left && want_right) {
        return left || right;
    }
    if (want_left) {
        return left;
    }
    if (want_right) {
        return right;
    }
    return !left && !right;
}

}  // namespace

bool Modifiers::matches(Modifiers held) const {
    for (const Pair& pair : kMatchOrder) {
        if (!pair_matches(pair, *this, held)) {
            return false;
        }
    }
    return intersects(FN) == held.intersects(FN);
}

std::string Modifiers::display() const {
    std::string text;
    const auto add = [&](std::string_view part) {
        if (!text.empty()) {
            text += '+';
        }
        text += part;
    };
    for (const Pair& pair : kDisplayOrder) {
        const bool left = intersects(pair.left);
        const bool right = intersects(pair.right);
        if (left && right) {
            add(pair.name);
        } else if (left) {
            add(std::string(pair.name) + "Left");
        } else if (right) {
            add(std::string(pair.name) + "Right");
        }
    }
    if (intersects(FN)) {
        add("Fn");
    }
    return text;
}

}  // namespace wim_dax::shortcut::tolva_keys
