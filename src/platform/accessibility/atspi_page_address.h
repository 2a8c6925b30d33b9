#pragma once

// The address of the page in a browser window on the AT-SPI bus (page_address.h).

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace wim_dax::accessibility {

// Under the AT-SPI lock. The windows of `pid`, active ones first; without a pid, the active
// windows of every application but this process and the one that started it. The first window
// that shows an address gives it; none when none does before `deadline`.
std::optional<std::string> atspi_page_address(std::optional<pid_t> pid,
                                              std::chrono::steady_clock::time_point deadline);

}  // namespace wim_dax::accessibility
