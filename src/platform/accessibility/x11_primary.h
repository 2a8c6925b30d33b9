#pragma once

// The PRIMARY selection of X11: which process owns it (X-Resource extension) and its text.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

struct _XDisplay;

namespace wim_dax::accessibility {

// The pid of the client owning PRIMARY; none without an owner or when the server cannot tell.
std::optional<pid_t> primary_owner_pid(_XDisplay* display);

// PRIMARY as UTF-8 text; none when nobody owns it or the owner answers no text in time.
std::optional<std::string> read_primary_text(_XDisplay* display, std::chrono::milliseconds timeout);

}  // namespace wim_dax::accessibility
