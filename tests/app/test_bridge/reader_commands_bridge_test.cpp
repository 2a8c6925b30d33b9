// The Reader's document commands in the real wim_dax binary, called as the Reader page calls
// them.
#include <filesystem>

#include <gtest/gtest.h>

#include "app/settings_store_file.h"
#include "app/test_bridge/running_app_session.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"
#include "support/process.h"

namespace wim_dax::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using ReaderCommandsBridge = test_bridge::RunningAppSession;

TEST_F(ReaderCommandsBridge, OpensADocumentAndRefusesBadTransforms) {
    home_.set_env("WIM_DAX_READER_EXTRACTOR", (home_.root() / "no-extractor.py").string());
    const fs::path notes = home_.root() / "notes.md";
    test::write_file(notes, "# Notes\n\nFirst   paragraph.\r\n\n\nSecond one.");
    start();

    const json opened = invoke(1, "read_reader_document", {{"sourcePath", notes.string()}});
    ASSERT_EQ(opened["status"], "ok") << opened.dump();
    const auto& document = opened["data"];
    EXPECT_EQ(document["kind"], "markdown");
    EXPECT_EQ(document["name"], "notes.md");
    EXPECT_EQ(document["extraction_engine"], "native-fallback");
    EXPECT_EQ(document["text"], "# Notes\n\nFirst paragraph.\n\nSecond one.");
    EXPECT_EQ(document["sections"].size(), 1u);
    EXPECT_EQ(document["word_count"], 6);
    EXPECT_TRUE(fs::exists(home_.data_dir() / "com.tavrolin.wimdax/reader/library.json"));

    EXPECT_EQ(invoke(2, "read_reader_document", {{"sourcePath", "/tmp/archive.tar.gz"}})["error"],
              "'/tmp/archive.tar.gz' is not a readable file.");
    EXPECT_EQ(invoke(3, "reader_transform_text", {{"text", " \n "}, {"task", "x"}})["error"],
              "There is no document text to transform.");
    EXPECT_EQ(invoke(4, "reader_transform_text", {{"text", "Words"}, {"task", "Summarize"}})["error"],
              "Unknown Reader transform task: Summarize");
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

TEST_F(ReaderCommandsBridge, ExtractsWithThePythonHelperAndTransformsThroughTheProvider) {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        home_.unset_env(name);
    }
    test::FakeHttpServer provider;
    provider.on("POST", "/v1/chat/completions",
                test::ScriptedResponse{.body = R"({"choices": [{"message": {"content": "- Buy milk"}}]})"});
    test::write_settings_store(home_.data_dir() / "com.tavrolin.wimdax", [&](json& s) {
        s["post_process_provider_id"] = "custom";
        for (auto& entry : s["post_process_providers"]) {
            if (entry["id"] == "custom") {
                entry["base_url"] = provider.base_url() + "/v1";
            }
        }
        s["post_process_models"]["custom"] = "bridge-model";
    });
    const fs::path book = home_.root() / "book.docx";
    const auto made = test::run_process(
        {"/usr/bin/python3", "-c",
         "import docx, sys\nd = docx.Document()\nd.add_paragraph('Buy milk tomorrow.')\n"
         "d.add_paragraph('Then read.')\nd.save(sys.argv[1])",
         book.string()});
    ASSERT_EQ(made.exit_code, 0) << made.output;
    home_.set_env("WIM_DAX_READER_PYTHON", "/usr/bin/python3");
    start();

    const json opened = invoke(1, "read_reader_document", {{"sourcePath", book.string()}});
    ASSERT_EQ(opened["status"], "ok") << opened.dump();
    EXPECT_EQ(opened["data"]["extraction_engine"], "python-docx");
    EXPECT_EQ(opened["data"]["text"], "Buy milk tomorrow.\n\nThen read.");

    const json items = invoke(2, "reader_transform_text",
                              {{"text", opened["data"]["text"]}, {"task", "action_items"}});
    ASSERT_EQ(items["status"], "ok") << items.dump();
    EXPECT_EQ(items["data"], "- Buy milk");
    const auto sent = provider.requests("POST", "/v1/chat/completions");
    ASSERT_EQ(sent.size(), 1u);
    const json request = json::parse(sent[0].body);
    EXPECT_EQ(request["model"], "bridge-model");
    EXPECT_TRUE(request["messages"].back()["content"].get<std::string>().ends_with(
        "Document:\nBuy milk tomorrow.\n\nThen read."));
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

}  // namespace
}  // namespace wim_dax::app
