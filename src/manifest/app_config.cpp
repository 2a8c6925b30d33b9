#include "manifest/app_config.h"

#include "core/storage/storage_paths.h"
#include "core/version.h"
#include "manifest/app_manifest.h"

namespace wim_dax::manifest {
namespace {

// On the model-hosting site, which also serves the releases.
constexpr const char* kReleaseManifest =
    "https://huggingface.co/tavrolin/wim-dax-releases/resolve/main/latest.json";

// The base64 text of our minisign public-key file; releases are signed with its secret key.
constexpr const char* kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMTJEQzUxN0RDRDE0RTZFRQpSV1R1NWhUTmZWSGNFdV"
    "RkeFlQOEhUNTBkcGRuWWI4eTBGMmdiWVdpejhQdTdna0RyU0s0VW8wMAo=";

}  // namespace

shell::AppConfig app_config() {
    return {
        .product_name = "Wim Dax",
        .version = core::kVersion,
        .identifier = std::string(core::kAppIdentifier),
        .content_security_policy = std::string(content_security_policy()),
        .development_url = "http://localhost:1420/",
        .frontend_dist = "../dist",
        .bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"},
        .macos = {.minimum_system_version = "10.13", .disk_image = {660, 400, 180, 170, 480, 170}},
        .plugins = {{"updater",
                     {{"endpoints", {kReleaseManifest}},
                      {"pubkey", kUpdaterPublicKey},
                      {"windows", {{"installMode", "passive"}}}}}},
    };
}

}  // namespace wim_dax::manifest
