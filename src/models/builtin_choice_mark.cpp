#include "models/builtin_choice_mark.h"

#include <fstream>
#include <sstream>

#include <fmt/core.h>

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;

// Tells the listing form from the empty one, whose list would read as "no models".
constexpr std::string_view kHeader = "chosen over the models:";

}  // namespace

std::optional<BuiltinChoiceMark> read_builtin_choice_mark(const fs::path& mark) {
    std::ifstream in(mark);
    if (!in) {
        std::error_code error;
        if (!fs::exists(mark, error)) {
            return std::nullopt;
        }
        return BuiltinChoiceMark{};
    }
    std::string line;
    if (!std::getline(in, line) || line != kHeader) {
        return BuiltinChoiceMark{};
    }
    ModelIds ids;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            ids.insert(line);
        }
    }
    return BuiltinChoiceMark{std::move(ids)};
}

std::expected<void, std::string> write_builtin_choice_mark(const fs::path& mark,
                                                           const ModelIds& chosen_over) {
    std::ostringstream text;
    text << kHeader << '\n';
    for (const auto& id : chosen_over) {
        text << id << '\n';
    }
    auto staged = mark;
    staged += ".new";
    {
        std::ofstream out(staged, std::ios::trunc);
        out << text.str();
        out.close();
        if (!out) {
            return std::unexpected(fmt::format("Could not write {}", staged.string()));
        }
    }
    std::error_code error;
    fs::rename(staged, mark, error);
    if (error) {
        fs::remove(staged, error);
        return std::unexpected(
            fmt::format("Could not replace {}: {}", mark.string(), error.message()));
    }
    return {};
}

}  // namespace wim_dax::models
