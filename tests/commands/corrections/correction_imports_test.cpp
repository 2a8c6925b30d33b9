// Both imports as the pages call them write their rows in one transaction: a database that
// refuses any one row leaves the table as it was, and a large import is quick.
#include <chrono>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "corrections_fixture.h"
#include "support/file_bytes.h"

namespace wim_dax::commands::corrections {
namespace {

constexpr std::size_t kRows = 1000;

// The import text of `rows` pairs "word-<n>" -> "Word <n>"; the first is "teh" -> "the".
std::string json_import(std::size_t rows) {
    nlohmann::json elements = nlohmann::json::array();
    for (std::size_t n = 0; n < rows; ++n) {
        elements.push_back({{"id", n},
                            {"original", n == 0 ? "teh" : fmt::format("word-{}", n)},
                            {"corrected", n == 0 ? "the" : fmt::format("Word {}", n)},
                            {"frequency", 2},
                            {"confidence", 0.9},
                            {"first_seen", 1},
                            {"last_seen", 2},
                            {"is_active", true},
                            {"user_approved", true}});
    }
    return elements.dump();
}

// The same pairs as lines of a dictionary file.
std::string dictionary_lines(std::size_t rows) {
    std::string text = "teh => the\n";
    for (std::size_t n = 1; n < rows; ++n) {
        text += fmt::format("word-{} => Word {}\n", n, n);
    }
    return text;
}

class CorrectionImports : public test::CorrectionCommandsTest {
protected:
    CorrectionImports() {
        insert({.original = "teh",
                .corrected = "the",
                .frequency = 7,
                .source_kind = "observed_edit"});
        insert({.original = "recieve", .corrected = "receive"});
        events_.clear();
    }

    // The command and its arguments for an import of `rows` pairs.
    std::pair<std::string, nlohmann::json> import_call(bool dictionary, std::size_t rows) {
        if (!dictionary) {
            return {"import_corrections", {{"json", json_import(rows)}}};
        }
        const auto path = home_.root() / "pairs.txt";
        wim_dax::test::write_file(path, dictionary_lines(rows));
        return {"import_dictionary_file", {{"path", path.string()}}};
    }

    // The database refuses the row of `original`, as a full disk or a damaged page would.
    void refuse(const std::string& original) {
        auto connection = correction_tracker::test::connect_to(db_path());
        const auto made = connection.execute_batch(fmt::format(
            "CREATE TRIGGER refuse BEFORE INSERT ON auto_corrections WHEN NEW.original = '{}' "
            "BEGIN SELECT RAISE(ABORT, 'row refused'); END;",
            original));
        ASSERT_TRUE(made.has_value()) << made.error().message;
    }
};

TEST_F(CorrectionImports, ARowTheDatabaseRefusesLeavesTheOldRowsOnly) {
    // "teh" is the first row and updates a stored pair; the others are new.
    for (const bool dictionary : {false, true}) {
        for (const std::string& refused :
             std::vector<std::string>{"teh", "word-500", fmt::format("word-{}", kRows - 1)}) {
            SCOPED_TRACE(
                fmt::format("{} import, refused at {}", dictionary ? "file" : "JSON", refused));
            ASSERT_NO_FATAL_FAILURE(refuse(refused));
            const auto [command, args] = import_call(dictionary, kRows);
            const auto answer = call(command, args);
            ASSERT_FALSE(answer.has_value());
            EXPECT_EQ(answer.error(), "row refused");
            EXPECT_EQ(row_count(), 2);
            EXPECT_EQ(stored("teh", "the")->source_kind, "observed_edit");
            EXPECT_EQ(stored("teh", "the")->frequency, 7);
            EXPECT_EQ(updates(), 0u);
            ASSERT_TRUE(correction_tracker::test::connect_to(db_path())
                            .execute_batch("DROP TRIGGER refuse")
                            .has_value());
        }
    }
}

TEST_F(CorrectionImports, TwentyThousandRowsImportInUnderFiveSeconds) {
    constexpr std::size_t kMany = 20'000;
    for (const bool dictionary : {false, true}) {
        SCOPED_TRACE(dictionary ? "file import" : "JSON import");
        ok("clear_all_corrections");
        const auto [command, args] = import_call(dictionary, kMany);
        const auto started = std::chrono::steady_clock::now();
        const auto answer = call(command, args);
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(answer.has_value()) << answer.error();
        EXPECT_EQ(row_count(), static_cast<std::int64_t>(kMany));
        // About one second with sanitizers, leaving room for a loaded machine; one commit per
        // row took minutes.
        EXPECT_LT(took, std::chrono::seconds(5));
    }
}

}  // namespace
}  // namespace wim_dax::commands::corrections
