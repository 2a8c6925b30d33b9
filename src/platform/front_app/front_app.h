#pragma once

// The application in front: its identity (the window class on X11, the app id on Wayland) and
// its process. The session decides which implementation answers (see open_front_app).

#include <sys/types.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::platform::front_app {

struct FrontWindow {
    std::string bundle_id;
    std::string localized_name;
    std::optional<pid_t> pid;
};

// A window of this process stands for the application itself.
inline constexpr std::string_view kOwnBundleId = "com.tavrolin.wimdax";
inline constexpr std::string_view kOwnAppName = "Wim Dax";
inline constexpr std::string_view kNullResponse = "Null response while looking up frontmost app";
inline constexpr std::string_view kEmptyBundleId =
    "Frontmost app lookup returned an empty bundle identifier";

class FrontApp {
public:
    virtual ~FrontApp() = default;
    virtual std::expected<FrontWindow, std::string> front_window() = 0;
    // The process of the first application window whose identity is `bundle_id`: none when no
    // window has it, 0 when its window names no process.
    virtual std::expected<std::optional<pid_t>, std::string> pid_of_class(
        std::string_view bundle_id) = 0;
};

// The front-app layer of this session's route.
std::unique_ptr<FrontApp> open_front_app();

}  // namespace wim_dax::platform::front_app
