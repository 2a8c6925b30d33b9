#pragma once

// Files named by a caller of the local interface, judged on the descriptors that reach them: an
// input is a regular file of the route's kind, an output a new file of its type (or one of that
// type to replace), both named by absolute paths outside the kernel's folders, neither reached
// through a link in its last part.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_access/file_source.h"
#include "platform/posix/unique_fd.h"

namespace wim_dax::file_access {

struct InputFileKind {
    std::string_view noun;                         // "audio file", in the refusals
    std::span<const std::string_view> extensions;  // lower case, without the dot
    std::uint64_t max_bytes = 0;
};

struct OutputFileKind {
    std::string_view noun;       // "WAV file"
    std::string_view extension;  // lower case, without the dot
    // Whether the first bytes of an existing file show this type; only such a file is replaced.
    bool (*holds_type)(std::string_view head) = nullptr;
};

// No file name holds a NUL: a path with one would be judged and opened cut short at it, while
// its extension is read from the whole text.
inline constexpr std::string_view kPathWithNul =
    "The path contains a NUL character, which no file name can hold.";
std::expected<void, std::string> check_no_nul(std::string_view path);

// The file, opened, when the path names one the caller may hand in; otherwise a sentence saying
// why not. The routes read it through the source, never by opening the path again.
std::expected<FileSource, std::string> check_input_file(std::string_view path,
                                                        const InputFileKind& kind);

// The path when a file of the kind may be written there: its folder exists (none is made) and
// what stands at the path is nothing yet or a regular file of the same type.
std::expected<std::filesystem::path, std::string> check_output_file(std::string_view path,
                                                                    const OutputFileKind& kind);

// The output opened for writing, judged as check_output_file judges it but on the descriptor
// that is written: a new file made exclusively, or the very file of the type that stood there,
// emptied. Whatever came to stand at the path since the check is judged, never written blindly.
std::expected<posix::UniqueFd, std::string> open_checked_output(std::string_view path,
                                                                const OutputFileKind& kind);

// Puts `finished`, a file beside the output, at the caller's output path once what stands there
// is judged on its descriptor: nothing (a file appearing meanwhile is not replaced) or the very
// file of the kind that was judged. The refusals are check_output_file's; `finished` is left
// where it is when refused.
std::expected<void, std::string> move_checked_output(const std::filesystem::path& finished,
                                                     std::string_view path,
                                                     const OutputFileKind& kind);

// The leading bytes of the audio types written for callers.
bool holds_wav(std::string_view head);
bool holds_mp3(std::string_view head);
bool holds_mp4(std::string_view head);

// The WAV file the audio jobs write for a caller.
inline constexpr OutputFileKind kWavOutputFile{
    .noun = "WAV file", .extension = "wav", .holds_type = holds_wav};

}  // namespace wim_dax::file_access
