#pragma once

// Checks the user's external paste script before it is stored or run.

#include <expected>
#include <string>
#include <string_view>

namespace wim_dax::actions::text_output {

// The canonical absolute path of an executable regular file, or the sentence saying why the
// path cannot serve. A script that another local user could replace is refused too: it would
// receive every dictation. Only a script beginning with "#!" and lying outside the folders the
// system installs into serves, so no shipped program (a shell, an editor, a debugger, a
// launcher) can be named to run the dictated text as commands, however many such there are.
std::expected<std::string, std::string> validate_external_script_path(std::string_view path);

}  // namespace wim_dax::actions::text_output
