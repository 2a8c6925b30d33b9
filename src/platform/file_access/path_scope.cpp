#include "platform/file_access/path_scope.h"

#include <algorithm>

namespace wim_dax::file_access {
namespace {

namespace fs = std::filesystem;

// The path with links and ".." resolved as far as it exists, the rest normalised.
std::expected<std::string, std::string> canonical_text(const fs::path& path) {
    std::error_code error;
    const auto resolved = fs::weakly_canonical(path, error);
    if (error) {
        return std::unexpected("The path " + path.string() +
                               " cannot be resolved: " + error.message() + ".");
    }
    return resolved.string();
}

}  // namespace

bool path_glob_matches(std::string_view pattern, std::string_view path) {
    if (pattern.empty()) {
        return path.empty();
    }
    if (pattern.starts_with("**/")) {
        const auto rest = pattern.substr(3);
        if (path_glob_matches(rest, path)) {
            return true;
        }
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (path[i] == '/' && path_glob_matches(rest, path.substr(i + 1))) {
                return true;
            }
        }
        return false;
    }
    if (pattern == "**") {
        return true;
    }
    if (pattern.front() == '*') {
        for (std::size_t i = 0;; ++i) {
            if (path_glob_matches(pattern.substr(1), path.substr(i))) {
                return true;
            }
            if (i == path.size() || path[i] == '/') {
                return false;
            }
        }
    }
    if (path.empty()) {
        return false;
    }
    if (pattern.front() == '?') {
        return path.front() != '/' && path_glob_matches(pattern.substr(1), path.substr(1));
    }
    return pattern.front() == path.front() && path_glob_matches(pattern.substr(1), path.substr(1));
}

bool PathScope::Pattern::matches(std::string_view path) const {
    if (!path.starts_with(base)) {
        return false;
    }
    return path_glob_matches(rest, path.substr(base.size()));
}

std::expected<PathScope::Pattern, std::string> PathScope::compile(
    const std::string& text,
    const std::map<std::string, std::filesystem::path, std::less<>>& folders) {
    if (text.starts_with("/")) {
        return Pattern{"", text};
    }
    const auto slash = text.find('/');
    const auto name = std::string_view(text).substr(0, slash);
    const auto folder = folders.find(name);
    if (folder == folders.end()) {
        return std::unexpected("The scope pattern " + text +
                               " names no known folder and is not an absolute path.");
    }
    auto base = canonical_text(folder->second);
    if (!base) {
        return std::unexpected(base.error());
    }
    return Pattern{*base, slash == std::string::npos ? std::string() : text.substr(slash)};
}

std::expected<PathScope, std::string> PathScope::create(
    const std::vector<std::string>& allow, const std::vector<std::string>& deny,
    const std::map<std::string, std::filesystem::path, std::less<>>& folders) {
    PathScope scope;
    for (const auto* list : {&allow, &deny}) {
        for (const auto& text : *list) {
            auto pattern = compile(text, folders);
            if (!pattern) {
                return std::unexpected(pattern.error());
            }
            (list == &allow ? scope.allow_ : scope.deny_).push_back(std::move(*pattern));
        }
    }
    return scope;
}

std::expected<std::filesystem::path, std::string> PathScope::admit(
    const std::filesystem::path& path) const {
    if (!path.is_absolute()) {
        return std::unexpected("The path " + path.string() +
                               " is not absolute, so it is outside the folders pages may read.");
    }
    const auto resolved = canonical_text(path);
    if (!resolved) {
        return std::unexpected(resolved.error());
    }
    const auto holds = [&](const Pattern& pattern) { return pattern.matches(*resolved); };
    if (std::ranges::any_of(deny_, holds) || !std::ranges::any_of(allow_, holds)) {
        return std::unexpected("The path " + path.string() +
                               " is outside the folders pages may read.");
    }
    return fs::path(*resolved);
}

}  // namespace wim_dax::file_access
