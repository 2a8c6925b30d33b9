// The running wim_dax binary importing 20,000 corrections through the pages' import commands:
// quick when left alone, and all or nothing when it is killed in the middle.
#include <algorithm>
#include <csignal>
#include <iostream>
#include <thread>

#include "app/test_bridge/running_app_session.h"
#include "correction_tracker/correction_store.h"
#include "support/correction_import_texts.h"
#include "support/file_bytes.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::size_t kPairs = 20'000;

class CorrectionImportBinary : public test_bridge::RunningAppSession {
protected:
    // A learned "teh" -> "the", which pair 0 of the imports would turn into an import, and a
    // pair the imports do not name.
    void seed() {
        fs::create_directories(data_dir_);
        const auto store = correction_tracker::CorrectionStore::open(data_dir_);
        ASSERT_TRUE(store.has_value()) << store.error();
        ASSERT_TRUE(
            (*store)->record_observed_correction("teh", "the", 0.9, "gedit", 1, 1).has_value());
        ASSERT_TRUE((*store)->upsert_manual_correction("recieve", "receive", false, 1).has_value());
    }

    std::vector<correction_tracker::StoredCorrection> stored() {
        const auto store = correction_tracker::CorrectionStore::open(data_dir_);
        EXPECT_TRUE(store.has_value()) << store.error();
        auto listed = (*store)->list_corrections();
        EXPECT_TRUE(listed.has_value()) << listed.error();
        return listed.value_or(std::vector<correction_tracker::StoredCorrection>{});
    }

    // The command and its arguments for an import of every pair, as JSON or as a file.
    std::pair<std::string, json> import_call(bool dictionary) {
        if (!dictionary) {
            return {"import_corrections", {{"json", test::correction_export_json(kPairs)}}};
        }
        const fs::path path = home_.root() / "pairs.txt";
        test::write_file(path, test::correction_dictionary_lines(kPairs));
        return {"import_dictionary_file", {{"path", path.string()}}};
    }

    // Whether a write transaction has begun changing the file within `limit`: its rollback
    // journal is there only until the commit.
    bool journal_appears(std::chrono::milliseconds limit) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (fs::exists(journal_)) {
                return true;
            }
            std::this_thread::sleep_for(200us);
        }
        return false;
    }

    fs::path data_dir_ = home_.data_dir() / "com.tavrolin.wimdax";
    fs::path journal_ = data_dir_ / "corrections.db-journal";
};

// The speed of the import is bench/correction_tracker's figure; here, about two seconds each
// with sanitizers, and the bound is a hang guard ten times that.
TEST_F(CorrectionImportBinary, TwentyThousandRowsAreAllImported) {
    ASSERT_NO_FATAL_FAILURE(start());
    int id = 0;
    for (const bool dictionary : {false, true}) {
        SCOPED_TRACE(dictionary ? "file import" : "JSON import");
        EXPECT_EQ(invoke(++id, "clear_all_corrections")["status"], "ok");
        const auto [command, args] = import_call(dictionary);
        const auto started = std::chrono::steady_clock::now();
        const auto answer = invoke(++id, command, args);
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_EQ(answer["status"], "ok") << answer.dump().substr(0, 500);
        std::cout << (dictionary ? "file" : "JSON") << " import of " << kPairs << " rows: "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
        EXPECT_LT(took, 20s);
        EXPECT_EQ(stored().size(), kPairs);
    }
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

TEST_F(CorrectionImportBinary, AnImportKilledMidWayLeavesTheOldRowsOnly) {
    ASSERT_NO_FATAL_FAILURE(seed());
    for (const bool dictionary : {false, true}) {
        SCOPED_TRACE(dictionary ? "file import" : "JSON import");
        ASSERT_NO_FATAL_FAILURE(start());
        const auto [command, args] = import_call(dictionary);
        client_->send({{"type", "invoke"}, {"id", 1}, {"cmd", command}, {"args", args}});
        ASSERT_TRUE(journal_appears(20s)) << app_->output();
        app_->send_signal(SIGKILL);
        ASSERT_TRUE(app_->wait(10s).has_value());
        ASSERT_TRUE(fs::exists(journal_)) << "the import had not committed when it was killed";

        const auto rows = stored();
        ASSERT_EQ(rows.size(), 2u);
        const auto teh =
            std::ranges::find(rows, "teh", &correction_tracker::StoredCorrection::original);
        ASSERT_NE(teh, rows.end());
        EXPECT_EQ(teh->source_kind, correction_tracker::CorrectionSourceKind::ObservedEdit);
        EXPECT_EQ(teh->source_app, "gedit");
        EXPECT_NE(
            std::ranges::find(rows, "recieve", &correction_tracker::StoredCorrection::original),
            rows.end());
    }
}

}  // namespace
}  // namespace wim_dax::app
