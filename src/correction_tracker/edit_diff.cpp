#include "correction_tracker/edit_diff.h"

#include <algorithm>

#include "correction_tracker/plausibility.h"
#include "correction_tracker/unix_time.h"
#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "platform/text/words.h"

namespace wim_dax::correction_tracker {
namespace {

using Kind = DiffChange::Kind;
using Tokens = std::vector<std::string_view>;

constexpr std::size_t kMaxPhraseWords = 5;

Tokens tokenize(std::string_view text) {
    Tokens tokens;
    std::size_t start = 0;
    std::optional<bool> space;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t here = at;
        const bool is_space = text::is_white_space(text::next_char(text, at));
        if (space && *space != is_space) {
            tokens.push_back(text.substr(start, here - start));
            start = here;
        }
        space = is_space;
    }
    if (start < text.size()) {
        tokens.push_back(text.substr(start));
    }
    return tokens;
}

// Myers's greedy forward search, keeping each round's furthest points for the walk back; none
// when the deadline passes first.
std::optional<std::vector<std::vector<long>>> myers_trace(
    const Tokens& a, const Tokens& b, std::chrono::steady_clock::time_point deadline) {
    const long n = static_cast<long>(a.size());
    const long m = static_cast<long>(b.size());
    const long offset = n + m + 1;
    std::vector<long> v(static_cast<std::size_t>(2 * offset + 1), 0);
    std::vector<std::vector<long>> trace;
    for (long d = 0; d <= n + m; ++d) {
        if (std::chrono::steady_clock::now() > deadline) {
            return std::nullopt;
        }
        for (long k = -d; k <= d; k += 2) {
            const bool down = k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1]);
            long x = down ? v[offset + k + 1] : v[offset + k - 1] + 1;
            long y = x - k;
            while (x < n && y < m && a[x] == b[y]) {
                ++x;
                ++y;
            }
            v[offset + k] = x;
            if (x >= n && y >= m) {
                trace.push_back(v);
                return trace;
            }
        }
        trace.push_back(v);
    }
    return trace;
}

std::vector<DiffChange> walk_back(const Tokens& a, const Tokens& b,
                                  const std::vector<std::vector<long>>& trace) {
    const long offset = static_cast<long>(a.size() + b.size()) + 1;
    std::vector<DiffChange> reversed;
    long x = static_cast<long>(a.size());
    long y = static_cast<long>(b.size());
    for (long d = static_cast<long>(trace.size()) - 1; d > 0; --d) {
        const auto& v = trace[d - 1];
        const long k = x - y;
        const bool down = k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1]);
        const long prev_k = down ? k + 1 : k - 1;
        const long prev_x = v[offset + prev_k];
        const long prev_y = prev_x - prev_k;
        for (; x > prev_x && y > prev_y; --x, --y) {
            reversed.push_back({Kind::Equal, a[x - 1]});
        }
        if (down) {
            reversed.push_back({Kind::Inserted, b[--y]});
        } else {
            reversed.push_back({Kind::Deleted, a[--x]});
        }
    }
    for (; x > 0 && y > 0; --x, --y) {
        reversed.push_back({Kind::Equal, a[x - 1]});
    }
    return {reversed.rbegin(), reversed.rend()};
}

// Puts every deletion of a changed region before its insertions.
void order_regions(std::vector<DiffChange>& changes) {
    auto region = changes.begin();
    while (region != changes.end()) {
        region = std::find_if(region, changes.end(),
                              [](const DiffChange& c) { return c.kind != Kind::Equal; });
        const auto end = std::find_if(region, changes.end(),
                                      [](const DiffChange& c) { return c.kind == Kind::Equal; });
        std::stable_partition(region, end,
                              [](const DiffChange& c) { return c.kind == Kind::Deleted; });
        region = end;
    }
}

std::vector<DiffChange> middle_diff(const Tokens& a, const Tokens& b,
                                    std::chrono::steady_clock::time_point deadline) {
    if (const auto trace = myers_trace(a, b, deadline)) {
        return walk_back(a, b, *trace);
    }
    std::vector<DiffChange> changes;
    for (const auto token : a) {
        changes.push_back({Kind::Deleted, token});
    }
    for (const auto token : b) {
        changes.push_back({Kind::Inserted, token});
    }
    return changes;
}

std::string concatenated(std::vector<DiffChange>::const_iterator from,
                         std::vector<DiffChange>::const_iterator to) {
    std::string text;
    for (; from != to; ++from) {
        text += from->token;
    }
    return text;
}

bool is_candidate_phrase(std::string_view phrase) {
    return !phrase.empty() && text::any_char(phrase, text::is_alphanumeric) &&
           text::word_count(phrase) <= kMaxPhraseWords;
}

// Letters typed on right after the pasted text's end: the user went on writing, and fixed
// nothing of what was heard.
bool writes_on_after_the_end(std::string_view removed, std::string_view added,
                             std::vector<DiffChange>::const_iterator region_end,
                             std::vector<DiffChange>::const_iterator changes_end) {
    return added.starts_with(removed) &&
           std::none_of(region_end, changes_end,
                        [](const DiffChange& c) { return c.kind == Kind::Equal; });
}

}  // namespace

std::vector<DiffChange> diff_words(std::string_view before, std::string_view after,
                                   std::chrono::steady_clock::duration deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    const Tokens a = tokenize(before);
    const Tokens b = tokenize(after);
    // The shared ends are equal whatever the search would find.
    const auto head = std::ranges::mismatch(a, b);
    const std::size_t prefix = static_cast<std::size_t>(head.in1 - a.begin());
    std::size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
        ++suffix;
    }
    std::vector<DiffChange> changes;
    for (std::size_t i = 0; i < prefix; ++i) {
        changes.push_back({Kind::Equal, a[i]});
    }
    auto middle = middle_diff(Tokens(a.begin() + prefix, a.end() - suffix),
                              Tokens(b.begin() + prefix, b.end() - suffix), until);
    changes.insert(changes.end(), middle.begin(), middle.end());
    for (std::size_t i = a.size() - suffix; i < a.size(); ++i) {
        changes.push_back({Kind::Equal, a[i]});
    }
    order_regions(changes);
    return changes;
}

std::vector<CorrectionCandidate> extract_corrections(std::string_view inserted,
                                                     std::string_view final_text,
                                                     const std::optional<std::string>& source_app) {
    const std::string_view before = text::trim(inserted);
    const std::string_view after = text::trim(final_text);
    if (before.empty() || after.empty() || before == after) {
        return {};
    }
    const std::int64_t now = unix_now_secs();
    const auto changes = diff_words(before, after, kDiffDeadline);
    std::vector<CorrectionCandidate> candidates;
    for (auto at = changes.begin(); at != changes.end();) {
        if (at->kind != Kind::Deleted) {
            ++at;
            continue;
        }
        const auto deleted_end = std::find_if(
            at, changes.end(), [](const DiffChange& c) { return c.kind != Kind::Deleted; });
        const auto inserted_end = std::find_if(deleted_end, changes.end(), [](const DiffChange& c) {
            return c.kind != Kind::Inserted;
        });
        const std::string removed = std::string(text::trim(concatenated(at, deleted_end)));
        const std::string added = std::string(text::trim(concatenated(deleted_end, inserted_end)));
        at = inserted_end;
        if (removed == added || !is_candidate_phrase(removed) || !is_candidate_phrase(added) ||
            writes_on_after_the_end(removed, added, inserted_end, changes.end())) {
            continue;
        }
        LearnedPair pair = learned_pair(removed, added);
        if (const auto score = plausibility_score(pair.original, pair.corrected)) {
            candidates.push_back({std::move(pair.original), std::move(pair.corrected), source_app,
                                  *score, now, now});
        }
    }
    return candidates;
}

}  // namespace wim_dax::correction_tracker
