// Transcripts are UTF-8, but nothing guarantees it: every pass reads stray bytes as U+FFFD
// and keeps them.
#include <gtest/gtest.h>

#include "text_rules/custom_words.h"
#include "text_rules/filler_words.h"
#include "text_rules/snippet_expansion.h"
#include "text_rules/spoken_edits.h"
#include "text_rules/write_rule_url_match.h"

namespace wim_dax::text_rules {
namespace {

// Holds a byte that UTF-8 never uses (0xff) and two-, three- and four-byte sequences cut short,
// the last at the very end of the string, where a decoder could read too far.
const std::string kMalformed = "\xff ok \xc3 um \xe2\x80 scratch that \xf0\x9f\x98 x\xc3";

TEST(SpokenEdits, BytesThatAreNoUtf8AreKept) {
    // The full stop after the stray 0xc3 still ends a sentence, so "scratch that" removes just the
    // second one.
    const SpokenEditOutcome outcome =
        apply_spoken_edits("Fine \xc3. \xff ok \xe2\x80 scratch that", {});
    const auto* edited = std::get_if<SpokenEditEdited>(&outcome);
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->text, "Fine \xc3.");
    EXPECT_EQ(edited->removed_text, "\xff ok \xe2\x80");
    // Here the text is refused as a whole and must come back byte for byte.
    const SpokenEditOutcome refused = apply_spoken_edits(kMalformed, {{kMalformed, 0, 1}});
    ASSERT_TRUE(std::holds_alternative<SpokenEditRefused>(refused));
    EXPECT_EQ(std::get<SpokenEditRefused>(refused).text, kMalformed);
}

TEST(PhraseKeyExpansion, BytesThatAreNoUtf8AreKept) {
    // The expansion brings its own stray byte and an unclosed "{{", and both are inserted as they
    // are.
    const auto result = expand_snippets(kMalformed, {{"k", "ok", "\xfe{{", true}}, {});
    EXPECT_EQ(result.text, "\xff \xfe{{ \xc3 um \xe2\x80 scratch that \xf0\x9f\x98 x\xc3");
}

TEST(FillerWords, BytesThatAreNoUtf8AreKept) {
    // "um" goes with one of its two spaces, although stray bytes stand on both sides.
    EXPECT_EQ(remove_filler_words(kMalformed, "en", std::nullopt),
              "\xff ok \xc3 \xe2\x80 scratch that \xf0\x9f\x98 x\xc3");
}

TEST(CustomWords, BytesThatAreNoUtf8AreKept) {
    EXPECT_EQ(apply_custom_words(kMalformed, {"Kubernetes"}, 0.22),
              "\xff ok \xc3 um \xe2\x80 scratch that \xf0\x9f\x98 x\xc3");
}

TEST(WriteRuleUrlMatch, BytesThatAreNoUtf8AreComparedAsBytes) {
    // "?" accepts the one stray byte as a character, while a literal "x" does not.
    EXPECT_TRUE(url_matches_pattern("https://\xff.example/", "?.example"));
    EXPECT_FALSE(url_matches_pattern("https://\xff.example/", "x.example"));
}

}  // namespace
}  // namespace wim_dax::text_rules
