// The creative audio routes over a real server with a temporary data folder: the built-in
// catalogue as the model pages see it, the refusals of a download, and a sound generation's
// request as the generator receives it.
#include "http_api/creative_audio_routes.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "http_api/story_sound_generator.h"
#include "support/temp_home.h"

namespace wim_dax::http_api {
namespace {

using Json = nlohmann::ordered_json;

// Answers every request with its item, or with `failure` when one is set.
class FakeSoundGenerator final : public StorySoundGenerator {
public:
    // Stores the request before it looks at `failure`, so a generation that fails is still seen by
    // last(). The tests rely on this to check what a refused generator was asked for.
    std::expected<story_studio::StoryAudioItem, std::string> generate(
        const story_studio::GenerateStorySoundRequest& request) override {
        // generate() is called from the server's side and last() from the test body, so both take
        // the same lock around `last_`.
        std::lock_guard lock(mutex_);
        last_ = request;
        if (failure) {
            return std::unexpected(*failure);
        }
        // Most members are copied from the request, so a test can tell from the reply what the
        // route passed in. The title gets a prefix: "Rain" comes back as "SFX - Rain", and an
        // empty title as "SFX - ".
        return story_studio::StoryAudioItem{.id = request.render_id,
                                            .kind = story_studio::StoryAudioKind::Sound,
                                            .project_id = request.project_id,
                                            .title = "SFX - " + request.title,
                                            .script_text = request.prompt,
                                            .output_path = "/stories/sound.wav",
                                            .duration_ms = 1000,
                                            .sample_rate_hz = 44100,
                                            .sound_mode = request.mode,
                                            .source_model_id = request.model_id};
    }
    // Hands the recorded request over and leaves none behind. A second call without a generation
    // in between gives nullopt, so a test cannot take an earlier request for a new one.
    std::optional<story_studio::GenerateStorySoundRequest> last() {
        std::lock_guard lock(mutex_);
        return std::exchange(last_, std::nullopt);
    }

    // Stays set until a test changes it, so each generation after that fails with the same text.
    std::optional<std::string> failure;

private:
    std::mutex mutex_;
    std::optional<story_studio::GenerateStorySoundRequest> last_;
};

struct CreativeAudioRoutes : ::testing::Test {
    CreativeAudioRoutes() {
        // The constructor body runs once the members below are built, so `settings`, `events` and
        // `sounds` already exist when the routes receive them.
        api.serve_with(
            RouteState(api.loopback, settings, {}, {.events = events, .sounds = sounds}));
    }

    // The order of declaration matters: `settings` is made from both `home` and `api`, and
    // `events` points into `api`, so these two have to be built first and destroyed last.
    wim_dax::test::TempHome home;
    test::ApiTestServer api;
    std::shared_ptr<settings::SettingsService> settings = api.settings_in(home.data_dir());
    // The server's own recorder, which outlives the server.
    std::shared_ptr<platform::EventSink> events{&api.events, [](platform::EventSink*) {}};
    // The fixture's pointer is what keeps the generator alive. The last test resets it and the
    // route then answers 503, so the routes must not hold an owner of their own.
    std::shared_ptr<FakeSoundGenerator> sounds = std::make_shared<FakeSoundGenerator>();
};

TEST_F(CreativeAudioRoutes, TheCatalogueListsEveryBuiltInModelBehindTheToken) {
    // test::send adds no token by itself, unlike api.call, which the other requests go through.
    const auto refused = test::send("GET", api.url("/v1/creative-audio/models"));
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.body, R"({"error":"missing or invalid x-wim-dax-api-token"})");

    const auto reply = api.call("GET", "/v1/creative-audio/models");
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto catalog = Json::parse(reply.body);
    // ordered_json keeps members in the order of the text, so comparing the collected keys checks
    // their order as well as their names.
    std::vector<std::string> keys;
    for (const auto& [key, value] : catalog.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"install_root", "models"}));
    // The folder must lie under the temporary home, which shows that the route takes it from the
    // settings it was given.
    EXPECT_TRUE(catalog["install_root"].get<std::string>().starts_with(home.root().string()))
        << catalog["install_root"];
    // An assertion rather than an expectation: with an empty list the loop below would check
    // nothing and still pass.
    ASSERT_EQ(catalog["models"].size(), 5u) << reply.body;
    for (const auto& model : catalog["models"]) {
        EXPECT_EQ(model["installed"], false) << model["id"];
        EXPECT_EQ(model["source_kind"], "official_source") << model["id"];
    }
}

TEST_F(CreativeAudioRoutes, ADownloadIsRefusedByTheBodyThenByTheCatalogue) {
    const auto no_model = api.call("POST", "/v1/creative-audio/download", "{}");
    EXPECT_EQ(no_model.status, 422);
    // The position is where the reader noticed the gap: "{}" ends at column 2, with no `model_id`
    // seen by then.
    EXPECT_EQ(no_model.body,
              "Failed to deserialize the JSON body into the target type: missing field `model_id` "
              "at line 1 column 2");
    // The leading space is deliberate. The id is looked up untrimmed, matches no model, and comes
    // back in the message with two spaces after the colon.
    const auto unknown = api.call("POST", "/v1/creative-audio/download",
                                  R"({"model_id":" stable-audio-3-small-sfx"})");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.body,
              R"({"error":"Unknown creative audio model:  stable-audio-3-small-sfx"})")
        << "the id goes on as sent";
}

constexpr std::string_view kGenerate = "/v1/creative-audio/generate";

TEST_F(CreativeAudioRoutes, AGenerateBodyIsRefusedByItsShapeThenByItsPrompt) {
    const std::string deserialize = "Failed to deserialize the JSON body into the target type: ";
    // `body_start` stops after the colon of `mode` and is 47 characters long, which gives the
    // columns expected below. Adding "sfx" in quotes and the closing brace makes 53, where the
    // missing duration is noticed; "SFX" in quotes ends at 52, and the fraction 2.5 ends at 75.
    const std::string body_start = R"({"prompt":"rain","model_id":"audioldm2","mode":)";
    // One character past the limit; the next test sends exactly 4000 and is accepted.
    const std::string long_prompt = std::string(4001, 'a');
    // Each row gives a name, the body, whether the token is sent, and the expected status and
    // text. The row without a token has an otherwise acceptable body, so the token alone explains
    // its 401.
    const test::PostCase cases[] = {
        {"empty object", "{}", true, 422,
         deserialize + "missing field `prompt` at line 1 column 2"},
        {"no duration", body_start + R"("sfx"})", true, 422,
         deserialize + "missing field `duration_seconds` at line 1 column 53"},
        {"fractional duration", body_start + R"("sfx","duration_seconds":2.5})", true, 422,
         deserialize + "invalid type: floating point `2.5`, expected u32 at line 1 column 75"},
        {"upper-case mode", body_start + R"("SFX","duration_seconds":2})", true, 422,
         deserialize + "unknown variant `SFX`, expected one of `sfx`, `ambience`, `music`, `song`, "
                       "`composition` at line 1 column 52"},
        {"no token", body_start + R"("sfx","duration_seconds":2})", false, 401,
         R"({"error":"missing or invalid x-wim-dax-api-token"})"},
        {"blank prompt", R"({"prompt":" \n ","model_id":"x","mode":"sfx","duration_seconds":1})",
         true, 400, R"({"error":"Prompt is required."})"},
        {"4001 characters",
         R"({"prompt":")" + long_prompt + R"(","model_id":"x","mode":"sfx","duration_seconds":1})",
         true, 413, R"({"error":"Prompt is too large for /v1/creative-audio/generate."})"},
    };
    test::expect_post_replies(api, kGenerate, cases);
    // One look after the whole table is enough, because the fake would still hold a request from
    // any of the rows.
    EXPECT_FALSE(sounds->last()) << "nothing refused reaches the generator";
}

TEST_F(CreativeAudioRoutes, AGenerationGetsTheResolvedRequestAndAnswersWithItsItem) {
    using nlohmann::json;
    struct Case {
        const char* name;
        // Merged into the body, so a null here reaches the route as an explicit null and not as an
        // absent member. Both must lead to the same defaults.
        json extra;                            // members beside the four required ones
        std::optional<std::string> render_id;  // none: a fresh UUID
        std::string title;
        std::optional<std::uint32_t> seed;
    };
    const Case cases[] = {
        {"nothing optional", json::object(), std::nullopt, "Creative Audio Benchmark",
         std::nullopt},
        {"nulls",
         {{"render_id", nullptr}, {"title", nullptr}, {"seed", nullptr}},
         std::nullopt,
         "Creative Audio Benchmark",
         std::nullopt},
        {"blank render id and empty title",
         {{"render_id", " 	 "}, {"title", ""}, {"seed", 7}},
         std::nullopt,
         "",
         7},
        {"render id kept with its spaces",
         {{"render_id", " x "}, {"title", " Rain "}},
         " x ",
         " Rain ",
         std::nullopt},
    };
    // 4000 two-byte characters with blanks after them: within the limit once trimmed.
    std::string prompt;
    // Each turn adds one character of two bytes, 8000 bytes in all. A limit counted in bytes would
    // refuse this prompt, and so would one applied before trimming, since the three blanks added
    // later make 4003 characters.
    for (int i = 0; i < 4000; ++i) {
        prompt += "\xc3\xa9";
    }
    for (const Case& c : cases) {
        // The duration is the largest value an unsigned 32-bit number holds, so the route must
        // neither narrow it nor cap it.
        json body = {{"prompt", prompt + "   "},
                     {"model_id", " audioldm2"},
                     {"mode", "ambience"},
                     {"duration_seconds", 4294967295u}};
        body.update(c.extra);
        const std::string text = body.dump();
        const auto reply = api.call("POST", kGenerate, text);
        ASSERT_EQ(reply.status, 200) << c.name << ": " << reply.body;
        const auto sent = sounds->last();
        // Stops the test here if no request was recorded, because the lines below dereference it.
        ASSERT_TRUE(sent) << c.name;
        if (c.render_id) {
            EXPECT_EQ(sent->render_id, *c.render_id) << c.name;
        } else {
            // A UUID in text form has 32 hexadecimal digits and 4 hyphens, 36 characters. Index 14
            // follows 8 digits, a hyphen, 4 digits and a hyphen, and holds the version, 4 for a
            // random one.
            EXPECT_EQ(sent->render_id.size(), 36u) << c.name << ": " << sent->render_id;
            EXPECT_EQ(sent->render_id[14], '4') << c.name << ": " << sent->render_id;
            // The expected id is unknown beforehand, so the request and the reply are compared
            // with each other.
            EXPECT_EQ(sent->render_id, json::parse(reply.body)["id"]) << c.name;
        }
        EXPECT_EQ(sent->title, c.title) << c.name;
        EXPECT_EQ(sent->seed, c.seed) << c.name;
        EXPECT_EQ(sent->prompt, prompt) << c.name;
        EXPECT_EQ(sent->model_id, " audioldm2") << c.name << ": passed on as sent";
        EXPECT_EQ(sent->mode, story_studio::StorySoundMode::Ambience) << c.name;
        EXPECT_EQ(sent->duration_seconds, 4294967295u) << c.name;
        // The expected body is made by running the fake again on the same request. That call
        // records the request once more, which is why the result of last() is thrown away before
        // the next case.
        EXPECT_EQ(reply.body, sounds->generate(*sent)->serialize()) << c.name;
        (void)sounds->last();
    }
}

TEST_F(CreativeAudioRoutes, AFailedGenerationAnswersItsTextAndAMissingGeneratorIsNamed) {
    const std::string body = R"({"prompt":"rain","model_id":"nope","mode":"sfx",)"
                             R"("duration_seconds":1,"project_id":"p"})";
    // The status follows from the generator's text: this sentence about an unknown model gives
    // 404, while the other failure below gives 500.
    sounds->failure = "Unknown creative audio model: nope";
    const auto failed = api.call("POST", kGenerate, body);
    EXPECT_EQ(failed.status, 404);
    EXPECT_EQ(failed.body, R"({"error":"Unknown creative audio model: nope"})");
    // The fake recorded the request although it failed, so the optional `project_id` can be
    // checked here.
    EXPECT_EQ(sounds->last()->project_id, "p");
    sounds->failure = "The sound model stopped.";
    EXPECT_EQ(api.call("POST", kGenerate, body).status, 500) << "the program's own failure";
    (void)sounds->last();

    // Drops the generator while the server goes on running. The next request has to notice that it
    // is gone, with no new call of serve_with.
    sounds.reset();
    const auto missing = api.call("POST", kGenerate, body);
    EXPECT_EQ(missing.status, 503);
    EXPECT_EQ(missing.body, R"({"error":"Story sound generation is unavailable."})");
}

}  // namespace
}  // namespace wim_dax::http_api
