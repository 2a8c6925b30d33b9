/*
 * Gathers suppression lines together with the source file that asked for them, and copies a file's
 * lines into the string handed to LeakSanitizer when a test of that file starts. A registration
 * therefore has to come before the test that needs it.
 */
#include "support/leak_suppressions.h"

#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace wim_dax::test {
namespace {

struct FileSuppressions {
    std::string file;
    std::string suppressions;
};

// Never freed: LeakSanitizer reads the chosen lines after every destructor has run.
std::vector<FileSuppressions>& wanted() {
    static auto* const list = new std::vector<FileSuppressions>;
    return *list;
}

std::string& chosen() {
    static auto* const lines = new std::string;
    return *lines;
}

class ChooseAsTestsStart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override {
        for (const auto& entry : wanted()) {
            // Both names are source paths as the compiler spells them, compared as plain text. The
            // search keeps a file's second test from adding the same lines again.
            if (entry.file == info.file() &&
                chosen().find(entry.suppressions) == std::string::npos) {
                chosen() += entry.suppressions;
            }
        }
    }
};

}  // namespace

bool suppress_leaks(std::string suppressions, std::source_location caller) {
    static const bool listening = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new ChooseAsTestsStart);
        return true;
    }();
    wanted().push_back({caller.file_name(), std::move(suppressions)});
    return listening;
}

}  // namespace wim_dax::test

extern "C" const char* __lsan_default_suppressions() {
    return wim_dax::test::chosen().c_str();
}
