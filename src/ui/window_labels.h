#pragma once

// The labels of the application's four web view windows.

#include <array>
#include <string_view>

namespace wim_dax::ui {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kOverlayWindowLabel = "recording_overlay";
inline constexpr std::string_view kDetailWindowLabel = "detail-view";
inline constexpr std::string_view kModelHubWindowLabel = "model-hub-view";

inline constexpr std::array<std::string_view, 4> kWindowLabels{
    kMainWindowLabel, kOverlayWindowLabel, kDetailWindowLabel, kModelHubWindowLabel};

}  // namespace wim_dax::ui
