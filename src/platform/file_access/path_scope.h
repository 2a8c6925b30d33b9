#pragma once

// The folders pages may read: patterns such as "$APPDATA/**/*" over named folders. A path is
// judged by what it really names: it must be absolute, and its canonical form (links and ".."
// resolved) must match an allowed pattern and no denied one.

#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::file_access {

// "*" and "?" stay inside one path segment, "**" spans any number of them, and "**/" may
// match no segment at all.
bool path_glob_matches(std::string_view pattern, std::string_view path);

class PathScope {
public:
    // `folders` names the variables ("$APPDATA" → the data folder); a pattern starts with one
    // or is an absolute path. Fails naming a pattern that is neither.
    static std::expected<PathScope, std::string> create(
        const std::vector<std::string>& allow, const std::vector<std::string>& deny,
        const std::map<std::string, std::filesystem::path, std::less<>>& folders);

    // The canonical path when the scope holds it; otherwise a sentence naming the path.
    std::expected<std::filesystem::path, std::string> admit(
        const std::filesystem::path& path) const;

private:
    struct Pattern {
        std::string base;  // a canonical folder, matched literally; empty for a plain pattern
        std::string rest;  // matched as a glob after the base
        bool matches(std::string_view path) const;
    };
    static std::expected<Pattern, std::string> compile(
        const std::string& text,
        const std::map<std::string, std::filesystem::path, std::less<>>& folders);

    std::vector<Pattern> allow_;
    std::vector<Pattern> deny_;
};

}  // namespace wim_dax::file_access
