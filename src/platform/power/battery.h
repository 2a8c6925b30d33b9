#pragma once

// Whether the machine runs on a battery of its own, from the power supplies the kernel lists
// (<root>/<supply>/type and .../scope). A mouse's or a keyboard's battery has the scope
// "Device" and does not count.

#include <filesystem>

namespace wim_dax::platform::power {

// `WIM_DAX_POWER_SUPPLY_DIR` when set, else /sys/class/power_supply.
std::filesystem::path power_supply_root();

// Some supply has the type "Battery" and no scope or the scope "System". A missing or
// unreadable folder counts as none.
bool has_system_battery(const std::filesystem::path& root = power_supply_root());

}  // namespace wim_dax::platform::power
