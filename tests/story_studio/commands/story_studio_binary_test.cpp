// The story studio's render and library commands in the real wim_dax binary, called as the
// Story Studio pages call them, over a stories folder with real WAV files; and a sound asked for
// through the local API.
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "app/settings_store_file.h"
#include "app/test_bridge/running_app_session.h"
#include "sound_stand_in.h"
#include "story_studio/story_audio_files.h"
#include "story_studio/story_audio_item.h"
#include "story_studio/story_audio_library.h"
#include "support/free_ports.h"

namespace wim_dax::story_studio {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

class StoryStudioBinary : public app::test_bridge::RunningAppSession {
protected:
    // Only finds the stories folder and does not start the program. Each test first lays out its
    // files, environment or settings and then calls start() itself.
    void SetUp() override {
        auto dir = stories_dir();
        ASSERT_TRUE(dir) << dir.error();
        stories_ = *dir;
    }

    // Library entries with one second of real audio each.
    void seed(const std::vector<StoryAudioItem>& items) {
        for (const auto& item : items) {
            // As many samples as the sample rate make one second, which agrees with the 1000 ms
            // that entry() writes down. The index is saved after the files it names.
            ASSERT_TRUE(write_story_wav(
                item.output_path, std::vector<float>(kStorySampleRate, 0.25f), kStorySampleRate));
        }
        ASSERT_TRUE(save_story_audio_index(items));
    }

    // The creation time is a parameter because the list order depends on it. The id is also the
    // title and the file name, so tests can work out the path of an item.
    StoryAudioItem entry(const std::string& id, std::int64_t created_at_ms,
                         std::optional<std::string> clips = std::nullopt) const {
        return {.id = id,
                .title = id,
                .output_path = (stories_ / (id + ".wav")).string(),
                .clips_path = std::move(clips),
                .created_at_ms = created_at_ms,
                .duration_ms = 1000};
    }

    // The number is the id of the call, not of a story. Answers are matched to calls by it, so a
    // test gives every call a number of its own.
    std::vector<std::string> listed_ids(int id) {
        const json listed = invoke(id, "list_story_audio");
        EXPECT_EQ(listed["status"], "ok") << listed.dump();
        std::vector<std::string> ids;
        for (const auto& item : listed["data"]) {
            ids.push_back(item["id"]);
        }
        return ids;
    }

    // Takes the id as JSON, so the value from an earlier answer can be passed on as it is.
    bool delete_copy(int id, const json& item_id) {
        return invoke(id, "delete_story_audio", {{"id", item_id}})["status"] == "ok";
    }

    // Counts only the messages already gathered in events_. A test that expects an event from the
    // background has to receive and store it first.
    std::size_t library_events() const {
        return std::ranges::count_if(
            events_, [](const json& event) { return event["event"] == "story-audio-updated"; });
    }

    fs::path stories_;
};

TEST_F(StoryStudioBinary, LibraryCommandsListStarRenameDeleteAndPlay) {
    // A separate folder for the clips of "rain", to see further down that deleting the item takes
    // the folder along.
    const fs::path render_dir = stories_ / "render-1";
    fs::create_directories(render_dir);
    { std::ofstream(render_dir / "clips.json") << "{}"; }
    // The older item is seeded first, so the order in the next list cannot come from the order in
    // the index.
    seed({entry("rain", 1000, (render_dir / "clips.json").string()), entry("wind", 2000)});
    start();

    // Newest first: 2000 stands before 1000.
    EXPECT_EQ(listed_ids(1), (std::vector<std::string>{"wind", "rain"}));
    const json first = invoke(2, "list_story_audio")["data"][0];
    EXPECT_EQ(first["duration_ms"], 1000);
    // The seeded entries set no kind, so this is the default.
    EXPECT_EQ(first["kind"], "story_render");

    const json starred = invoke(3, "toggle_story_audio_starred", {{"id", "rain"}});
    ASSERT_EQ(starred["status"], "ok") << starred.dump();
    EXPECT_EQ(starred["data"]["starred"], true);
    // A star outranks the date: "rain" is older but now leads.
    EXPECT_EQ(listed_ids(4), (std::vector<std::string>{"rain", "wind"}));

    const json renamed = invoke(5, "rename_story_audio", {{"id", "rain"}, {"title", "  Rain  "}});
    EXPECT_EQ(renamed["data"]["title"], "Rain") << renamed.dump();
    // A second command name with the same arguments. A title of blanks is not refused but replaced
    // by the default title.
    const json blank = invoke(6, "update_story_audio_title", {{"id", "wind"}, {"title", "   "}});
    EXPECT_EQ(blank["data"]["title"], "Untitled Story") << blank.dump();
    // The item is "rain"; the capital letter makes it another id.
    EXPECT_EQ(invoke(7, "rename_story_audio", {{"id", "Rain"}, {"title", "x"}})["error"],
              "Story audio item no longer exists.");
    const json no_title = invoke(8, "rename_story_audio", {{"id", "rain"}});
    EXPECT_EQ(no_title["status"], "error");
    EXPECT_TRUE(no_title["error"].get<std::string>().starts_with(
        "invalid args `title` for command `rename_story_audio`"))
        << no_title.dump();

    // At double speed the 1000 ms become 500 ms. The new title builds on "Untitled Story", because
    // "wind" got that title just above.
    const json copy =
        invoke(30, "create_processed_story_audio",
               {{"request", {{"id", "wind"}, {"playback_rate", 2}, {"sample_rate_hz", 48000}}}});
    ASSERT_EQ(copy["status"], "ok") << copy.dump();
    EXPECT_EQ(copy["data"]["duration_ms"], 500);
    EXPECT_EQ(copy["data"]["title"], "Untitled Story (processed 2x 48 kHz)");
    EXPECT_TRUE(fs::exists(copy["data"]["output_path"].get<std::string>()));
    // Only certain speeds are accepted, and 1.3 is not one of them.
    EXPECT_EQ(
        invoke(31, "create_processed_story_audio",
               {{"request",
                 {{"id", "wind"}, {"playback_rate", 1.3}, {"sample_rate_hz", 48000}}}})["error"],
        "Choose a supported playback speed.");
    // The two seeded items and one copy: the refused speed added nothing.
    EXPECT_EQ(listed_ids(32).size(), 3u);
    // The copy is removed again so that the lists below hold only the seeded items.
    ASSERT_TRUE(delete_copy(33, copy["data"]["id"]));

    const json deleted = invoke(9, "delete_story_audio", {{"id", "rain"}});
    ASSERT_EQ(deleted["status"], "ok") << deleted.dump();
    EXPECT_TRUE(deleted["data"].is_null());
    EXPECT_FALSE(fs::exists(stories_ / "rain.wav"));
    // The whole folder around clips.json is deleted, not just the file named in the index.
    EXPECT_FALSE(fs::exists(render_dir));
    EXPECT_TRUE(fs::exists(stories_ / "wind.wav"));
    EXPECT_EQ(listed_ids(10), (std::vector<std::string>{"wind"}));
    EXPECT_EQ(invoke(11, "delete_story_audio", {{"id", "rain"}})["error"],
              "Story audio item no longer exists.");
    // The refused calls between them add nothing to this count.
    EXPECT_EQ(library_events(), 6u);  // star, two renames, copy, two deletes

    // The WAV file went with the deleted item, so this path now names a missing file for both
    // commands below.
    const std::string gone = (stories_ / "rain.wav").string();
    EXPECT_EQ(invoke(12, "reveal_story_audio", {{"path", gone}})["error"],
              "Story audio file no longer exists.");
    const json played = invoke(13, "play_story_audio", {{"path", gone}});
    EXPECT_TRUE(played["error"].get<std::string>().starts_with("Failed to play story audio: "))
        << played.dump();
    // Stopping is no error when nothing is playing.
    const json stopped = invoke(14, "stop_story_audio");
    EXPECT_EQ(stopped["status"], "ok") << stopped.dump();
    // Revealing, playing and stopping leave the library as it is, so they send no update.
    EXPECT_EQ(library_events(), 6u);
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

TEST_F(StoryStudioBinary, RenderCommandsQueueListAndCancel) {
    start();
    // The preset id names no known voice. The request itself still decodes and is queued; it fails
    // only later, when the worker handles it.
    json request = {{"render_id", "tale-1"},
                    {"project_id", nullptr},
                    {"title", "Tale"},
                    {"cast", json::array({{{"character_name", "Ann"}, {"preset_id", "missing"}}})},
                    {"script_text", "Ann: Hello there."},
                    {"pause_ms_between_lines", 200}};
    // A copy with one wrong value, so the refusal can only come from the pause.
    json bad = request;
    bad["pause_ms_between_lines"] = -1;
    const json refused = invoke(1, "render_story_audio", {{"request", bad}});
    EXPECT_EQ(refused["status"], "error");
    EXPECT_TRUE(refused["error"].get<std::string>().starts_with(
        "invalid args `request` for command `render_story_audio`: "))
        << refused.dump();
    // The refused request has left no job in the queue.
    EXPECT_EQ(invoke(2, "list_story_render_jobs")["data"], json::array());

    const json queued = invoke(3, "render_story_audio", {{"request", request}});
    ASSERT_EQ(queued["status"], "ok") << queued.dump();
    // Positions start at 1. The whole object is compared, so an extra key in the answer would fail
    // here.
    EXPECT_EQ(queued["data"], json({{"render_id", "tale-1"}, {"queue_position", 1}}));

    // The unknown voice preset ends the job as failed on the worker.
    json jobs;
    // Asks up to 390 times with 50 ms between, so it waits at least 19.5 seconds before giving up.
    // Each try uses a new call id, and the calls after the loop start at 500 to stay clear of
    // them.
    for (int id = 10; id < 400; ++id) {
        jobs = invoke(id, "list_story_render_jobs")["data"];
        if (jobs.size() == 1 && jobs[0]["status"] == "failed") {
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    // The loop also ends when its tries run out, so the state is checked again here.
    ASSERT_EQ(jobs.size(), 1u) << jobs.dump();
    EXPECT_EQ(jobs[0]["render_id"], "tale-1");
    ASSERT_EQ(jobs[0]["status"], "failed") << jobs.dump();
    EXPECT_TRUE(jobs[0]["error"].is_string()) << jobs.dump();

    // Cancelling a job that has already ended answers ok and changes nothing: the next list still
    // says "failed". The argument is spelled renderId, while the request body uses render_id.
    const json cancelled = invoke(500, "cancel_story_render", {{"renderId", "tale-1"}});
    ASSERT_EQ(cancelled["status"], "ok") << cancelled.dump();
    EXPECT_TRUE(cancelled["data"].is_null());
    EXPECT_EQ(invoke(501, "list_story_render_jobs")["data"][0]["status"], "failed");
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

TEST_F(StoryStudioBinary, GeneratesASoundAndCancelsASleepingOne) {
    // Put in place before the program starts, so the program finds it when the sound is asked for.
    test::install_sound_stand_in();
    start();
    const json request = {{"render_id", "door-1"},
                          {"title", ""},
                          {"prompt", "door creak"},
                          {"model_id", "stable-audio-3-small-sfx"},
                          {"mode", "sfx"},
                          {"duration_seconds", 2},
                          {"seed", 42}};
    const json made = invoke(1, "generate_story_sound", {{"request", request}});
    ASSERT_EQ(made["status"], "ok") << made.dump() << app_->output();
    EXPECT_EQ(made["data"]["title"], "SFX - door creak");
    EXPECT_EQ(made["data"]["script_text"], "SFX prompt (seed 42): door creak");
    EXPECT_EQ(made["data"]["kind"], "sound");
    EXPECT_EQ(made["data"]["duration_ms"], 2000);
    EXPECT_EQ(listed_ids(2), (std::vector<std::string>{"door-1"}));
    EXPECT_EQ(library_events(), 1u);

    // A sleeping generation, cancelled while its call waits.
    json sleeping = request;
    sleeping["render_id"] = "sleepy";
    sleeping["prompt"] = "sleep please";
    // Sent by hand because invoke() waits for the answer, and this one comes only after the cancel
    // below.
    client_->send({{"type", "invoke"},
                   {"id", 3},
                   {"cmd", "generate_story_sound"},
                   {"args", {{"request", sleeping}}}});
    // Only a running child shows that the generation has begun and that the cancel will meet it.
    ASSERT_TRUE(test::child_running("sleep please")) << app_->output();
    const json cancelled = invoke(4, "cancel_story_sound_generation", {{"renderId", "sleepy"}});
    EXPECT_EQ(cancelled["status"], "ok") << cancelled.dump();
    json answer;
    // The answer to call 3 may arrive while invoke() waits for call 4. It is then among the
    // gathered messages, and waiting for it again would never end well.
    for (const auto& met : events_) {
        if (met["type"] == "result" && met["id"] == 3) {
            answer = met;
        }
    }
    // Otherwise it is still to come. Other messages are skipped, and the test stops if no message
    // arrives.
    while (answer.is_null()) {
        const auto got = client_->receive();
        ASSERT_TRUE(got.message) << app_->output();
        if ((*got.message)["type"] == "result" && (*got.message)["id"] == 3) {
            answer = *got.message;
            break;
        }
    }
    EXPECT_EQ(answer["error"], "Sound generation was cancelled.") << answer.dump();
    // The cancelled sound is not in the library.
    EXPECT_EQ(listed_ids(5), (std::vector<std::string>{"door-1"}));
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

TEST_F(StoryStudioBinary, TheLocalApiGeneratesASoundThatTheStudioCanCancel) {
    const std::string token(64, 'd');
    // The port is picked before the start, since the program learns it from the settings store.
    const std::uint16_t port = wim_dax::test::free_loopback_ports(1).front();
    // The token as an older settings store held it; the program moves it into its secret store.
    wim_dax::test::write_settings_store(home_.data_dir() / "com.tavrolin.wimdax", [&](json& s) {
        s["http_api_enabled"] = true;
        s["http_api_port"] = port;
        s["http_api_token"] = token;
    });
    test::install_sound_stand_in();
    start();
    // Posting before this line is printed could meet a closed port.
    ASSERT_TRUE(app_->printed("http_api: listening on", 20s, 1)) << app_->output();
    // Gives the status and body, or -1 and an empty text when no reply came. Every call makes its
    // own client, so it can also run on another thread. The long read timeout is needed because
    // the reply is held back until the sound is finished.
    const auto post = [&](const json& body) {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(120s);
        const auto reply =
            client.Post("/v1/creative-audio/generate", {{"x-wim-dax-api-token", token}},
                        body.dump(), "application/json");
        return reply ? std::pair(reply->status, reply->body) : std::pair(-1, std::string());
    };
    // Neither a title nor a render id is given, so the program has to supply both.
    json request = {{"prompt", "  door creak "},
                    {"model_id", "stable-audio-3-small-sfx"},
                    {"mode", "sfx"},
                    {"duration_seconds", 2},
                    {"seed", 42}};
    const auto [status, body] = post(request);
    ASSERT_EQ(status, 200) << body << app_->output();
    const json made = json::parse(body);
    // The default title of this route takes the place of one made from the prompt, although the
    // prompt itself still appears in the script text.
    EXPECT_EQ(made["title"], "SFX - Creative Audio Benchmark");
    EXPECT_EQ(made["script_text"], "SFX prompt (seed 42): door creak");
    EXPECT_EQ(made["kind"], "sound");
    EXPECT_EQ(made["duration_ms"], 2000);
    EXPECT_EQ(made["sample_rate_hz"], 44100);
    // A generated id has the length of a UUID written with hyphens.
    EXPECT_EQ(made["id"].get<std::string>().size(), 36u) << made.dump();
    EXPECT_TRUE(fs::exists(made["output_path"].get<std::string>())) << made.dump();
    // A sound made over HTTP lands in the same library that the Studio lists.
    EXPECT_EQ(listed_ids(1), (std::vector<std::string>{made["id"]}));
    EXPECT_EQ(library_events(), 1u);

    // A sleeping generation of the local API, stopped by the Studio's cancel command.
    request["prompt"] = "sleep over http";
    // This time the id is given, because the cancel command has to name the job.
    request["render_id"] = "http-sleepy";
    // The post blocks until the generation ends, so it runs on its own thread while this one sends
    // the cancel.
    auto sleeping = std::async(std::launch::async, post, request);
    ASSERT_TRUE(test::child_running("sleep over http")) << app_->output();
    const json cancelled =
        invoke(2, "cancel_story_sound_generation", {{"renderId", "http-sleepy"}});
    EXPECT_EQ(cancelled["status"], "ok") << cancelled.dump();
    ASSERT_EQ(sleeping.wait_for(60s), std::future_status::ready);
    // A cancelled generation reaches the HTTP caller as status 500 with the same message the
    // Studio gets.
    EXPECT_EQ(sleeping.get(),
              std::pair(500, std::string(R"({"error":"Sound generation was cancelled."})")));
    EXPECT_EQ(listed_ids(3).size(), 1u);
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

TEST_F(StoryStudioBinary, CreateSpeechFilesASpokenStoryWithTheSystemVoice) {
    start();
    const json request = {{"render_id", "speech-1"},
                          {"title", "Greeting"},
                          {"text", "Hello from the story studio."},
                          {"preset",
                           {{"provider_id", "system_builtin"},
                            {"model_id", "system-default"},
                            {"tuning", json::object()}}}};
    const json answered = invoke(1, "generate_create_speech_audio", {{"request", request}});
    ASSERT_EQ(answered["status"], "ok") << answered.dump();
    // The answer says only that the job is queued; the audio does not exist yet.
    EXPECT_EQ(answered["data"], json({{"render_id", "speech-1"}, {"queue_position", 1}}));
    // Every received message is stored, since library_events() looks only there. Without that the
    // loop would not see the event it waits for.
    while (library_events() == 0) {
        const auto got = client_->receive(std::chrono::seconds(60));
        ASSERT_TRUE(got.message) << app_->output();
        events_.push_back(*got.message);
    }
    const json listed = invoke(2, "list_story_audio");
    ASSERT_EQ(listed["data"].size(), 1u) << listed.dump() << app_->output();
    const json& item = listed["data"][0];
    EXPECT_EQ(item["title"], "Greeting");
    EXPECT_EQ(item["sample_rate_hz"], 24000);
    // The exact length depends on the installed voice, so only a lower bound of half a second is
    // checked.
    EXPECT_GT(item["duration_ms"].get<int>(), 500) << item.dump();
    // A completed job leaves the list, unlike the failed one in the render test, which stays.
    EXPECT_EQ(invoke(3, "list_story_render_jobs")["data"], json::array());
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

}  // namespace
}  // namespace wim_dax::story_studio
