// The application's side of the accessibility service: what its calls give when the service
// cannot start or ends, and that the next call starts it again. The desktop tests run the real
// service program; these use stand-ins that answer as it does.

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/accessibility/service_accessibility.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::accessibility {
namespace {

namespace fs = std::filesystem;

// The shell line of a stand-in that takes the id of the request in `line`.
const std::string kReadId =
    "  id=$(printf '%s' \"$line\" | sed 's/.*\"id\":\\([0-9]*\\).*/\\1/')\n";

// A stand-in service: `loop` reads and answers the requests; every start is counted in
// `starts`.
fs::path stand_in_service(const fs::path& dir, const std::string& loop) {
    const fs::path script = dir / "service.sh";
    test::write_file(script,
                     "#!/bin/sh\necho started >> '" + (dir / "starts").string() + "'\n" + loop);
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// A service that answers each of its first `answers` requests with an element and then ends.
fs::path one_shot_service(const fs::path& dir, int answers) {
    return stand_in_service(dir,
                            "i=0\n"
                            "while [ $i -lt " +
                                std::to_string(answers) + " ] && read line; do\n" + kReadId +
                                "  printf '{\"element\":7,\"id\":%s}\\n' \"$id\"\n"
                                "  i=$((i+1))\n"
                                "done\n");
}

std::size_t starts_in(const fs::path& dir) {
    const std::string log = test::read_file(dir / "starts");
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
}

TEST(ServiceAccessibility, AMissingProgramFailsWithASentenceAndIsNotTrusted) {
    test::TempHome home;
    ServiceAccessibility service(home.root() / "no-such-service");
    EXPECT_FALSE(service.is_trusted());
    const auto read = service.read_focused_element(1);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), "Could not start the accessibility service: No such file or directory");
}

TEST(ServiceAccessibility, AnElementOfAServiceThatEndedFailsAndTheNextCallStartsItAgain) {
    test::TempHome home;
    ServiceAccessibility service(one_shot_service(home.root(), 1));
    auto element = service.read_focused_element(42);
    ASSERT_TRUE(element.has_value()) << element.error();
    ASSERT_NE(*element, nullptr);

    // The service has ended after its one answer: the element reads as unreadable and secret.
    const SelectedTextRead selection = (*element)->selected_text();
    EXPECT_EQ(selection.kind, SelectedTextRead::Kind::Unsupported);
    EXPECT_EQ(selection.error_code, -1);
    const AttributeRead value = (*element)->read_text_attribute(TextAttribute::Value);
    EXPECT_FALSE(value.text);
    EXPECT_EQ(value.error_code, -1);
    EXPECT_EQ((*element)->identity(), std::nullopt);
    EXPECT_EQ((*element)->process_id(), std::nullopt);
    EXPECT_TRUE((*element)->is_secret()) << "an element nobody can ask is never read";
    EXPECT_EQ(service.create_observer(42, **element), nullptr);

    auto again = service.read_focused_element(42);
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_NE(*again, nullptr);
    EXPECT_EQ(starts_in(home.root()), 2u);
}

TEST(ServiceAccessibility, AServiceThatEndsWithoutAnAnswerFailsTheCall) {
    test::TempHome home;
    ServiceAccessibility service(one_shot_service(home.root(), 0));
    const auto read = service.read_desktop_focused_element();
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), "The accessibility service stopped.");
}

// A service whose first answer comes five seconds late; each answer is an address that names the
// pid of its request.
fs::path slow_address_service(const fs::path& dir) {
    return stand_in_service(
        dir,
        "n=0\n"
        "while read line; do\n"
        "  n=$((n+1))\n"
        "  [ $n -eq 1 ] && sleep 5\n" +
            kReadId +
            "  pid=$(printf '%s' \"$line\" | sed -n 's/.*\"pid\":\\([0-9]*\\).*/\\1/p')\n"
            "  printf '{\"address\":\"http://example.org/%s\",\"id\":%s}\\n' \"${pid:-none}\" "
            "\"$id\"\n"
            "done\n");
}

TEST(ServiceAccessibility, APageAddressLaterThanItsLimitIsNoneAndTheServiceGoesOn) {
    test::TempHome home;
    ServiceAccessibility service(slow_address_service(home.root()));
    const auto started = std::chrono::steady_clock::now();
    const auto late = service.read_page_address(42, std::chrono::milliseconds(300));
    ASSERT_TRUE(late.has_value()) << late.error();
    EXPECT_EQ(*late, std::nullopt);
    // A hang guard, ten times the limit, against a read that waited for the late answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));

    // The late answer comes first and belongs to nobody.
    const auto next = service.read_page_address(std::nullopt, std::chrono::seconds(30));
    ASSERT_TRUE(next.has_value()) << next.error();
    EXPECT_EQ(*next, "http://example.org/none");
    const auto with_pid = service.read_page_address(7, std::chrono::seconds(30));
    ASSERT_TRUE(with_pid.has_value()) << with_pid.error();
    EXPECT_EQ(*with_pid, "http://example.org/7");
    EXPECT_EQ(starts_in(home.root()), 1u) << "a late answer does not end the service";
}

}  // namespace
}  // namespace wim_dax::accessibility
