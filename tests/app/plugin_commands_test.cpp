// The plugin commands through the application's bridge: file reads only inside the canonical
// fs scope, and the opener only for the addresses its scope holds, run by a stand-in xdg-open.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/page_file_access.h"
#include "commands/plugins/plugin_commands.h"
#include "core/storage/storage_paths.h"
#include "headless_bridge.h"
#include "platform/opener/xdg_opener.h"
#include "support/file_bytes.h"

namespace wim_dax::app {
namespace {

namespace fs = std::filesystem;

// Runs the page-facing plugin commands for files, addresses, app facts and message dialogs through
// a headless bridge, and compares their answers word for word. SetUp lays out a data folder, a
// resource folder and decoys beside them, then hands the app its file access. A test adds any
// further service it needs, such as the opener, then calls start() and sends commands by name with
// JSON arguments. What a command did outside its answer is read back from disk, as with the
// addresses the opener passed on. The mail address cleaner is a plain function and is tested
// without the bridge.
class PluginCommands : public test::HeadlessBridge {
protected:
    void SetUp() override {
        resources_ = home_.override_dir("WIM_DAX_RESOURCE_DIR");
        data_ = *core::app_data_dir();
        fs::create_directories(data_ / "sub");
        fs::create_directories(resources_ / "resources");
        write(data_ / "notes.txt", "hello");
        write(data_ / "model.bin", "");
        // Extending an empty file gives it the size without writing the bytes. This one is
        // 67,108,865 bytes, one over 64 MB; it is over the 16 MB limit too, so its expected
        // message shows that the larger limit is the one reported.
        fs::resize_file(data_ / "model.bin", (64u << 20) + 1);
        write(data_ / "long.wav", "");
        // 16,777,217 bytes: one over the limit for bytes sent as numbers but well under 64 MB, so
        // only the smaller limit can refuse it.
        fs::resize_file(data_ / "long.wav", (16u << 20) + 1);
        // The length is given because the text begins with a zero byte; without it the string
        // would end there and the file would be empty.
        write(data_ / "sub" / "deep.bin", std::string("\x00\xff\n", 3));
        write(resources_ / "resources" / "tone.txt", "tone");
        outside_ = home_.root() / "outside.txt";
        write(outside_, "secret");
        // One link leads out of the data folder and one stays inside, so a check of the link's own
        // location would treat both alike; only the resolved target tells them apart.
        fs::create_symlink(outside_, data_ / "link-out");
        fs::create_symlink(data_ / "notes.txt", data_ / "link-in");
        // A sibling whose full path starts with the same characters as the data folder's. A scope
        // check by text prefix would let it through; one by whole path components does not.
        fs::create_directories(data_.string() + "-evil");
        write(data_.string() + "-evil/x.txt", "evil");
        app_->manage<file_access::FileAccess>(scoped_page_file_access(app_->authority()));
    }
    // Replaces what the file held. The stream is a temporary, closed at the end of the statement,
    // so the bytes are on disk before a following resize or command. The parent folder must exist
    // already: a failed open goes unreported here.
    static void write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fs::path data_;
    fs::path resources_;
    fs::path outside_;
};

// Refusals quote the path as the page gave it, with its ".." or link name, not the resolved one.
// Asking whether an outward link exists is an error too, rather than true or false, while a
// missing file inside the scope answers false. The folder case passes the scope and fails only at
// the read.
TEST_F(PluginCommands, FilesAreReadOnlyInsideTheCanonicalScope) {
    start();
    const std::string outside_message = " is outside the folders pages may read.";
    const struct {
        const char* name;
        std::string command;
        std::string path;
        nlohmann::ordered_json data;  // null with an error
        std::string error;
    } cases[] = {
        {"a file of the data folder", "plugin:fs|read_text_file", (data_ / "notes.txt").string(),
         "hello", ""},
        {"bytes, deeper down",
         "plugin:fs|read_file",
         (data_ / "sub/deep.bin").string(),
         {0, 255, 10},
         ""},
        {"the data folder itself", "plugin:fs|exists", data_.string(), true, ""},
        {"a missing file inside", "plugin:fs|exists", (data_ / "none.txt").string(), false, ""},
        {"the resource folder", "plugin:fs|read_text_file",
         (resources_ / "resources/tone.txt").string(), "tone", ""},
        {"a link that stays inside", "plugin:fs|read_text_file", (data_ / "link-in").string(),
         "hello", ""},
        {"up and out", "plugin:fs|read_text_file", (data_ / "../../outside.txt").string(), nullptr,
         "The path " + (data_ / "../../outside.txt").string() + outside_message},
        {"up and back in", "plugin:fs|read_text_file", (data_ / "sub/../notes.txt").string(),
         "hello", ""},
        {"a link pointing out", "plugin:fs|read_text_file", (data_ / "link-out").string(), nullptr,
         "The path " + (data_ / "link-out").string() + outside_message},
        {"a link pointing out, asked if it exists", "plugin:fs|exists",
         (data_ / "link-out").string(), nullptr,
         "The path " + (data_ / "link-out").string() + outside_message},
        {"a folder whose name begins like the data folder's", "plugin:fs|read_text_file",
         data_.string() + "-evil/x.txt", nullptr,
         "The path " + data_.string() + "-evil/x.txt" + outside_message},
        {"a relative path", "plugin:fs|read_text_file", "notes.txt", nullptr,
         "The path notes.txt is not absolute, so it is outside the folders pages may read."},
        {"a system file", "plugin:fs|stat", "/etc/passwd", nullptr,
         "The path /etc/passwd" + outside_message},
        {"a file over the size a page reads", "plugin:fs|read_file", (data_ / "model.bin").string(),
         nullptr,
         "The file " + (data_ / "model.bin").string() +
             " is larger than 64 MB, more than a page may read."},
        {"a file over the size a page takes as numbers", "plugin:fs|read_file",
         (data_ / "long.wav").string(), nullptr,
         "The file " + (data_ / "long.wav").string() +
             " is larger than 16 MB, more than a page may read as bytes."},
        {"a folder", "plugin:fs|read_text_file", (data_ / "sub").string(), nullptr,
         "The file " + (data_ / "sub").string() + " cannot be read: Invalid argument."},
    };
    for (const auto& c : cases) {
        const auto answer = call(c.command, {{"path", c.path}});
        if (c.error.empty()) {
            // The whole answer is compared, so an extra or missing key fails as well as wrong
            // data.
            EXPECT_EQ(answer, (nlohmann::ordered_json{{"status", "ok"}, {"data", c.data}}))
                << c.name;
        } else {
            // A command that wrongly succeeds has no error text, so the empty default fails the
            // comparison.
            EXPECT_EQ(answer.value("error", ""), c.error) << c.name;
        }
    }
    // Facts of both ends: the link is reported as a link, yet the type and size are its target's,
    // the 5 bytes of "hello".
    const auto facts = data("plugin:fs|stat", {{"path", (data_ / "link-in").string()}});
    EXPECT_EQ(facts["isSymlink"], true);
    EXPECT_EQ(facts["isFile"], true);
    EXPECT_EQ(facts["size"], 5);
    EXPECT_EQ(data("plugin:fs|stat", {{"path", data_.string()}})["isDirectory"], true);
}

// What survives keeps its spelling and order, as BODY does; other fields go, even one spelled
// %61ttach, where %61 is "a". Empty fields between ampersands vanish, a name without a value
// stays, and the question mark goes when no field is left. An address of another scheme comes back
// whole, attach included.
TEST(MailAddressWithoutExtras, KeepsRecipientsSubjectAndBodyOnly) {
    const struct {
        const char* given;
        const char* opened;
    } cases[] = {
        {"mailto:a@example.test", "mailto:a@example.test"},
        {"mailto:a@example.test?subject=Hi%20there&body=Text",
         "mailto:a@example.test?subject=Hi%20there&body=Text"},
        {"mailto:a@example.test?attach=/etc/passwd", "mailto:a@example.test"},
        {"MAILTO:a@example.test?Attachment=x&BODY=b", "MAILTO:a@example.test?BODY=b"},
        {"mailto:a@example.test?%61ttach=x&subject=s", "mailto:a@example.test?subject=s"},
        {"mailto:a@example.test?cc=b@example.test&bcc=c@example.test&in-reply-to=x&body=b",
         "mailto:a@example.test?body=b"},
        {"mailto:a@example.test?&&subject", "mailto:a@example.test?subject"},
        {"https://example.test/?attach=x", "https://example.test/?attach=x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commands::plugins::mail_address_without_extras(c.given), c.opened) << c.given;
    }
}

TEST_F(PluginCommands, TheOpenerTakesWebMailAndPhoneAddressesOnlyAsOneArgument) {
    // A stand-in xdg-open that records each argument on a line of its own.
    const auto bin = home_.root() / "bin";
    fs::create_directories(bin);
    const auto record = home_.root() / "opened.txt";
    // Appending lets the record gather every call in order. An address split into several
    // arguments would take several lines.
    write(bin / "xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                                record.string() + "'; done\n");
    // Without the execute permission the lookup along PATH would pass this file over.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    home_.set_env("PATH", bin.string() + ":" + std::getenv("PATH"));
    app_->manage<opener::Opener>(std::make_shared<opener::XdgOpener>());
    start();
    // A shell would run the touch and create the file "pwned", and would cut the address at the
    // ampersand and the semicolon.
    const std::string tricky =
        "https://example.test/a?b=1&c=$(touch " + (home_.root() / "pwned").string() + ");d";
    const std::vector<std::string> opened{"mailto:someone@example.test", "tel:+15551234",
                                          "http://example.test/", tricky};
    for (const auto& url : opened) {
        EXPECT_EQ(call("plugin:opener|open_url", {{"url", url}})["status"], "ok") << url;
    }
    // A mail client is given no attachment from a page's address.
    EXPECT_EQ(
        call("plugin:opener|open_url",
             {{"url", "mailto:a@example.test?subject=Hi&attach=/etc/passwd&body=x"}})["status"],
        "ok");
    // The last address has an allowed scheme behind a leading space, and is refused as it stands
    // rather than trimmed.
    for (const std::string url :
         {"file:///etc/passwd", "javascript:alert(1)", "ftp://x.test/", " https://example.test/"}) {
        EXPECT_EQ(error("plugin:opener|open_url", {{"url", url}}),
                  "The address " + url + " is not one that pages may open.");
    }
    // Read straight after the calls with no wait, so the test relies on open_url answering only
    // once the script has written its line.
    std::vector<std::string> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    // Five lines in call order: the four addresses unchanged and the mail address without its
    // attach field. A refused address that reached the script would add a sixth.
    std::vector<std::string> expected = opened;
    expected.push_back("mailto:a@example.test?subject=Hi&body=x");
    EXPECT_EQ(lines, expected) << "each address whole, as the only argument";
    EXPECT_FALSE(fs::exists(home_.root() / "pwned")) << "no shell saw the address";
}

TEST_F(PluginCommands, TheAppAnswersItsNameAndVersionAndUnbuiltKeysAreNotFound) {
    start();
    EXPECT_EQ(data("plugin:app|version"), app_->context().config.version);
    EXPECT_EQ(data("plugin:app|name"), "Wim Dax");
    // Two different refusals: this key gets past the permission check and has no handler, while
    // the next is stopped by the check itself.
    EXPECT_EQ(error("plugin:store|get"), "Command plugin:store|get not found");
    EXPECT_EQ(error("plugin:os|locale"), "Command plugin:os|locale not allowed by ACL");
    // The same command that the main tests use is refused for the overlay's label. No path is
    // sent, so the permission is settled before the arguments matter.
    EXPECT_EQ(error("plugin:fs|read_file", {}, "recording_overlay"),
              "Command plugin:fs|read_file not allowed by ACL");
}

// The message dialog answers the label of the button pressed, in every button shape the pages
// send; with no display nobody presses one, so it answers the label that closing gives.
TEST_F(PluginCommands, AMessageAnswersTheLabelThatClosingTheDialogGives) {
    start();
    const struct {
        nlohmann::ordered_json buttons;  // null: none sent
        // The label expected when the dialog closes unanswered: the last of the set, so three
        // custom labels give the third, "Keep editing", and a single button gives its own.
        std::string answer;
        std::string error;
    } cases[] = {
        {nullptr, "Ok", ""},
        {"OkCancel", "Cancel", ""},
        {"YesNo", "No", ""},
        {{{"OkCustom", "Got it"}}, "Got it", ""},
        {{{"OkCancelCustom", {"Enable", "Cancel"}}}, "Cancel", ""},
        {{{"YesNoCancelCustom", {"Save", "Discard", "Keep editing"}}}, "Keep editing", ""},
        {{{"OkCancelCustom", {"Enable"}}},
         "",
         R"(The dialog's buttons {"OkCancelCustom":["Enable"]} are not a known set.)"},
        {"Maybe", "", R"(The dialog's buttons "Maybe" are not a known set.)"},
    };
    for (const auto& c : cases) {
        nlohmann::ordered_json args = {{"message", "Enable the local HTTP API?"}};
        // A null row leaves the key out altogether, which is how the default single "Ok" is
        // reached.
        if (!c.buttons.is_null())
            args["buttons"] = c.buttons;
        const auto answer = call("plugin:dialog|message", args);
        if (c.error.empty()) {
            EXPECT_EQ(answer["data"], c.answer) << answer.dump();
        } else {
            // The message repeats the rejected buttons as compact JSON, so a two-button set with
            // one label can be told from an unknown name.
            EXPECT_EQ(answer.value("error", ""), c.error) << answer.dump();
        }
    }
}

}  // namespace
}  // namespace wim_dax::app
