#pragma once

// Every command as a constant named after it (declarations::change_binding), which its handler
// is registered by, so that a command's name is typed once, in commands.def.

#include "command_frame/declarations/command_declaration.h"

namespace wim_dax::command_frame::declarations {

#define WIM_DAX_COMMAND(name, mode, signature, arguments, result, docs)             \
    inline constexpr CommandRow name{#name, CommandMode::mode,   arguments, result, \
                                     docs,  Signature::signature};
#include "command_frame/declarations/commands.def"
#undef WIM_DAX_COMMAND

}  // namespace wim_dax::command_frame::declarations
