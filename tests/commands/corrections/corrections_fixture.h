/*
 * Registers the correction commands on the base fixture's dispatcher with a store opened in the
 * test's data folder, so a test drives them through the router. The helpers that seed, read and
 * count rows open the database file by path, past the commands, so a test can start from exact
 * column values and check what was really stored.
 */
#pragma once

// The correction commands over a real corrections.db in the test's data folder, called through
// the router as a page calls them, with the events recorded.

#include <memory>

#include "commands/corrections/correction_commands.h"
#include "setting_commands_fixture.h"
#include "store_fixture.h"

namespace wim_dax::commands::corrections::test {

using correction_tracker::test::Row;

class CorrectionCommandsTest : public commands::test::SettingCommandsTest {
protected:
    CorrectionCommandsTest() {
        auto added = register_correction_commands(
            dispatcher_, std::make_shared<const CorrectionCommandServices>(
                             CorrectionCommandServices{.store = store_, .events = &events_}));
        EXPECT_TRUE(added.has_value());
    }

    std::filesystem::path data_dir() const { return home_.data_dir() / "wim-dax"; }
    std::filesystem::path db_path() const { return data_dir() / "corrections.db"; }

    std::int64_t insert(const Row& row) {
        return correction_tracker::test::insert_row(db_path(), row);
    }
    std::optional<Row> stored(const std::string& original, const std::string& corrected) {
        return correction_tracker::test::stored_row(db_path(), original, corrected);
    }
    std::int64_t row_count() { return correction_tracker::test::count_rows(db_path()); }
    std::size_t updates() { return events_.count("corrections-updated"); }

    // Initialised before the constructor body, which hands it to the commands; data_dir() works
    // here because the base class has already built home_.
    std::shared_ptr<correction_tracker::CorrectionStore> store_ =
        correction_tracker::test::open_store(data_dir());
};

}  // namespace wim_dax::commands::corrections::test
