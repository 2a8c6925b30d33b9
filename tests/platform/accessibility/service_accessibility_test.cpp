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

// A service that answers each of its first `answers` requests with an element and then ends;
// every start is counted in `starts`.
fs::path one_shot_service(const fs::path& dir, int answers) {
    const fs::path script = dir / "service.sh";
    test::write_file(script,
                     "#!/bin/sh\n"
                     "echo started >> '" +
                         (dir / "starts").string() +
                         "'\n"
                         "i=0\n"
                         "while [ $i -lt " +
                         std::to_string(answers) +
                         " ] && read line; do\n"
                         "  id=$(printf '%s' \"$line\" | sed 's/.*\"id\":\\([0-9]*\\).*/\\1/')\n"
                         "  printf '{\"element\":7,\"id\":%s}\\n' \"$id\"\n"
                         "  i=$((i+1))\n"
                         "done\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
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

}  // namespace
}  // namespace wim_dax::accessibility
