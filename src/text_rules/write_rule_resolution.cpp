/*
 * Picks the write rule for a front application and browser address, then turns the choice into the
 * settings of one dictation. resolve_write_rule looks for URL matches first and, when there are
 * none, goes over the rules without URL patterns; both passes hand candidates to `consider`, which
 * keeps the best one. The record it returns feeds apply_write_rule_overrides, which edits a copy
 * and leaves the given settings alone. The URL questions at the end normalise patterns as the
 * matching does, so a caller can tell beforehand whether an address matters.
 */
#include "text_rules/write_rule_resolution.h"

#include <algorithm>
#include <tuple>

#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "settings/field/app_aware_tone_enabled.h"
#include "settings/field/append_trailing_space.h"
#include "settings/field/auto_submit.h"
#include "settings/field/max_rewrite_strength.h"
#include "settings/field/mute_while_recording.h"
#include "settings/field/paste_method.h"
#include "settings/field/post_process_cleanup_level.h"
#include "settings/field/post_process_mode.h"
#include "settings/field/post_process_selected_prompt_id.h"
#include "settings/field/selected_language.h"
#include "settings/field/selected_model.h"
#include "settings/field/selected_stt_model_id.h"
#include "settings/field/translate_to_english.h"
#include "settings/field/translation_output_mode.h"
#include "settings/field/translation_route_preference.h"
#include "settings/field/translation_target_language.h"
#include "settings/settings_copy.h"
#include "text_rules/post_process_result.h"

namespace wim_dax::text_rules {
namespace {

using settings::AppSettings;
using settings::PostProcessCleanupLevel;

// Whether the rule may apply to the context: no bundle identifiers, or one of them is the
// context's. Without a context only rules without identifiers qualify.
bool applies_to_app(const WriteRule& rule, const std::optional<AppContext>& context) {
    if (rule.matchers.bundle_ids.empty()) {
        return true;
    }
    return context && lists_bundle_id(rule.matchers.bundle_ids, context->bundle_id);
}

// True when `a` ranks before `b`: bundle identifiers first, then the longer pattern, the
// smaller name and the smaller id.
bool ranks_before(const WriteRule& a, std::size_t a_length, const WriteRule& b,
                  std::size_t b_length) {
    const auto key = [](const WriteRule& rule, std::size_t length) {
        // Tuples compare from left to right and the smaller key ranks first. `empty()` is false,
        // thus smaller, for a rule with identifiers; `~length` turns the order round, so length 20
        // comes before length 11. The views point into the rules and live no longer than the
        // comparison.
        return std::make_tuple(rule.matchers.bundle_ids.empty(), ~length,
                               std::string_view(rule.name), std::string_view(rule.id));
    };
    return key(a, a_length) < key(b, b_length);
}

// A candidate in one pass. `rule` points into the caller's list, which must stay unchanged while
// the pass runs. App candidates leave the length at 0 and the pattern unset.
struct Ranked {
    const WriteRule* rule = nullptr;
    std::size_t pattern_length = 0;
    std::optional<std::string> pattern;
};

// Keeps the better of the current winner and a later candidate; a complete tie goes to the
// later one.
void consider(Ranked& winner, Ranked candidate) {
    // The winner stays only if it ranks strictly before the candidate, so two rules equal in the
    // whole key leave the later one. Callers must therefore offer candidates in list order.
    if (winner.rule == nullptr || !ranks_before(*winner.rule, winner.pattern_length,
                                                *candidate.rule, candidate.pattern_length)) {
        winner = std::move(candidate);
    }
}

// An enabled rule with a pattern that is not empty once normalised.
bool matches_urls(const WriteRule& rule) {
    const auto& patterns = rule.matchers.url_patterns;
    return rule.enabled && std::any_of(patterns.begin(), patterns.end(), [](const std::string& p) {
               return !normalize_url_pattern(p).empty();
           });
}

// Blank text in an override counts as no override, so the stored setting stays in force.
bool is_present(const std::optional<std::string>& text) {
    return text && !text::is_blank(*text);
}

}  // namespace

bool lists_bundle_id(const std::vector<std::string>& bundle_ids, std::string_view bundle_id) {
    return std::any_of(bundle_ids.begin(), bundle_ids.end(), [&](const std::string& listed) {
        return text::equals_ignore_ascii_case(listed, bundle_id);
    });
}

std::optional<ResolvedWriteRule> resolve_write_rule(const std::vector<WriteRule>& rules,
                                                    const std::optional<AppContext>& context,
                                                    const std::optional<std::string>& url) {
    Ranked by_url;
    for (const WriteRule& rule : rules) {
        if (!rule.enabled || !applies_to_app(rule, context)) {
            continue;
        }
        if (auto match = best_url_pattern_match(url, rule)) {
            // Braced initialisers are evaluated from left to right, so the length is taken before
            // the pattern is moved away. Length is that of the normalised pattern, so a written
            // scheme or trailing slash gives no advantage.
            consider(by_url, {&rule, normalize_url_pattern(match->pattern).size(),
                              std::move(match->pattern)});
        }
    }
    if (by_url.rule != nullptr) {
        return build_resolved_write_rule(*by_url.rule, context, url, by_url.pattern);
    }
    Ranked by_app;
    for (const WriteRule& rule : rules) {
        // A rule that has URL patterns is left out here even if its application fits: its patterns
        // failed in the first pass, and it must not apply to other pages of that browser. With the
        // lengths equal, a rule naming the app beats an Any-app rule, then name and id decide.
        if (rule.enabled && rule.matchers.url_patterns.empty() && applies_to_app(rule, context)) {
            consider(by_app, {&rule});
        }
    }
    if (by_app.rule == nullptr) {
        return std::nullopt;
    }
    return build_resolved_write_rule(*by_app.rule, context, url, std::nullopt);
}

settings::SettingsCopy apply_write_rule_overrides(const AppSettings& settings,
                                                  const std::optional<ResolvedWriteRule>& rule) {
    settings::SettingsCopy copy(settings);
    if (!rule) {
        return copy;
    }
    AppSettings& effective = *copy;
    const WriteRuleOverrides& overrides = rule->overrides;
    const std::string model = is_present(overrides.stt_model_id)
                                  ? *overrides.stt_model_id
                                  : settings::field::selected_model(settings);
    // Both model fields are written even when the rule names no model, so the copy holds the same
    // model in the two places.
    settings::field::selected_model(effective) = model;
    settings::field::selected_stt_model_id(effective) = model;
    if (is_present(overrides.stt_language)) {
        settings::field::selected_language(effective) = *overrides.stt_language;
    }
    if (overrides.translate_to_english) {
        settings::field::translate_to_english(effective) = *overrides.translate_to_english;
    }
    // Tests the copy after the override, so a stored "on" with no override also forces the
    // translated output, the target "en" and the matching route.
    if (settings::field::translate_to_english(effective)) {
        settings::field::translation_output_mode(effective) =
            settings::TranslationOutputMode::Translated;
        settings::field::translation_target_language(effective) = "en";
        settings::field::translation_route_preference(effective) =
            settings::TranslationRoutePreference::WhisperEnglish;
    } else if (overrides.translate_to_english) {
        // Reached only when the rule itself switches translation off. Without that override the
        // stored output mode is kept, since it may ask for a translation by another route.
        settings::field::translation_output_mode(effective) =
            settings::TranslationOutputMode::Source;
    }
    // A tone in the rule needs the tone feature on; the tone id itself is not written to the copy.
    if (is_present(overrides.tone_id)) {
        settings::field::app_aware_tone_enabled(effective) = true;
    }
    if (is_present(overrides.post_process_prompt_id)) {
        settings::field::post_process_selected_prompt_id(effective) =
            overrides.post_process_prompt_id;
    }
    if (overrides.cleanup_level) {
        settings::field::post_process_cleanup_level(effective) = *overrides.cleanup_level;
    }
    // Mode and strength are derived from the level in force, overridden or stored, so the three
    // cannot disagree. A rule with Medium over a stored High gives strength 1, not the 2 that High
    // would give.
    const PostProcessCleanupLevel level = settings::field::post_process_cleanup_level(effective);
    settings::field::post_process_mode(effective) = post_process_mode_for(level);
    settings::field::max_rewrite_strength(effective) = level == PostProcessCleanupLevel::High ? 2
                                                       : level == PostProcessCleanupLevel::Medium
                                                           ? 1
                                                           : 0;
    if (overrides.auto_submit) {
        settings::field::auto_submit(effective) = *overrides.auto_submit;
    }
    if (overrides.paste_method) {
        settings::field::paste_method(effective) = *overrides.paste_method;
    }
    if (overrides.append_trailing_space) {
        settings::field::append_trailing_space(effective) = *overrides.append_trailing_space;
    }
    if (overrides.mute_while_recording) {
        settings::field::mute_while_recording(effective) = *overrides.mute_while_recording;
    }
    return copy;
}

// With no `bundle_id`, a rule tied to particular applications cannot be shown to fit, so only
// rules without identifiers can make the answer true.
bool write_rules_need_url(const std::vector<WriteRule>& rules,
                          const std::optional<std::string>& bundle_id) {
    return std::any_of(rules.begin(), rules.end(), [&](const WriteRule& rule) {
        const bool for_browser =
            rule.matchers.bundle_ids.empty() ||
            (bundle_id && lists_bundle_id(rule.matchers.bundle_ids, *bundle_id));
        return for_browser && matches_urls(rule);
    });
}

bool write_rules_use_urls(const std::vector<WriteRule>& rules) {
    return std::any_of(rules.begin(), rules.end(), matches_urls);
}

}  // namespace wim_dax::text_rules
