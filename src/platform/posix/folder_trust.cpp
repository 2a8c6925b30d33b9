/*
 * Finds the first part of a path that someone else could change, and words it as a refusal. The
 * path is resolved to its existing, link-free form, then each prefix is inspected from the root
 * down and the first fault ends the walk. Whether a part lies above the path asked about decides
 * both how sticky folders are judged and which sentence is built.
 */
#include "platform/posix/folder_trust.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "platform/posix/file_trust.h"
#include "platform/posix/system_error.h"

namespace wim_dax::posix {
namespace {

namespace fs = std::filesystem;

// Whether `gid` is the user's private group, as Debian and Ubuntu make one for each user: named
// as the user, with no other member. Under the umask 002 such systems give, a user's folders are
// writable by that group, which is the user alone.
bool users_own_group(gid_t gid) {
    // sysconf may answer -1 for no fixed limit, in which case 64 KiB is used.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) * 4 : 65536);
    passwd user{};
    passwd* found_user = nullptr;
    // getpwuid_r returns 0 with a null result when the user has no entry, so both are checked.
    // Only the user's primary group can qualify.
    if (::getpwuid_r(::geteuid(), &user, buffer.data(), buffer.size(), &found_user) != 0 ||
        found_user == nullptr || user.pw_gid != gid)
        return false;
    const std::string name = user.pw_name;
    std::vector<char> group_buffer(buffer.size());
    group group_entry{};
    group* found_group = nullptr;
    if (::getgrgid_r(gid, &group_entry, group_buffer.data(), group_buffer.size(), &found_group) !=
            0 ||
        found_group == nullptr || name != group_entry.gr_name)
        return false;
    // An empty member list passes, as does one naming just the user.
    for (char** member = group_entry.gr_mem; *member != nullptr; ++member) {
        if (name != *member)
            return false;
    }
    return true;
}

std::optional<TrustFault> fault_of(const struct stat& status, bool above) {
    if (!owned_by_user_or_root(status)) {
        return TrustFault::OtherOwner;
    }
    const bool sticky_folder = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0;
    // A sticky folder is excused only as a parent. With /tmp owned by root at mode 1777, /tmp/x
    // gets past it, but asking about /tmp itself gives OthersWritable. The owner was checked
    // first, since a folder's owner can remove entries despite the sticky bit.
    if (above && sticky_folder) {
        return std::nullopt;
    }
    if ((status.st_mode & S_IWOTH) != 0) {
        return TrustFault::OthersWritable;
    }
    // The others' bit was ruled out above, so only the group's bit can be set here: mode 0775
    // passes when the group is the user's own.
    if (writable_by_group_or_others(status) && !users_own_group(status.st_gid)) {
        return TrustFault::GroupWritable;
    }
    return std::nullopt;
}

// Each text is a predicate that must read on after a folder name or "which".
std::string fault_text(const UntrustedPart& part) {
    switch (part.fault) {
        case TrustFault::OtherOwner:
            return "belongs to another user";
        case TrustFault::GroupWritable:
            return "is writable by its group";
        case TrustFault::OthersWritable:
            return "is writable by other users";
        case TrustFault::Uninspectable:
            return fmt::format("cannot be inspected ({})", os_error_text(part.error));
        case TrustFault::Relative:
            return "is not an absolute path";
    }
    return "cannot be trusted";
}

// The path as the system finds it, or the nearest folder above it that exists; `missing` tells
// which. Fails with the error of a path that cannot be resolved for another reason.
std::expected<fs::path, int> existing_part(const fs::path& path, bool& missing) {
    missing = false;
    // Climbs one level for each missing part: if /home/u exists but /home/u/a does not,
    // /home/u/a/b ends at /home/u with `missing` set. Errors other than ENOENT and ENOTDIR stop
    // the climb, as does the root, whose parent is itself.
    for (fs::path place = path.lexically_normal();; place = place.parent_path()) {
        std::error_code error;
        fs::path canonical = fs::canonical(place, error);
        if (!error) {
            return canonical;
        }
        const int code = error.value();
        if ((code != ENOENT && code != ENOTDIR) || place == place.root_path()) {
            return std::unexpected(code);
        }
        missing = true;
    }
}

}  // namespace

std::optional<UntrustedPart> first_untrusted_part(const fs::path& path) {
    if (!path.is_absolute()) {
        return UntrustedPart{.part = path, .fault = TrustFault::Relative};
    }
    bool missing = false;
    const auto existing = existing_part(path, missing);
    if (!existing) {
        return UntrustedPart{
            .part = path, .fault = TrustFault::Uninspectable, .error = existing.error()};
    }
    fs::path part;
    for (const auto& component : *existing) {
        part /= component;
        struct stat status {};
        // When the path itself is missing, even the last existing folder counts as above it;
        // otherwise only the final prefix is the path itself.
        const bool above = missing || part != *existing;
        if (::stat(part.c_str(), &status) != 0) {
            return UntrustedPart{
                .part = part, .fault = TrustFault::Uninspectable, .error = errno, .above = above};
        }
        if (const auto fault = fault_of(status, above)) {
            return UntrustedPart{.part = part, .fault = *fault, .above = above};
        }
    }
    return std::nullopt;
}

std::expected<void, std::string> check_user_folder(const fs::path& folder,
                                                   std::string_view consequence) {
    const auto untrusted = first_untrusted_part(folder);
    if (!untrusted) {
        return {};
    }
    if (!untrusted->above) {
        return std::unexpected(fmt::format("The folder {} {}, so {}.", folder.string(),
                                           fault_text(*untrusted), consequence));
    }
    // For example, "The folder /srv/a lies in /srv, which is writable by its group, so ...".
    return std::unexpected(fmt::format("The folder {} lies in {}, which {}, so {}.",
                                       folder.string(), untrusted->part.string(),
                                       fault_text(*untrusted), consequence));
}

}  // namespace wim_dax::posix
