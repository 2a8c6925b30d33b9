// The local HTTP interface's status on its table: four keys, the token as the mask gives it and
// a port of sixteen bits.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/ui_catalogue/type_shapes.h"
#include "app/ui_catalogue/types/commands/http_api.h"
#include "bindings/json/json_writer.h"
#include "http_api/http_api_status_record_fields.h"
#include "http_api/token_mask.h"

namespace wim_dax::bindings {
namespace {

using http_api::HttpApiStatus;

// Checks the status in both directions: what is written, and what is accepted when read back.
TEST(TokenMask, StatusCarriesFourKeysAndASixteenBitPort) {
    const HttpApiStatus status{.enabled = true,
                               .port = 65535,
                               .token = http_api::mask_token(std::string(64, 'a')),
                               .token_available = true};
    const std::string text = *write_json_text(status);
    EXPECT_EQ(text, R"({"enabled":true,"port":65535,"token":"aaaaaa…aaaaaa",)"
                    R"("token_available":true})");
    // Two routes lead to JSON, the record's own to_json and the table writer. Comparing their
    // texts rather than parsed values also pins the order of the keys.
    EXPECT_EQ(http_api::to_json(status).dump(), text);
    const auto read = test::read_text<HttpApiStatus>(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->port, 65535);
    std::string wide = text;
    // 65535 is the largest value sixteen bits can hold, so 65536 is the first one to be refused.
    // Only those five characters change, so the refusal can come from nothing but the port.
    wide.replace(wide.find("65535"), 5, "65536");
    const auto refused = test::read_text<HttpApiStatus>(wide);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("invalid value: integer `65536`, expected u16"))
        << refused.error();
    EXPECT_EQ(test::grouped_names(app::ui_catalogue::types::kCommandsHttpApiTypes),
              std::set<std::string_view>{"HttpApiStatus"});
}

}  // namespace
}  // namespace wim_dax::bindings
