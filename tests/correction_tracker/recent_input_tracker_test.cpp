#include "correction_tracker/recent_input_tracker.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/keyboard/synthetic_key_backend.h"
#include "support/log_capture.h"
#include "support/x11_keycodes.h"

namespace wim_dax::correction_tracker {
namespace {

using namespace std::chrono_literals;
namespace keys = wim_dax::test::keycodes;
using platform::keyboard::SyntheticKeyBackend;

struct KeyCase {
    const char* name;
    std::vector<std::uint32_t> modifiers;  // held around the key
    std::uint32_t key;
    bool sets_enter;
    bool sets_delete;
};

const KeyCase kKeyCases[] = {
    {"Return", {}, keys::kReturn, true, false},
    {"ShiftReturn", {keys::kShiftLeft}, keys::kReturn, false, false},
    {"RightShiftReturn", {keys::kShiftRight}, keys::kReturn, false, false},
    {"CtrlReturn", {keys::kCtrlLeft}, keys::kReturn, true, false},
    {"CtrlX", {keys::kCtrlLeft}, keys::kX, false, true},
    {"RightCtrlX", {keys::kCtrlRight}, keys::kX, false, true},
    {"SuperX", {keys::kSuperLeft}, keys::kX, false, true},
    {"BackSpace", {}, keys::kBackSpace, false, true},
    {"XAlone", {}, keys::kX, false, false},
    {"AltX", {keys::kAltLeft}, keys::kX, false, false},
    {"KeypadEnter", {}, keys::kKeypadEnter, false, false},
    {"ForwardDelete", {}, keys::kDelete, false, false},
};

class RecentInputTrackerKeys : public ::testing::TestWithParam<KeyCase> {};

// Waits until the listener's source is open, so that no key goes unseen.
bool listening(const SyntheticKeyBackend& backend) {
    for (int i = 0; i < 500 && backend.open_sources() == 0; ++i)
        std::this_thread::sleep_for(2ms);
    return backend.open_sources() > 0;
}

TEST_P(RecentInputTrackerKeys, SetsOnlyItsInstant) {
    const KeyCase& c = GetParam();
    auto backend = std::make_shared<SyntheticKeyBackend>();
    RecentInputTracker tracker(backend);
    tracker.start();
    ASSERT_TRUE(listening(*backend));
    const auto before = std::chrono::steady_clock::now();
    for (const auto modifier : c.modifiers)
        backend->press_key(modifier);
    backend->press_key(c.key);
    ASSERT_TRUE(backend->wait_until_taken(2s));
    // Key-ups change nothing: the instants stay as the press left them.
    backend->release_key(c.key);
    for (const auto modifier : c.modifiers)
        backend->release_key(modifier);
    ASSERT_TRUE(backend->wait_until_taken(2s));
    // Taken is not yet handled: a loaded machine may take a while to set the instant.
    const auto settled = [&] {
        return tracker.last_enter_at().has_value() == c.sets_enter &&
               tracker.last_delete_at().has_value() == c.sets_delete;
    };
    for (int i = 0; i < 400 && !settled(); ++i)
        std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(50ms);
    const auto enter = tracker.last_enter_at();
    const auto deletion = tracker.last_delete_at();
    EXPECT_EQ(enter.has_value(), c.sets_enter);
    EXPECT_EQ(deletion.has_value(), c.sets_delete);
    if (enter)
        EXPECT_GE(*enter, before);
    if (deletion)
        EXPECT_GE(*deletion, before);
}

INSTANTIATE_TEST_SUITE_P(RecentInputTracker, RecentInputTrackerKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecentInputTracker, KeyUpsAloneChangeNothing) {
    auto backend = std::make_shared<SyntheticKeyBackend>();
    RecentInputTracker tracker(backend);
    tracker.start();
    ASSERT_TRUE(listening(*backend));
    backend->press_key_unseen(keys::kReturn);
    backend->release_key(keys::kReturn);
    backend->press_key_unseen(keys::kBackSpace);
    backend->release_key(keys::kBackSpace);
    ASSERT_TRUE(backend->wait_until_taken(2s));
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(tracker.last_enter_at());
    EXPECT_FALSE(tracker.last_delete_at());
}

TEST(RecentInputTracker, TwoStartsMakeOneListener) {
    auto backend = std::make_shared<SyntheticKeyBackend>();
    RecentInputTracker tracker(backend);
    tracker.start();
    tracker.start();
    ASSERT_TRUE(listening(*backend));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(backend->open_sources(), 1u);
}

// A desktop that lets no application read keys says so once, in its own words; a listener that
// failed for another reason warns and is tried again at the next start.
TEST(RecentInputTracker, AFailedStartIsTriedAgainUnlessTheDesktopReadsNoKeys) {
    const struct {
        const char* name;
        platform::keyboard::SyntheticKeyBackendOptions options;
        log::Level level;
        const char* line;
        std::size_t lines_after_two_starts;
    } cases[] = {
        {"no keys on this desktop",
         {.input_possible = false, .open_error = std::nullopt},
         log::Level::Info,
         "This desktop lets no application read key presses; corrections are learned without "
         "noticing Enter or Delete in the field",
         1},
        {"the key source does not open",
         {.input_possible = true, .open_error = "the device is gone"},
         log::Level::Warn,
         "Failed to start recent input tracker listener: ",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wim_dax::test::LogCapture logs;
        auto backend = std::make_shared<SyntheticKeyBackend>(c.options);
        RecentInputTracker tracker(backend);
        for (int attempt = 1; attempt <= 2; ++attempt) {
            const auto expected = std::min<std::size_t>(attempt, c.lines_after_two_starts);
            tracker.start();
            const bool retried = c.lines_after_two_starts == 2;
            for (int i = 0; i < 1000 && (logs.count(c.level, c.line) < expected ||
                                         tracker.started() == retried);
                 ++i)
                std::this_thread::sleep_for(2ms);
            EXPECT_EQ(logs.count(c.level, c.line), expected);
            EXPECT_EQ(tracker.started(), !retried);
        }
        EXPECT_FALSE(logs.contains("Global shortcuts")) << "no word on shortcuts";
        EXPECT_FALSE(tracker.last_enter_at());
        EXPECT_FALSE(tracker.last_delete_at());
    }
}

}  // namespace
}  // namespace wim_dax::correction_tracker
