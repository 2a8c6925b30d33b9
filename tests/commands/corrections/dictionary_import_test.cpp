/*
 * Checks dictionary import at two levels. The parser tests feed JSON text and property lists
 * straight to the format functions and compare the entries they give, without a database. The
 * fixture tests write a file into the test's home, import it through the router and read the table
 * back with another command, so they cover the choice of format, the storing and the announced
 * event together. Refusals are compared by their message, and the table and event count show that
 * a refused file left nothing behind.
 */
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "commands/corrections/dictionary_formats.h"
#include "commands/corrections/dictionary_import.h"
#include "corrections_fixture.h"
#include "support/file_bytes.h"

namespace wim_dax::commands::corrections {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<DictionaryImportEntry>;
using nlohmann::json;

// Builds entries with the third member false, so a case can be written as plain pairs; a test that
// needs the flag set spells its entries out.
Entries pairs(std::initializer_list<std::pair<const char*, const char*>> list) {
    Entries entries;
    for (const auto& [original, corrected] : list) {
        entries.push_back({original, corrected, false});
    }
    return entries;
}

// A bare word maps to itself, while the number 4 and the nested list beside it are passed over. A
// plain mapping comes out in key order, so "recieve" precedes "teh" although it is written second.
// An object that has a corrected field of its own is read as one record, even when it also holds a
// "corrections" list.
TEST(DictionaryFormats, ReadsTheJsonShapesOfOtherTools) {
    const struct {
        const char* name;
        const char* json;
        // A record without a usable original takes its corrected text for both sides: "Spoken
        // Form" is not recognised, so "by the way" maps to itself. A blank corrected field ends
        // the search instead, so {"to": "", "output": "x"} gives no entry. Quotes and spaces
        // around a term are stripped, inside the quotes too.
        Entries entries;
    } cases[] = {
        {"RecordsAndWords", R"([{"from": "teh", "to": "the"}, "Kubernetes", 4, [["x"]]])",
         pairs({{"teh", "the"}, {"Kubernetes", "Kubernetes"}})},
        {"PlainMappingInNameOrder", R"({"teh": "the", "recieve": "receive"})",
         pairs({{"recieve", "receive"}, {"teh", "the"}})},
        {"Container", R"({"corrections": [{"spoken": "btw", "written": "by the way"}]})",
         pairs({{"btw", "by the way"}})},
        {"RecordBeforeContainer", R"({"corrections": [{"from": "a", "to": "b"}], "to": "x"})",
         pairs({{"x", "x"}})},
        {"UnknownOriginalField", R"([{"Spoken Form": "btw", "Written": "by the way"}])",
         pairs({{"by the way", "by the way"}})},
        {"BlankOriginalFallsBack", R"([{"original": "  ", "word": "cat"}])",
         pairs({{"cat", "cat"}})},
        {"FirstCorrectedAliasBlank", R"([{"to": "", "output": "x"}])", {}},
        {"NumberValue", R"([{"to": 42}])", pairs({{"42", "42"}})},
        {"WrappedTerms", R"([{"from": "'teh'", "to": "  \" the \"  "}])", pairs({{"teh", "the"}})},
        {"NoShape", R"([1, 2, 3])", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dictionary_entries_from_json(json::parse(c.json)), c.entries) << c.name;
    }
}

// Property lists as python3's plistlib writes them, in XML or binary form.
std::string plist_bytes(const std::string& python_value, const char* format) {
    // The process id keeps test processes that run at the same time from writing over each other's
    // output.
    const fs::path out = fs::temp_directory_path() / ("wim-dax-plist-" + std::to_string(getpid()));
    // The value is pasted between single quotes for the shell, so it must not contain a single
    // quote itself; double quotes pass through unchanged.
    const std::string command =
        "/usr/bin/python3 -c 'import plistlib,sys; sys.stdout.buffer.write("
        "plistlib.dumps(" +
        python_value + ", fmt=plistlib." + format + "))' > " + out.string();
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::string bytes = wim_dax::test::read_file(out);
    fs::remove(out);
    return bytes;
}

// plist_t is a plain void pointer, so the owner is a unique_ptr<void> and needs a deleter that
// calls libplist.
struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

Entries plist_entries(const std::string& bytes) {
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    // Owns the tree until the return value has been built, so the parser can walk the nodes before
    // they are freed.
    std::unique_ptr<void, PlistFree> owned(root);
    EXPECT_NE(root, nullptr);
    return dictionary_entries_from_plist(root);
}

TEST(DictionaryFormats, ReadsSystemReplacementPlistsInBothForms) {
    // This text is read by Python as a dict literal. The string "skip" among the records checks
    // that an item of another type is passed over without losing the rest.
    const std::string replacements =
        R"({"NSUserReplacementItems": [{"replace": "omw", "with": "on my way", "on": 1},)"
        R"( {"replace": "ty", "with": "thank you"}, "skip"]})";
    for (const char* format : {"FMT_XML", "FMT_BINARY"}) {
        EXPECT_EQ(plist_entries(plist_bytes(replacements, format)),
                  pairs({{"omw", "on my way"}, {"ty", "thank you"}}))
            << format;
        EXPECT_TRUE(plist_entries(plist_bytes(R"(["a", "b"])", format)).empty()) << format;
        // A real number becomes text without a needless fraction: 2.5 stays "2.5", but 7.0 becomes
        // "7".
        EXPECT_EQ(plist_entries(plist_bytes(R"([{"to": 2.5}, {"to": 7.0}])", format)),
                  pairs({{"2.5", "2.5"}, {"7", "7"}}))
            << format;
    }
}

TEST(DictionaryFormats, RepeatsByCaseAreDroppedButNotAcrossTheExactFlag) {
    // The second entry equals the first once case is ignored, so it is dropped and the first
    // spelling stays. The third has the same text as the second but a different flag, so it counts
    // as an entry of its own.
    const Entries entries = {{"Teh", "The", false}, {"teh", "the", false}, {"teh", "the", true}};
    EXPECT_EQ(dedupe_dictionary_entries(entries),
              (Entries{{"Teh", "The", false}, {"teh", "the", true}}));
    // Quotes, spaces, underscores and hyphens vanish and letters become lower case, which lets
    // differently styled headings match one alias.
    EXPECT_EQ(normalize_dictionary_field_name(" \"Spoken_Form-x\" "), "spokenformx");
}

class DictionaryImport : public test::CorrectionCommandsTest {
protected:
    fs::path write(const std::string& name, std::string_view bytes) {
        const fs::path path = home_.root() / name;
        wim_dax::test::write_file(path, bytes);
        return path;
    }

    // Returns the raw result, so a test can look at a refusal as well as an answer.
    platform::CommandResult import(const fs::path& path) {
        return call("import_dictionary_file", {{"path", path.string()}});
    }

    // The pairs the table holds, sorted.
    std::vector<std::string> table() {
        std::vector<std::string> out;
        for (const auto& c : ok("get_corrections")) {
            out.push_back(c["original"].get<std::string>() + "->" +
                          c["corrected"].get<std::string>());
        }
        // Sorting frees the expectations from the order in which the command lists its rows; cases
        // must therefore list their pairs sorted too.
        std::ranges::sort(out);
        return out;
    }
};

// The "=>" arrow wins over an earlier "->", so "a -> b => c" has the original "a -> b". For
// "a,b;c;d" the semicolon is the delimiter: the comma stays in the original and the third column
// is ignored. In a Hunspell file the leading count is skipped but a later "12" is a word, flags
// after a slash are cut, and an escaped slash stays in the word.
TEST_F(DictionaryImport, TextFormatsGiveTheirPairs) {
    const struct {
        const char* name;
        const char* file;
        const char* text;
        std::vector<std::string> pairs;
    } cases[] = {
        {"Arrows",
         "a.txt",
         "teh => the\nrecieve=receive\r\nadn → and\na -> b => c\n# note\n// x\n",
         {"a -> b->c", "adn->and", "recieve->receive", "teh->the"}},
        {"SpokenWritten", "a.csv", "Spoken,Written\nbtw,by the way\n", {"btw->by the way"}},
        {"WrittenSpoken", "a.csv", "Written,Spoken\nbtw,by the way\n", {"by the way->btw"}},
        {"NotAHeader",
         "a.csv",
         "trigger,replacement\nbrb,be right back\n",
         {"brb->be right back", "trigger->replacement"}},
        {"WordList",
         "a.txt",
         "word\nKubernetes\n-----\n",
         {"Kubernetes->Kubernetes", "word->word"}},
        {"Delimiters", "a.txt", "a,b;c;d\ne\tf,g\n", {"a,b->c", "e\tf->g"}},
        {"QuotedComma", "a.csv", "\"Smith, John\",John Smith\n", {"Smith, John->John Smith"}},
        {"Hunspell",
         "a.DIC",
         "3\ncolour/MS\nand\\/or/X\n12\n",
         {"12->12", "and/or->and/or", "colour->colour"}},
        {"LessThanWithoutPlist", "a.txt", "<b> => bold\n", {"<b>->bold"}},
        {"JsonWithoutPairs", "a.json", "[1, 2]\n", {"[1->2]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case compares the whole table, so the pairs of the case before must go first.
        ok("clear_all_corrections");
        const auto answer = import(write(c.file, c.text));
        ASSERT_TRUE(answer.has_value()) << answer.error();
        EXPECT_EQ(table(), c.pairs);
        EXPECT_EQ((*answer)["imported"], c.pairs.size());
        EXPECT_EQ((*answer)["skipped"], 0);
    }
}

// The neutral .data name means the content has to reveal the plist. The .PLIST name, in capitals,
// forces plist parsing, so a line that would import from a .txt file is refused instead of being
// read as text.
TEST_F(DictionaryImport, PlistFilesAreReadInEitherFormAndOnlyAsPlists) {
    const std::string items =
        R"({"NSUserReplacementItems": [{"replace": "omw", "with": "on my way"}]})";
    for (const char* format : {"FMT_XML", "FMT_BINARY"}) {
        ok("clear_all_corrections");
        const auto answer = import(write("replacements.data", plist_bytes(items, format)));
        ASSERT_TRUE(answer.has_value()) << format << ": " << answer.error();
        EXPECT_EQ(table(), std::vector<std::string>{"omw->on my way"}) << format;
    }
    const auto refused = import(write("Text.PLIST", "omw => on my way\n"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().starts_with("Failed to parse plist dictionary: "))
        << refused.error();
}

TEST_F(DictionaryImport, RepeatsAreImportedOnceAndLearnedPairsBecomeImported) {
    // Seeds a learned row whose values all differ from what an import leaves, except first_seen,
    // which must survive.
    insert({.original = "teh",
            .corrected = "the",
            .frequency = 0,
            .confidence = 0.4,
            .first_seen = 7,
            .source_kind = "observed_edit"});
    // Makes the count below cover the import alone.
    events_.clear();
    const auto answer =
        ok("import_dictionary_file", {{"path", write("a.csv", "teh,the\nTeh,The\n").string()}});
    // The line that differs only in case is merged before storing, so it appears neither as
    // imported nor as skipped.
    EXPECT_EQ(answer, (nlohmann::ordered_json{{"imported", 1}, {"skipped", 0}}));
    EXPECT_EQ(updates(), 1u);
    const auto row = stored("teh", "the");
    ASSERT_TRUE(row.has_value());
    // The existing row is updated in place: its frequency goes from 0 to 1 and no second row is
    // added.
    EXPECT_EQ(row->frequency, 1);
    EXPECT_EQ(row->first_seen, 7);
    EXPECT_DOUBLE_EQ(row->confidence, 1.0);
    EXPECT_EQ(row->source_kind, "imported");
    EXPECT_TRUE(row->user_approved);
    EXPECT_EQ(row_count(), 1);
}

TEST_F(DictionaryImport, RefusesFilesItCannotUseWithItsSentence) {
    const fs::path folder = home_.root() / "folder";
    fs::create_directories(folder);
    // The large file is one byte over the limit. The last case holds the byte E9 followed by a
    // newline, which is not valid UTF-8.
    const struct {
        fs::path path;
        std::string error;
    } cases[] = {
        {folder, "Choose a dictionary file, not a folder."},
        {write("big.txt", std::string(kMaxDictionaryFileBytes + 1, 'a')),
         "That dictionary file is too large to import."},
        {write("empty.txt", ""), "No dictionary entries were found in that file."},
        {write("comments.txt", "# one\n\n// two\n"),
         "No dictionary entries were found in that file."},
        {write("latin1.txt", "caf\xe9\n"), "Dictionary file must be UTF-8 text, JSON, or a plist."},
    };
    for (const auto& c : cases) {
        events_.clear();
        const auto answer = import(c.path);
        ASSERT_FALSE(answer.has_value()) << c.path;
        EXPECT_EQ(answer.error(), c.error) << c.path;
        EXPECT_EQ(updates(), 0u);
    }
    const auto missing = import(home_.root() / "missing.txt");
    ASSERT_FALSE(missing.has_value());
    // Only the start is compared, because the sentence goes on with the detail of the failure.
    EXPECT_TRUE(missing.error().starts_with("Failed to inspect dictionary file: "))
        << missing.error();
    EXPECT_EQ(row_count(), 0);
}

TEST_F(DictionaryImport, AFileOfExactlyTheLimitIsRead) {
    std::string text = "teh => the\n";
    // The padding forms one long comment line after the pair, so the file reaches the limit
    // exactly and still holds a single entry.
    text.resize(kMaxDictionaryFileBytes, '#');
    const auto answer = import(write("limit.txt", text));
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ((*answer)["imported"], 1);
}

}  // namespace
}  // namespace wim_dax::commands::corrections
