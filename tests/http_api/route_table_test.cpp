#include "http_api/route_table.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace wim_dax::http_api {
namespace {

// The table of the interface, row by row.
const std::vector<std::pair<std::string, std::string>> kExpectedRows = {
    {"GET", "/v1/health"},
    {"GET", "/v1/readiness"},
    {"GET", "/v1/app/settings"},
    {"GET", "/v1/settings"},
    {"POST", "/v1/settings"},
    {"GET", "/v1/settings/schema"},
    {"POST", "/v1/settings/patch"},
    {"POST", "/v1/settings/command"},
    {"POST", "/v1/settings/shortcut"},
    {"POST", "/v1/settings/shortcut/reset"},
    {"POST", "/v1/app/show"},
    {"POST", "/v1/app/navigate"},
    {"GET", "/v1/app/windows"},
    {"GET", "/v1/app/navigation-schema"},
    {"POST", "/v1/app/cancel"},
    {"GET", "/v1/dictation/status"},
    {"POST", "/v1/dictation/start"},
    {"POST", "/v1/dictation/stop"},
    {"POST", "/v1/dictation/toggle"},
    {"GET", "/v1/model-platform"},
    {"POST", "/v1/models/stt/select"},
    {"POST", "/v1/models/stt/download"},
    {"POST", "/v1/models/tts/select"},
    {"POST", "/v1/models/tts/download"},
    {"POST", "/v1/models/downloads/cancel"},
    {"GET", "/v1/ocr/models"},
    {"POST", "/v1/ocr/download"},
    {"POST", "/v1/ocr/prepare"},
    {"POST", "/v1/ocr/select"},
    {"GET", "/v1/ocr/downloads"},
    {"GET", "/v1/audio/devices"},
    {"POST", "/v1/audio/microphone"},
    {"POST", "/v1/audio/output"},
    {"POST", "/v1/audio/transcribe-file"},
    {"POST", "/v1/audio/clean"},
    {"POST", "/v1/audio/enhance"},
    {"POST", "/v1/audio/clamshell-microphone"},
    {"GET", "/v1/history"},
    {"POST", "/v1/history"},
    {"GET", "/v1/history/latest"},
    {"GET", "/v1/stats/dictation"},
    {"GET", "/v1/screen-context/diagnostics"},
    {"GET", "/v1/dictionary/corrections"},
    {"POST", "/v1/dictionary/corrections"},
    {"POST", "/v1/dictionary/corrections/update"},
    {"POST", "/v1/dictionary/corrections/toggle"},
    {"POST", "/v1/dictionary/corrections/disabled-apps"},
    {"POST", "/v1/dictionary/corrections/delete"},
    {"POST", "/v1/dictionary/corrections/import"},
    {"GET", "/v1/dictionary/corrections/export"},
    {"GET", "/v1/phrase-keys"},
    {"POST", "/v1/phrase-keys"},
    {"POST", "/v1/phrase-keys/update"},
    {"POST", "/v1/phrase-keys/delete"},
    {"POST", "/v1/phrase-keys/import"},
    {"GET", "/v1/phrase-keys/export"},
    {"POST", "/v1/phrase-keys/enabled"},
    {"POST", "/v1/phrase-keys/reorder"},
    {"GET", "/v1/write-rules"},
    {"POST", "/v1/write-rules"},
    {"POST", "/v1/write-rules/delete"},
    {"POST", "/v1/write-rules/preview"},
    {"POST", "/v1/write-rules/reorder"},
    {"POST", "/v1/write-rules/test-resolve"},
    {"POST", "/v1/write-rules/enabled"},
    {"POST", "/v1/write-rules/url-capture-enabled"},
    {"POST", "/v1/refine/preview"},
    {"GET", "/v1/models"},
    {"GET", "/v1/voices"},
    {"POST", "/v1/speak"},
    {"POST", "/v1/tts/synthesize"},
    {"GET", "/v1/tts/presets"},
    {"POST", "/v1/tts/presets"},
    {"POST", "/v1/tts/presets/active"},
    {"GET", "/v1/tts/profiles"},
    {"POST", "/v1/tts/profiles"},
    {"POST", "/v1/tts/profiles/import-sample"},
    {"GET", "/v1/voice-clone/profiles"},
    {"POST", "/v1/voice-clone/profiles"},
    {"POST", "/v1/voice-clone/import-sample"},
    {"POST", "/v1/voice-clone/synthesize"},
    {"POST", "/v1/voice-changer/convert"},
    {"GET", "/v1/reader/documents"},
    {"POST", "/v1/reader/document"},
    {"POST", "/v1/reader/export-audio"},
    {"POST", "/v1/reader/synthesize-unit"},
    {"POST", "/v1/reader/transform"},
    {"GET", "/v1/creative-audio/models"},
    {"POST", "/v1/creative-audio/download"},
    {"POST", "/v1/creative-audio/generate"},
    {"GET", "/v1/story/audio"},
    {"GET", "/v1/story/jobs"},
    {"POST", "/v1/story/render"},
    {"POST", "/v1/story/render-sync"},
    {"POST", "/v1/transcribe"},
    {"POST", "/mcp"},
};

TEST(RouteTable, HoldsEveryRowInOrder) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const RouteRow& row : route_table()) {
        rows.emplace_back(row.method == Method::Get ? "GET" : "POST", std::string(row.path));
    }
    EXPECT_EQ(rows, kExpectedRows);
}

TEST(RouteTable, OnlyHealthAnswersWithoutAToken) {
    for (const RouteRow& row : route_table()) {
        EXPECT_EQ(row.guarded, row.path != "/v1/health") << row.path;
    }
}

TEST(RouteTable, FindsRowsExactlyAndListsThePathsMethods) {
    struct Case {
        const char* name;
        const char* method;
        const char* path;
        bool found;
        const char* allow;
    };
    const Case cases[] = {
        {"get row", "GET", "/v1/health", true, ""},
        {"head finds the get row", "HEAD", "/v1/readiness", true, ""},
        {"post row", "POST", "/mcp", true, ""},
        {"trailing slash", "GET", "/v1/settings/", false, ""},
        {"other case", "GET", "/V1/health", false, ""},
        {"unknown path", "GET", "/", false, ""},
        {"both methods", "DELETE", "/v1/settings", false, "GET, HEAD, POST"},
        {"post only", "GET", "/mcp", false, "POST"},
        {"head on post only", "HEAD", "/mcp", false, "POST"},
        {"get only", "POST", "/v1/health", false, "GET, HEAD"},
    };
    for (const Case& c : cases) {
        const RouteLookup found = find_route(c.method, c.path);
        EXPECT_EQ(found.row != nullptr, c.found) << c.name;
        EXPECT_EQ(found.allow, c.allow) << c.name;
        if (found.row != nullptr) {
            EXPECT_EQ(found.row->path, c.path) << c.name;
        }
    }
}

}  // namespace
}  // namespace wim_dax::http_api
