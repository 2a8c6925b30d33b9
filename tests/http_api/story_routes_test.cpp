// The story routes over a real server, with the Story Studio's own queue, renders and library
// behind them (speech from a stand-in that writes real WAV chunks).
#include "http_api/story_routes.h"

#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "http_api/story_renders.h"
#include "platform/threads/thread.h"
#include "story_studio/story_record_fields.h"
#include "story_studio/story_render_fixture.h"
#include "story_studio/story_render_worker.h"

namespace wim_dax::http_api {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using story_studio::test::StoryRenderFixture;

// The fixture's application behind the routes' seam.
class FixtureStoryRenders final : public StoryRenders {
public:
    explicit FixtureStoryRenders(shell::AppHandle app) : app_(std::move(app)) {}

    story_studio::StoryRenderEnqueueResult enqueue_story_render(
        story_studio::StoryRenderRequest request) override {
        return story_studio::enqueue_story_render(app_, std::move(request));
    }
    // Returns nothing: the outcome is delivered through the answer sender, which is handed on
    // together with the cancel flag.
    void render_story(story_studio::StoryRenderRequest request,
                      story_studio::StoryCancelFlag cancel,
                      threads::Sender<story_studio::StoryRenderAnswer> answer) override {
        story_studio::run_story_render_on_own_runtime(app_, std::move(request), std::move(cancel),
                                                      std::move(answer));
    }

private:
    shell::AppHandle app_;
};

// A valid request with one character and one script line. The title is padded on purpose, and the
// order of the fields matters, since the column numbers in the expected parse errors are counted
// along this text.
Json story(const std::string& render_id, const std::string& script = "Ann: Hello there.") {
    return Json{{"render_id", render_id},
                {"title", " Night Train "},
                {"cast", {{{"character_name", "Ann"}, {"preset_id", "p-ann"}}}},
                {"script_text", script},
                {"pause_ms_between_lines", 100}};
}

// A version 4 UUID: the third group starts with 4 and the fourth with 8, 9, a or b.
const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

struct StoryRoutes : ::testing::Test {
    StoryRoutes() { api.serve_with(RouteState(api.loopback, {}, {}, {.stories = renders})); }
    // A test may end with a speech call still blocked. It is released first so that the queue can
    // drain, and the wait keeps the fixture alive until no render uses it.
    ~StoryRoutes() override {
        fixture.speech->release();
        StoryRenderFixture::wait_for_idle();
    }

    test::Reply post(std::string_view path, const Json& body) {
        return api.call("POST", path, body.dump());
    }
    // Parsed into ordered JSON, which keeps the order of the keys as sent, so tests can check that
    // too.
    Json jobs() {
        const auto reply = api.call("GET", "/v1/story/jobs");
        EXPECT_EQ(reply.status, 200) << reply.body;
        return Json::parse(reply.body);
    }

    StoryRenderFixture fixture;
    test::ApiTestServer api;
    std::shared_ptr<StoryRenders> renders = std::make_shared<FixtureStoryRenders>(fixture.app);
};

TEST_F(StoryRoutes, RenderIdsAreSuppliedOnlyForBlanksAndBodiesAreCheckedFirst) {
    // An id of blanks counts as missing and gets a fresh one, but " x " is kept with its blanks:
    // trimming decides whether an id is blank and does not change it.
    const struct {
        const char* given;
        bool fresh;
    } cases[] = {{"", true}, {"   ", true}, {" x ", false}};
    for (const auto& c : cases) {
        const auto reply = post("/v1/story/render-sync", story(c.given));
        ASSERT_EQ(reply.status, 200) << c.given << ": " << reply.body;
        const auto answer = Json::parse(reply.body);
        std::vector<std::string> keys;
        for (const auto& [key, value] : answer.items()) {
            keys.push_back(key);
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"render_id", "output_path", "duration_ms",
                                                  "line_count"}));
        const auto id = answer["render_id"].get<std::string>();
        if (c.fresh) {
            EXPECT_TRUE(std::regex_match(id, kUuid)) << id;
        } else {
            EXPECT_EQ(id, c.given);
        }
        EXPECT_EQ(answer["line_count"], 1);
        EXPECT_TRUE(fs::is_regular_file(answer["output_path"].get<std::string>()));
    }
    // Each of the three renders above left one item in the library.
    const auto library = Json::parse(api.call("GET", "/v1/story/audio").body);
    ASSERT_EQ(library.size(), 3u);
    EXPECT_EQ(library[0]["audio_effect"], "clean") << "no audio_effect renders clean";

    // The effect may be left out, as the renders above did, but an explicit null is refused.
    auto null_effect = story("a");
    null_effect["audio_effect"] = nullptr;
    auto no_id = story("a");
    no_id.erase("render_id");
    // Both columns follow from the text of story(). Without render_id the body is 142 bytes long,
    // and the error is reported at its closing brace. With the null effect, column 174 is the
    // first letter of null.
    const test::PostCase refusals[] = {
        {"no render_id", no_id.dump(), true, 422,
         "Failed to deserialize the JSON body into the target type: missing field `render_id` at "
         "line 1 column 142"},
        {"audio_effect null", null_effect.dump(), true, 422,
         "Failed to deserialize the JSON body into the target type: expected value at line 1 "
         "column 174"},
        {"no token", story("a").dump(), false, 401,
         R"({"error":"missing or invalid x-wim-dax-api-token"})"},
    };
    for (const auto path : {"/v1/story/render-sync", "/v1/story/render"}) {
        test::expect_post_replies(api, path, refusals);
    }
    // An empty cast parses well, so this error comes from the render itself and is answered with
    // 500 instead of 422.
    const test::PostCase no_cast[] = {
        {"no cast",
         Json{{"render_id", "a"},
              {"title", "T"},
              {"cast", Json::array()},
              {"script_text", "Ann: Hi."},
              {"pause_ms_between_lines", 0}}
             .dump(),
         true, 500, R"({"error":"Add at least one character before rendering."})"}};
    test::expect_post_replies(api, "/v1/story/render-sync", no_cast);
    EXPECT_EQ(jobs(), Json::array()) << "the synchronous render is no job";

    // Serves again without any story renders.
    api.serve_with(RouteState(api.loopback, {}));
    const auto missing = post("/v1/story/render", story("a"));
    EXPECT_EQ(missing.status, 503);
    EXPECT_EQ(missing.body, R"({"error":"Story Studio is unavailable."})");
}

TEST_F(StoryRoutes, QueuedJobsAreListedWithTheirPlacesAndTheSynchronousRenderIsNot) {
    EXPECT_EQ(api.call("GET", "/v1/story/jobs").body, "[]") << "an empty queue";
    // The first speech call will block, which keeps job "one" rendering while the others are
    // queued behind it.
    fixture.speech->block_call = 1;
    const auto first = post("/v1/story/render", story("one"));
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.body, R"({"render_id":"one","queue_position":1})");
    // Without this wait, "one" might still be queued when "two" arrives, and the positions below
    // would be off by one.
    ASSERT_TRUE(fixture.speech->wait_until_blocked());
    EXPECT_EQ(post("/v1/story/render", story("two")).body,
              R"({"render_id":"two","queue_position":1})")
        << "the job being rendered does not count";
    // The unknown speaker does not stop the job from being queued; it is found when the job is
    // rendered, as the end of the test shows.
    EXPECT_EQ(post("/v1/story/render", story("three", "Nobody: Hi.")).body,
              R"({"render_id":"three","queue_position":2})");
    EXPECT_EQ(post("/v1/story/render", story("four")).body,
              R"({"render_id":"four","queue_position":3})");

    const auto listed = jobs();
    ASSERT_EQ(listed.size(), 4u) << listed.dump();
    EXPECT_EQ(listed[0]["status"], "rendering");
    EXPECT_TRUE(listed[0]["queue_position"].is_null());
    // This is job "two", the first in line behind the one being rendered.
    const auto& waiting = listed[1];
    std::vector<std::string> keys;
    for (const auto& [key, value] : waiting.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"render_id", "title", "status", "created_at_ms",
                                        "queued_at_ms", "started_at_ms", "current_line",
                                        "total_lines", "speaker", "error", "queue_position"}));
    // Sent as " Night Train ", so the title has been trimmed.
    EXPECT_EQ(waiting["title"], "Night Train");
    EXPECT_EQ(waiting["status"], "queued");
    EXPECT_TRUE(waiting["started_at_ms"].is_null());
    EXPECT_TRUE(waiting["speaker"].is_null());
    EXPECT_TRUE(waiting["error"].is_null());
    EXPECT_EQ(waiting["queue_position"], 1);
    EXPECT_EQ(waiting["created_at_ms"], waiting["queued_at_ms"]);

    // A synchronous render runs beside the blocked queue, on its own thread, unlisted.
    std::string thread_name;
    fixture.speech->on_call = [&](int number) {
        // Call 1 is the blocked one and the queue cannot move past it, so call 2 belongs to the
        // synchronous render. The test on the number also keeps jobs that run later from
        // overwriting the name.
        if (number == 2) {
            thread_name = threads::current_thread_name();
        }
    };
    const auto synced = post("/v1/story/render-sync", story("sync"));
    ASSERT_EQ(synced.status, 200) << synced.body;
    // At 21 characters this is longer than the 15 Linux keeps, so current_thread_name gives the
    // full name and not the shortened one.
    EXPECT_EQ(thread_name, "http-api-story-render");
    for (const auto& job : jobs()) {
        EXPECT_NE(job["render_id"], "sync");
    }

    fixture.speech->release();
    ASSERT_TRUE(StoryRenderFixture::wait_for_idle());
    const auto ended = jobs();
    // "one", "two" and "four" completed and are gone; the failed job stays listed with its error,
    // and it does not hold up "four" behind it.
    ASSERT_EQ(ended.size(), 1u) << "completed jobs leave the queue: " << ended.dump();
    EXPECT_EQ(ended[0]["render_id"], "three");
    EXPECT_EQ(ended[0]["status"], "failed");
    EXPECT_EQ(ended[0]["error"], "'Nobody' appears in the script but is not in the cast.");
    EXPECT_TRUE(ended[0]["queue_position"].is_null());
}

TEST_F(StoryRoutes, TheLibraryListsStarredItemsFirstAndRenderIdsStayInsideTheStoriesFolder) {
    EXPECT_EQ(api.call("GET", "/v1/story/audio").body, "[]");
    EXPECT_EQ(test::send("GET", api.url("/v1/story/audio")).status, 401);
    EXPECT_EQ(test::send("GET", api.url("/v1/story/jobs")).status, 401);
    // Works on a copy of the new item: it is starred, dated back by 86,400,000 ms, which is one
    // day, and stored again under the same id. The library size of 2 below shows that this
    // replaces the item instead of adding another.
    auto older = fixture.add_sound("older", "Rain", "tale");
    older.starred = true;
    older.created_at_ms -= 24 * 60 * 60 * 1000;
    ASSERT_TRUE(story_studio::upsert_story_audio_item(older));
    fixture.add_sound("newer", "Wind", "tale");
    const auto library = Json::parse(api.call("GET", "/v1/story/audio").body);
    ASSERT_EQ(library.size(), 2u);
    EXPECT_EQ(library[0]["id"], "older") << "starred yesterday before unstarred today";
    EXPECT_EQ(library[1]["id"], "newer");
    // Compares with the number of fields the type declares, so a field added to the item has to
    // appear in the reply as well.
    EXPECT_EQ(library[0].size(), bindings::field_infos<story_studio::StoryAudioItem>().size());
    EXPECT_EQ(library[0]["kind"], "sound");

    auto escaping = story("../escape");
    // An id with a parent step is not refused; what matters is where its files end up.
    const auto reply = post("/v1/story/render-sync", escaping);
    EXPECT_EQ(reply.status, 200) << reply.body;
    const auto stories = fixture.stories();
    // Walks the whole home folder, not just the stories, since a misplaced file would lie outside
    // them.
    for (const auto& entry : fs::recursive_directory_iterator(fixture.home.root())) {
        if (entry.path().string().find("escape") == std::string::npos) {
            continue;
        }
        // A file beside the stories folder would give "../escape" and so start with "..", while
        // one inside starts with a plain name. An empty result means that no relative path exists,
        // which counts as outside too.
        const auto relative = entry.path().lexically_relative(stories);
        EXPECT_FALSE(relative.empty() || relative.begin()->string() == "..") << entry.path();
    }
}

}  // namespace
}  // namespace wim_dax::http_api
