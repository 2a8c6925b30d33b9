#pragma once

// Which files of a watch folder are its recordings: one answer for the listing, the catch-up
// pass, the watcher and the transcribe command, so that none of them reads what another leaves.

#include <filesystem>
#include <optional>
#include <string>

namespace wim_dax::file_transcription {

// Why `path` is passed over as a recording of `folder` (both as written, not resolved): it lies
// outside the folder, or a hidden name or a link stands on its way down from the folder, the
// file itself included. A link would let the folder's transcripts tell what lies elsewhere.
// None for a recording, and for a path that is gone: what reads it finds that.
std::optional<std::string> passed_over_reason(const std::filesystem::path& folder,
                                              const std::filesystem::path& path);

}  // namespace wim_dax::file_transcription
