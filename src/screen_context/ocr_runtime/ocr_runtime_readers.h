#pragma once

// The two thread bodies that read the OCR runtime's output pipes: standard error into the log,
// standard output line by line into the channel the request waits on. Each owns its pipe and
// closes it when it ends.

#include <string>

#include "platform/posix/unique_fd.h"
#include "platform/threads/channel.h"

namespace wim_dax::screen_context::ocr_runtime {

// Each line, trimmed, at warn level as "ocr-runtime[{label}]: {line}", until the end of the
// output or the first read error or line that is not UTF-8.
void log_ocr_runtime_stderr(posix::UniqueFd pipe, std::string label);

// Each line without its line feed (and a carriage return before it), empty ones included,
// until the end of the output, the receiver's end, or a read error or line that is not UTF-8
// (logged at debug level). Dropping the sender then closes the channel.
void read_ocr_runtime_stdout(posix::UniqueFd pipe, threads::Sender<std::string> lines,
                             std::string label);

}  // namespace wim_dax::screen_context::ocr_runtime
