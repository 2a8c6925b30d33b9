/*
 * Checks the route table from both sides: every row is looked up by its own method and path, and a
 * list of requests shows which ones find a row. A lookup gives a row or, for a known path with
 * another method, the methods that path allows. No server runs; the tests call the table and the
 * lookup directly.
 */
#include "http_api/route_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace wim_dax::http_api {
namespace {

std::string method_name(Method method) {
    return method == Method::Get ? "GET" : "POST";
}

// The list of routes is docs/LOCAL_API.md's, which Style.DocsAgree holds to this table; here each
// row must be reachable: its own method and path, under the API's prefix, and found as itself.
TEST(RouteTable, EveryRowIsOneMethodAndPathThatFindsIt) {
    std::set<std::pair<std::string, std::string>> seen;
    for (const RouteRow& row : route_table()) {
        const std::string path(row.path);
        // Only the pair must be new: /v1/settings may stand twice, once for GET and once for POST.
        EXPECT_TRUE(seen.emplace(method_name(row.method), path).second) << "twice: " << path;
        EXPECT_TRUE(path.starts_with("/v1/") || path == "/mcp") << path;
        // Compares addresses, so the loop must take rows by reference and the lookup must point
        // into the same table.
        EXPECT_EQ(find_route(method_name(row.method), path).row, &row) << path;
    }
    // An empty table would pass the loop without a single check; these two lines would fail.
    EXPECT_TRUE(seen.contains({"GET", "/v1/health"}));
    EXPECT_TRUE(seen.contains({"POST", "/mcp"}));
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
        // GET brings HEAD with it, so DELETE on /v1/settings gets "GET, HEAD, POST". An unknown
        // path gets no methods, which tells the two misses apart.
        EXPECT_EQ(found.allow, c.allow) << c.name;
        if (found.row != nullptr) {
            EXPECT_EQ(found.row->path, c.path) << c.name;
        }
    }
}

}  // namespace
}  // namespace wim_dax::http_api
