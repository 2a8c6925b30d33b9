#include "platform/secrets/secret_compare.h"

#include <gtest/gtest.h>

#include <string>

namespace wim_dax::secrets {
namespace {

TEST(SecretCompare, OnlyTheSameBytesMatch) {
    const std::string token = "k3y-of-this-launch";
    const struct {
        std::string given;
        bool same;
    } cases[] = {
        {token, true},
        {"x3y-of-this-launch", false},  // first byte
        {"k3y-of-this-launcH", false},  // last byte
        {"k3y-of-this-launc", false},   // a prefix
        {token + "-and-more", false},   // a longer text that starts with it
        {"", false},
        {std::string("k3y-of-this-launch\0", 19), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(same_secret(c.given, token), c.same) << c.given;
    }
    EXPECT_TRUE(same_secret("", ""));
    EXPECT_FALSE(same_secret("a", ""));
}

}  // namespace
}  // namespace wim_dax::secrets
