// The Hugging Face token commands against a fake hub on 127.0.0.1: what is sent, what is
// stored, which texts come back, and where the reported token comes from; and the access pages
// handed to a recording opener.
#include "commands/speech_analysis/hugging_face_token_commands.h"

#include <gtest/gtest.h>

#include "platform/secrets/memory_secret_store.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::speech_analysis {
namespace {

using nlohmann::json;
namespace commands = wim_dax::commands::speech_analysis;

// Stands in for the desktop opener. Setting failure makes open_url fail with that text; the path
// methods succeed and record nothing.
class ScriptedOpener final : public opener::Opener {
public:
    std::expected<void, std::string> open_url(std::string_view url) override {
        // Recorded before the failure check, so a failed attempt counts in opened too.
        opened.emplace_back(url);
        if (failure) {
            return std::unexpected(*failure);
        }
        return {};
    }
    std::expected<void, std::string> open_path(const std::filesystem::path&) override { return {}; }
    std::expected<void, std::string> reveal_path(const std::filesystem::path&) override {
        return {};
    }
    std::vector<std::string> opened;
    std::optional<std::string> failure;
};

// Registers the real commands on a dispatcher of its own, with an in-memory secret store, a fake
// hub and the scripted opener behind them. Tests change hub_url_, the store or the opener between
// calls to steer the next call.
class HuggingFaceToken : public ::testing::Test {
protected:
    HuggingFaceToken() {
        // A token in the environment of whoever runs the tests would otherwise change the reported
        // source.
        for (const char* name : {"HF_TOKEN", "HUGGINGFACE_HUB_TOKEN", "HUGGING_FACE_HUB_TOKEN"}) {
            home_.unset_env(name);
        }
        // The function reads hub_url_ at each call, so a test can point the commands at another
        // address after they are registered.
        services_.hub_base_url = [this] { return hub_url_; };
        // The aliasing constructor with an empty owner makes a shared_ptr that points at services_
        // without owning it, so nothing tries to delete a member. It also keeps nothing alive:
        // services_ has to outlive commands_, which holds because commands_ is declared after it
        // and is destroyed first.
        EXPECT_TRUE(commands::register_hugging_face_token_commands(
            commands_, std::shared_ptr<const commands::HuggingFaceTokenServices>(
                           std::shared_ptr<void>(), &services_)));
    }

    platform::CommandResult call(std::string_view name, const json& arguments = json::object()) {
        return commands_.invoke(name, "main", arguments);
    }
    // Reads the store directly, past the commands. An empty optional means no token is stored;
    // value() throws if the store itself reports an error.
    std::optional<std::string> stored() {
        return secrets_->get(commands::kHuggingFaceTokenKey).value();
    }

    test::TempHome home_;
    test::FakeHttpServer hub_;
    std::string hub_url_ = hub_.base_url();
    std::shared_ptr<secrets::MemorySecretStore> secrets_ =
        std::make_shared<secrets::MemorySecretStore>();
    std::shared_ptr<ScriptedOpener> opener_ = std::make_shared<ScriptedOpener>();
    // Declared after secrets_ and opener_ because it copies both pointers while the fixture is
    // being built.
    commands::HuggingFaceTokenServices services_{.secrets = secrets_, .opener = opener_};
    platform::CommandDispatcher commands_;
};

// A brace list whose elements are all pairs starting with a string becomes a JSON object, not an
// array.
const json kKeychain = {{"configured", true}, {"source", "wim_dax_keychain"}};
// The source key is present and null, so an answer that left it out would not compare equal.
const json kNone = {{"configured", false}, {"source", nullptr}};

TEST_F(HuggingFaceToken, AcceptedTokenIsSentAsBearerAndStoredTrimmed) {
    hub_.on("GET", "/api/whoami-v2", test::ScriptedResponse{.body = R"({"name":"someone"})"});
    home_.set_env("HF_TOKEN", "from-the-environment");

    const auto accepted = call("set_hugging_face_token", {{"token", " \t tok\n"}});
    ASSERT_TRUE(accepted) << accepted.error();
    // The answer to storing names the keychain even though HF_TOKEN is set; the status command,
    // asked below, names the environment.
    EXPECT_EQ(json(*accepted), kKeychain);
    // The comparison above goes through json, which sorts its keys, so the first key of the answer
    // itself is checked separately.
    EXPECT_EQ(accepted->begin().key(), "configured");
    ASSERT_EQ(hub_.requests("GET", "/api/whoami-v2").size(), 1u);
    EXPECT_EQ(hub_.requests("GET", "/api/whoami-v2")[0].header("Authorization"), "Bearer tok");
    EXPECT_EQ(stored(), "tok");
    // The environment still wins for the status, before and after the stored token goes.
    EXPECT_EQ(json(*call("get_hugging_face_token_status"))["source"], "environment");
    EXPECT_EQ(json(*call("clear_hugging_face_token"))["source"], "environment");
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(HuggingFaceToken, RefusalsKeepTheEarlierToken) {
    ASSERT_TRUE(secrets_->set(commands::kHuggingFaceTokenKey, "earlier"));
    const std::string host = hub_url_.substr(std::string("http://").size());
    const std::string rejected = "Hugging Face rejected this token. Use a valid read token from " +
                                 host + "/settings/tokens.";
    // 401 and 403 share the text about a rejected token. Other statuses are reported by number and
    // reason phrase, and 599, which has no registered phrase, gets a placeholder.
    const struct {
        int status;
        std::string error;
    } cases[] = {
        {401, rejected},
        {403, rejected},
        {402, "Failed to validate Hugging Face token: HTTP 402 Payment Required"},
        {404, "Failed to validate Hugging Face token: HTTP 404 Not Found"},
        {500, "Failed to validate Hugging Face token: HTTP 500 Internal Server Error"},
        {599, "Failed to validate Hugging Face token: HTTP 599 <unknown status code>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Scripts the same path anew on each round; the expected texts hold only if the newest
        // answer replaces the one before.
        hub_.on("GET", "/api/whoami-v2", test::ScriptedResponse{.status = c.status});
        const auto refused = call("set_hugging_face_token", {{"token", "new"}});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), c.error);
        EXPECT_EQ(stored(), "earlier");
    }

    // No server is expected on port 1, so the connection fails before there is an HTTP status. The
    // reason comes from the network layer, so the checks ask for the prefix and some text after
    // it, not for exact words.
    hub_url_ = "http://127.0.0.1:1";
    const auto unreachable = call("set_hugging_face_token", {{"token", "new"}});
    ASSERT_FALSE(unreachable);
    EXPECT_TRUE(unreachable.error().starts_with("Failed to validate Hugging Face token: "))
        << unreachable.error();
    EXPECT_NE(unreachable.error(), "Failed to validate Hugging Face token: ");
    EXPECT_EQ(stored(), "earlier");
}

TEST_F(HuggingFaceToken, BlankTokenDeletesAndStatusWalksTheSources) {
    ASSERT_TRUE(secrets_->set(commands::kHuggingFaceTokenKey, "earlier"));
    EXPECT_EQ(json(*call("get_hugging_face_token_status")), kKeychain);
    const auto blank = call("set_hugging_face_token", {{"token", " \t\r\n "}});
    ASSERT_TRUE(blank) << blank.error();
    EXPECT_EQ(json(*blank), kNone);
    EXPECT_EQ(stored(), std::nullopt);
    // A token of nothing but white space means delete, and it does so without asking the hub.
    EXPECT_TRUE(hub_.requests().empty());

    // Clearing with nothing stored is no error.
    const auto cleared = call("clear_hugging_face_token");
    ASSERT_TRUE(cleared) << cleared.error();
    EXPECT_EQ(json(*cleared), kNone);

    // A blank variable is skipped; the command-line tools' file is the last source.
    home_.set_env("HF_TOKEN", "   ");
    test::write_file(home_.home() / ".cache" / "huggingface" / "token", "cli-token\n");
    EXPECT_EQ(json(*call("get_hugging_face_token_status")),
              json({{"configured", true}, {"source", "hf_cli_cache"}}));
    // Now the environment and the tools' file both hold a token, and the environment comes first.
    home_.set_env("HUGGING_FACE_HUB_TOKEN", "env-token");
    EXPECT_EQ(json(*call("get_hugging_face_token_status"))["source"], "environment");

    secrets_->fail_with("The keyring is locked.");
    const auto failing_clear = call("clear_hugging_face_token");
    ASSERT_FALSE(failing_clear);
    EXPECT_EQ(failing_clear.error(), "The keyring is locked.");
    // A blank token takes the delete path, so this covers a failing delete reached through the set
    // command.
    const auto failing_blank = call("set_hugging_face_token", {{"token", ""}});
    ASSERT_FALSE(failing_blank);
    EXPECT_EQ(failing_blank.error(), "The keyring is locked.");
    // The hub has to accept the token here; otherwise the call would end at validation and never
    // reach the failing write.
    hub_.on("GET", "/api/whoami-v2", test::ScriptedResponse{});
    const auto failing_write = call("set_hugging_face_token", {{"token", "tok"}});
    ASSERT_FALSE(failing_write);
    EXPECT_EQ(failing_write.error(), "The keyring is locked.");
}

TEST_F(HuggingFaceToken, AccessPageOpensOnlyHubAddresses) {
    // The access check wants an https address on the hub, which the fake server's http address is
    // not. No request is sent there: the opener just records the address.
    hub_url_ = "https://huggingface.co";
    const auto opened =
        call("open_speech_analysis_model_access_page", {{"modelId", "pyannote-3-1"}});
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(json(*opened), nullptr);
    EXPECT_EQ(opener_->opened,
              std::vector<std::string>{"https://huggingface.co/pyannote/speaker-diarization-3.1"});

    // Model ids are case-sensitive, so the capital P makes the id unknown. A known model without a
    // page gets a different text, built from its label.
    const struct {
        std::string_view model_id;
        std::string error;
    } refusals[] = {
        {"Pyannote-3-1", "Unknown speech analysis model 'Pyannote-3-1'."},
        {"no_speaker_labels", "No Speaker Labels has no access page URL."},
    };
    for (const auto& r : refusals) {
        const auto refused =
            call("open_speech_analysis_model_access_page", {{"modelId", r.model_id}});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), r.error);
    }
    // The page address comes out in lower case while the base keeps its capitals, so the two no
    // longer match and the page is refused.
    hub_url_ = "https://HuggingFace.co";
    const auto foreign =
        call("open_speech_analysis_model_access_page", {{"modelId", "pyannote-3-1"}});
    ASSERT_FALSE(foreign);
    EXPECT_TRUE(foreign.error().find(" has an unsupported access page URL: "
                                     "https://huggingface.co/pyannote/speaker-diarization-3.1") !=
                std::string::npos)
        << foreign.error();
    // Still the one address from the first call: none of the refusals reached the opener.
    EXPECT_EQ(opener_->opened.size(), 1u);

    hub_url_ = "https://huggingface.co";
    opener_->failure = "No browser is set up.";
    const auto failed =
        call("open_speech_analysis_model_access_page", {{"modelId", "emotion2vec-plus-large"}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Failed to open Hugging Face access page: No browser is set up.");

    const struct {
        std::string_view url;
        bool accepted;
    } prefixes[] = {
        {"https://huggingface.co/org/model", true},  {"https://huggingface.co/", true},
        {"https://huggingface.co", false},           {"http://huggingface.co/org/model", false},
        {"https://HuggingFace.co/org/model", false}, {"https://huggingface.com/org/model", false},
    };
    for (const auto& p : prefixes) {
        EXPECT_EQ(commands::is_hub_access_url(p.url, "https://huggingface.co"), p.accepted)
            << p.url;
    }
}

}  // namespace
}  // namespace wim_dax::speech_analysis
