#pragma once

// Where meetings live: one folder per meeting, named by its identifier, under the meetings root
// of the platform's data folder (portable mode does not move it).

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace wim_dax::meeting_capture {

// `<platform data folder>/meetings`, created when missing.
std::expected<std::filesystem::path, std::string> meetings_root_dir();

// A UUID in its canonical lower-case hyphenated form, and nothing else.
bool is_meeting_id(std::string_view id);

// The folder of meeting `id`: "Invalid meeting identifier." for any other text than a canonical
// identifier, the file system's text when nothing is there, "Meeting directories cannot be
// symbolic links." for a link. Whether it is a folder is not tested.
std::expected<std::filesystem::path, std::string> resolve_meeting_dir(std::string_view id);

}  // namespace wim_dax::meeting_capture
