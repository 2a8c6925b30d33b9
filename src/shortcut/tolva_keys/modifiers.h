#pragma once

// The modifier keys of a shortcut or of the keys held, each side with a bit of its own.

#include <cstdint>
#include <string>

namespace wim_dax::shortcut::tolva_keys {

struct Modifiers {
    std::uint32_t bits = 0;

    static constexpr std::uint32_t CMD_LEFT = 0x001;
    static constexpr std::uint32_t SHIFT_LEFT = 0x002;
    static constexpr std::uint32_t CTRL_LEFT = 0x004;
    static constexpr std::uint32_t OPT_LEFT = 0x008;
    static constexpr std::uint32_t FN = 0x010;
    static constexpr std::uint32_t CMD_RIGHT = 0x020;
    static constexpr std::uint32_t SHIFT_RIGHT = 0x040;
    static constexpr std::uint32_t CTRL_RIGHT = 0x080;
    static constexpr std::uint32_t OPT_RIGHT = 0x100;
    // Either side of a pair.
    static constexpr std::uint32_t CMD = CMD_LEFT | CMD_RIGHT;
    static constexpr std::uint32_t SHIFT = SHIFT_LEFT | SHIFT_RIGHT;
    static constexpr std::uint32_t CTRL = CTRL_LEFT | CTRL_RIGHT;
    static constexpr std::uint32_t OPT = OPT_LEFT | OPT_RIGHT;

    constexpr Modifiers() = default;
    constexpr explicit Modifiers(std::uint32_t value) : bits(value) {}

    constexpr bool empty() const { return bits == 0; }
    constexpr bool contains(std::uint32_t flags) const { return (bits & flags) == flags; }
    constexpr bool intersects(std::uint32_t flags) const { return (bits & flags) != 0; }
    constexpr Modifiers with(std::uint32_t flags) const { return Modifiers(bits | flags); }
    constexpr Modifiers without(std::uint32_t flags) const { return Modifiers(bits & ~flags); }

    // True when the held modifiers satisfy this pattern: for each pair, no bit means neither
    // key held, both bits means either key held, one bit means that key held; FN must agree.
    bool matches(Modifiers held) const;

    // "Ctrl", "CtrlLeft", ... in the order control, option, shift, command, function, joined
    // with "+"; empty for no modifiers.
    std::string display() const;

    constexpr bool operator==(const Modifiers&) const = default;
};

}  // namespace wim_dax::shortcut::tolva_keys
