#pragma once

// Files dropped on a window from a file manager: the local paths of the drop's URI list, and the
// events that tell the window's page about the drag.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wim_dax::shell {

// The page events of a file drag over one window.
inline constexpr std::string_view kDragEnterEvent = "drag-enter";
inline constexpr std::string_view kDragOverEvent = "drag-over";
inline constexpr std::string_view kDragLeaveEvent = "drag-leave";
inline constexpr std::string_view kDragDropEvent = "drag-drop";

// The percent-decoded paths of the `file:` URIs of a `text/uri-list`, in order. Comments,
// other schemes, hosts other than this computer and undecodable entries are left out.
std::vector<std::string> local_paths_of_uri_list(std::string_view uri_list);

// {"paths": [...], "position": {"x": X, "y": Y}}
nlohmann::json drag_payload(const std::vector<std::string>& paths, double x, double y);

}  // namespace wim_dax::shell
