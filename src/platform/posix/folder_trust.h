#pragma once

// Whether a folder, and every folder it lies in, is one that only this program's user or the
// system administrator can change: what must hold before the program reads what the folder
// holds as its own, runs it, or writes the user's words into it.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::posix {

enum class TrustFault {
    OtherOwner,      // belongs to a user other than this one or root
    GroupWritable,   // its group may change it
    OthersWritable,  // every user may change it
    Uninspectable,   // the system would not describe it
    Relative,        // not an absolute path: what it names depends on the working folder
};

struct UntrustedPart {
    std::filesystem::path part;  // the folder or file at fault, as the system finds it
    TrustFault fault = TrustFault::OtherOwner;
    int error = 0;       // for Uninspectable
    bool above = false;  // a folder above the path, not the path itself
};

// The first part of `path`, as the system finds it (links followed), from the root down, that
// someone other than the user or root can change. A folder above the last part may be one that
// everybody writes to when it is sticky, as /tmp is: nobody else may rename or remove what is
// another's in it. A path that does not exist yet is judged by the nearest folder above it that
// does, as a folder above it: whoever may change that folder may make the missing part theirs.
// A relative path is refused whole. None when every part passes.
std::optional<UntrustedPart> first_untrusted_part(const std::filesystem::path& path);

// Refuses `folder` when a part of it fails the check above, with a sentence naming the folder,
// the part and what is wrong, and ending in `consequence` ("Wim Dax does not read models from
// it"). What does not exist yet is judged by the nearest folder above it that does.
std::expected<void, std::string> check_user_folder(const std::filesystem::path& folder,
                                                   std::string_view consequence);

}  // namespace wim_dax::posix
