// Both imports as the pages call them write their rows in one transaction: a database that
// refuses any one row leaves the table as it was, and a large import ends whole. Its speed is
// bench/correction_tracker's figure.
#include <chrono>
#include <iostream>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "corrections_fixture.h"
#include "support/correction_import_texts.h"
#include "support/file_bytes.h"

namespace wim_dax::commands::corrections {
namespace {

constexpr std::size_t kRows = 1000;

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
            return {"import_corrections", {{"json", wim_dax::test::correction_export_json(rows)}}};
        }
        const auto path = home_.root() / "pairs.txt";
        wim_dax::test::write_file(path, wim_dax::test::correction_dictionary_lines(rows));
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

TEST_F(CorrectionImports, TwentyThousandRowsAreAllImported) {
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
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
        std::cout << (dictionary ? "file" : "JSON") << " import of " << kMany << " rows: " << ms
                  << " ms\n";
        // About one second with sanitizers: a hang guard ten times that. One commit per row
        // took minutes.
        EXPECT_LT(took, std::chrono::seconds(10));
    }
}

}  // namespace
}  // namespace wim_dax::commands::corrections
