/*
 * Passive grabs in X match the modifier state exactly, so one shortcut is grabbed and released as
 * four, one for each state of Lock and NumLock. Both directions walk the same variants, and the
 * NumLock bit is looked up from the server on each call. A grab is all or nothing: one refused
 * variant releases the rest.
 */
#include "platform/x11/key_grabs.h"

#include <algorithm>

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <fmt/core.h>

#include "platform/x11/display.h"

namespace wim_dax::platform::x11 {
namespace {

template <typename Each>
void for_each_lock_variant(::Display* display, unsigned int modifiers, Each&& each) {
    const unsigned int numlock = numlock_mask(display);
    // With Control (4) and NumLock on Mod2 (16), the variants are 4, 6, 20 and 22.
    for (unsigned int locks :
         {0u, static_cast<unsigned int>(LockMask), numlock, LockMask | numlock}) {
        each(modifiers | locks);
    }
}

}  // namespace

unsigned int numlock_mask(::Display* display) {
    const KeyCode numlock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (map == nullptr) {
        return Mod2Mask;
    }
    unsigned int mask = 0;
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            // The map has one row of max_keypermod keycodes per modifier bit: with 4 per row, a
            // match at index 16 is row 4, giving 1 << 4, which is Mod2Mask. Unused slots hold 0,
            // so a keycode of 0 must not be compared.
            if (numlock != 0 && map->modifiermap[modifier * map->max_keypermod + k] == numlock) {
                mask = 1u << modifier;
            }
        }
    }
    XFreeModifiermap(map);
    return mask != 0 ? mask : Mod2Mask;
}

std::expected<void, keyboard::ShortcutRefusal> grab_key(::Display* display, unsigned int keycode,
                                                        unsigned int modifiers, GrabMode mode) {
    const Window root = DefaultRootWindow(display);
    const int keyboard_mode = mode == GrabMode::Sync ? GrabModeSync : GrabModeAsync;
    ErrorTrap trap(display);
    for_each_lock_variant(display, modifiers, [&](unsigned int variant) {
        XGrabKey(display, static_cast<int>(keycode), variant, root, False, GrabModeAsync,
                 keyboard_mode);
    });
    XSync(display, False);
    const auto& codes = trap.error_codes();
    if (codes.empty()) {
        return {};
    }
    // Some variants may have been granted before another was refused.
    ungrab_key(display, keycode, modifiers);
    if (std::find(codes.begin(), codes.end(), BadAccess) != codes.end()) {
        return std::unexpected(keyboard::ShortcutRefusal{
            "the key combination is already taken by another X client", true});
    }
    return std::unexpected(keyboard::ShortcutRefusal{
        fmt::format("the X server refused the key grab (error {})", codes[0])});
}

void ungrab_key(::Display* display, unsigned int keycode, unsigned int modifiers) {
    const Window root = DefaultRootWindow(display);
    for_each_lock_variant(display, modifiers, [&](unsigned int variant) {
        XUngrabKey(display, static_cast<int>(keycode), variant, root);
    });
}

}  // namespace wim_dax::platform::x11
