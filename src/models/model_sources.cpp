/*
 * Turns model ids, file names and repository names into download addresses, with an environment
 * variable taking precedence over the built-in host. The variables are read again at each call and
 * nothing is cached. An empty optional tells the caller that no address is known, while
 * whisper_model_url ends at the public base and so returns one in every case.
 */
#include "models/model_sources.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/text/trim.h"
#include "platform/text/utf8.h"

#ifndef WIM_DAX_STT_ARCHIVE_BASE_URL
#define WIM_DAX_STT_ARCHIVE_BASE_URL ""
#endif

namespace wim_dax::models {
namespace {

// Trailing slashes of the base go first: "host/m//" and "a.bin" give "host/m/a.bin".
std::string joined(std::string base, std::string_view rest) {
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base + "/" + std::string(rest);
}

// The id upper-cased with "-" and "." as "_", so that a shell can set the variable of
// "tiny.en" too.
std::string override_name(std::string_view id) {
    std::string name = "WIM_DAX_STT_MODEL_URL_";
    // "tiny.en" gives WIM_DAX_STT_MODEL_URL_TINY_EN. The cast to unsigned char is needed because
    // toupper is undefined for a negative char.
    for (const char c : id) {
        name += c == '-' || c == '.'
                    ? '_'
                    : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

}  // namespace

std::string_view default_archive_base_url() {
    return WIM_DAX_STT_ARCHIVE_BASE_URL;
}

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !text::is_valid_utf8(value)) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::string> whisper_mirror_url(std::string_view id, std::string_view filename) {
    if (const auto whole = env_text(override_name(id).c_str())) {
        const auto trimmed = text::trim(*whole);
        // A blank variable counts as unset, so the mirror base below still gets its turn.
        if (!trimmed.empty()) {
            return std::string(trimmed);
        }
    }
    if (const auto base = env_text("WIM_DAX_WHISPER_MODELS_BASE_URL")) {
        return joined(*base, filename);
    }
    return std::nullopt;
}

std::string whisper_model_url(std::string_view id, std::string_view filename) {
    return whisper_mirror_url(id, filename)
        .value_or(joined(std::string(kDefaultWhisperBaseUrl), filename));
}

std::optional<std::string> stt_model_archive_url(std::string_view relative_path) {
    auto base = env_text("WIM_DAX_STT_MODELS_BASE_URL");
    if (!base) {
        // The build constant matters only when the variable is unset.
        if (default_archive_base_url().empty()) {
            return std::nullopt;
        }
        base = std::string(default_archive_base_url());
    }
    return joined(*base, relative_path);
}

std::string snapshot_url(std::string_view repo_id) {
    return std::string(kSnapshotScheme) + std::string(repo_id);
}

std::optional<std::string> snapshot_repo_id(std::string_view url) {
    if (!url.starts_with(kSnapshotScheme)) {
        return std::nullopt;
    }
    const auto rest = text::trim(url.substr(kSnapshotScheme.size()));
    if (rest.empty() || rest.find('/') == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(rest);
}

}  // namespace wim_dax::models
