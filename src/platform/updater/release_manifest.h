#pragma once

// The update endpoint's answer: {"version", "notes", "pub_date", "platforms": {"linux-x86_64":
// {"url", "signature"}}}.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/updater/updater.h"

namespace wim_dax::updater {

inline constexpr std::string_view kPlatformKey = "linux-x86_64";

// The release when its version is newer than `current`, none when it is not.
std::expected<std::optional<UpdateInfo>, std::string> parse_release_manifest(
    std::string_view text, std::string_view current);

// Whether the signed trusted comment names the release the manifest offers, as
// "version:<version>" and "file:<last part of the url>" among its fields: the manifest itself is
// not signed, so only this keeps an older signed release from being offered as new.
std::expected<void, std::string> check_signed_release(std::string_view trusted_comment,
                                                      const UpdateInfo& release);

}  // namespace wim_dax::updater
