#pragma once

// Whether a transcript is worth refining, and how strongly: cues for corrections, lists,
// paragraphs, transformations, technical tokens and unfinished endings.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace wim_dax::actions {

struct RouteAnalysis {
    std::size_t word_count = 0;
    bool has_correction_cue = false;
    bool has_list_cue = false;
    bool has_paragraph_cue = false;
    bool has_transform_cue = false;
    bool has_technical_tokens = false;
    bool looks_incomplete = false;
    bool operator==(const RouteAnalysis&) const = default;
};

enum class PostProcessRoute { Skip = 0, Pass1 = 1, Pass2 = 2, Command = 3 };

// "skip", "pass1", "pass2" or "command".
std::string_view route_name(PostProcessRoute route);

RouteAnalysis analyze_route_cues(std::string_view text);
// From -2 to 9: corrections and lists weigh most, technical tokens count against.
int route_score(const RouteAnalysis& analysis);
PostProcessRoute choose_post_process_route(std::string_view text);

// What the route analysis found in a text, as the pages' diagnostics show it.
struct PostProcessRouteDebug {
    std::string route;
    std::size_t word_count = 0;
    bool has_correction_cue = false;
    bool has_list_cue = false;
    bool has_paragraph_cue = false;
    bool has_transform_cue = false;
    bool has_technical_tokens = false;
    bool looks_incomplete = false;
    std::int32_t score = 0;
};

PostProcessRouteDebug debug_post_process_route(std::string_view text);

// An intro naming a list («I need to buy these things:») followed by at least three short
// comma-separated items.
bool looks_like_inline_list(std::string_view text);

bool contains_any_lowercase(std::string_view text, std::initializer_list<std::string_view> phrases);

}  // namespace wim_dax::actions
