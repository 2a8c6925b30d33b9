#pragma once

// The Reader's document commands of the pages: listing, opening and removing documents,
// transforming their text and viewing a PDF page.

#include <expected>
#include <string>

#include "platform/bridge/command_dispatcher.h"
#include "reader/reader_transforms.h"

namespace wim_dax::reader {

// `services` must outlive the dispatcher's use of the commands.
std::expected<void, std::string> register_reader_commands(platform::CommandDispatcher& dispatcher,
                                                          const ReaderTransformServices& services);

}  // namespace wim_dax::reader
