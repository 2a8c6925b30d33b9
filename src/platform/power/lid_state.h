#pragma once

// Whether the laptop's lid is closed, from the ACPI button state files
// (<root>/<LID>/state reading "state:      closed"). A machine without a lid, or whose state
// cannot be read, counts as open.

#include <filesystem>

namespace wim_dax::platform::power {

inline const std::filesystem::path kAcpiLidRoot = "/proc/acpi/button/lid";

bool lid_closed(const std::filesystem::path& acpi_lid_root = kAcpiLidRoot);

}  // namespace wim_dax::platform::power
