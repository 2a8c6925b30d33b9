#include "correction_tracker/app_classifier.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

#include "platform/log/log.h"
#include "platform/text/unicode_case.h"

namespace wim_dax::correction_tracker {
namespace {

constexpr std::string_view kLog = "wim_dax::correction_tracker";

struct Rule {
    enum class Test { ContainsAny, IsAny, ContainsAll };
    Test test;
    std::initializer_list<std::string_view> words;
    AppBehavior behavior;
    std::string_view label;
};

using T = Rule::Test;
using B = AppBehavior;

// Top to bottom; the first rule that matches decides.
const std::array kRules = {
    Rule{T::ContainsAny, {"slack"}, B::Ephemeral, "Ephemeral (Slack)"},
    Rule{T::ContainsAny, {"discord"}, B::Ephemeral, "Ephemeral (Discord)"},
    Rule{T::IsAny,
         {"com.apple.ichat", "com.apple.messages", "com.apple.mobilesms"},
         B::Ephemeral,
         "Ephemeral (Apple Messages)"},
    Rule{T::ContainsAny, {"telegram"}, B::Ephemeral, "Ephemeral (Telegram)"},
    Rule{T::ContainsAny, {"whatsapp"}, B::Ephemeral, "Ephemeral (WhatsApp)"},
    Rule{T::ContainsAll, {"signal", "org.whispersystems"}, B::Ephemeral, "Ephemeral (Signal)"},
    Rule{T::ContainsAll, {"teams", "microsoft"}, B::Ephemeral, "Ephemeral (Teams)"},
    Rule{T::ContainsAny, {"zoom"}, B::Ephemeral, "Ephemeral (Zoom)"},
    Rule{T::ContainsAny, {"messenger"}, B::Ephemeral, "Ephemeral (Messenger)"},
    Rule{T::ContainsAny,
         {"safari", "chrome", "firefox", "brave", "edge", "opera", "arc", "vivaldi", "orion",
          "chromium"},
         B::Unknown,
         "Unknown (browser)"},
    Rule{T::IsAny, {"com.apple.notes"}, B::Persistent, "Persistent (Apple Notes)"},
    Rule{T::IsAny, {"com.apple.textedit"}, B::Persistent, "Persistent (TextEdit)"},
    Rule{T::ContainsAny,
         {"vscode", "visual-studio-code", "cursor", "zed", "sublime"},
         B::Persistent,
         "Persistent (code editor)"},
    Rule{T::ContainsAny, {"notion"}, B::Persistent, "Persistent (Notion)"},
    Rule{T::ContainsAny, {"obsidian"}, B::Persistent, "Persistent (Obsidian)"},
    Rule{T::ContainsAll, {"bear", "shinyfrog"}, B::Persistent, "Persistent (Bear)"},
    Rule{T::IsAny, {"com.apple.iwork.pages"}, B::Persistent, "Persistent (Pages)"},
    Rule{T::ContainsAny, {"microsoft.word"}, B::Persistent, "Persistent (Word)"},
    Rule{T::ContainsAny,
         {"jetbrains", "intellij", "pycharm", "webstorm", "clion", "goland", "rustrover"},
         B::Persistent,
         "Persistent (JetBrains IDE)"},
    Rule{T::IsAny, {"com.apple.dt.xcode"}, B::Persistent, "Persistent (Xcode)"},
    Rule{T::ContainsAny, {"terminal", "iterm", "warp"}, B::Persistent, "Persistent (terminal)"},
};

// WM_CLASS classes of Linux builds, lower-cased, and the id the rules know them by.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kLinuxClasses = {{
    {"code", "com.microsoft.vscode"},
    {"code-oss", "com.microsoft.vscode"},
    {"signal", "org.whispersystems.signal-desktop"},
    {"teams-for-linux", "com.microsoft.teams"},
    {"xterm", "terminal"},
    {"konsole", "terminal"},
    {"kitty", "terminal"},
    {"alacritty", "terminal"},
    {"tilix", "terminal"},
    {"gnome-terminal-server", "terminal"},
}};

bool matches(const Rule& rule, std::string_view id) {
    const auto contains = [id](std::string_view word) {
        return id.find(word) != std::string_view::npos;
    };
    switch (rule.test) {
        case T::ContainsAny:
            return std::ranges::any_of(rule.words, contains);
        case T::ContainsAll:
            return std::ranges::all_of(rule.words, contains);
        case T::IsAny:
            return std::ranges::any_of(rule.words, [id](std::string_view w) { return w == id; });
    }
    return false;
}

}  // namespace

std::string_view behavior_name(AppBehavior behavior) {
    switch (behavior) {
        case AppBehavior::Persistent:
            return "Persistent";
        case AppBehavior::Ephemeral:
            return "Ephemeral";
        case AppBehavior::Unknown:
            return "Unknown";
    }
    return "Unknown";
}

MonitorTiming monitor_timing(AppBehavior behavior) {
    switch (behavior) {
        case AppBehavior::Persistent:
            return {1000, 3000, 3000, 45};
        case AppBehavior::Ephemeral:
            return {250, 1000, 4000, 20};
        case AppBehavior::Unknown:
            break;
    }
    return {500, 2000, 4000, 30};
}

AppBehavior classify_app(std::string_view bundle_id) {
    std::string id = text::to_lower(bundle_id);
    for (const auto& [window_class, known] : kLinuxClasses) {
        if (id == window_class) {
            id = known;
            break;
        }
    }
    for (const Rule& rule : kRules) {
        if (matches(rule, id)) {
            log::debug(kLog, "Classified '{}' as {}", bundle_id, rule.label);
            return rule.behavior;
        }
    }
    log::debug(kLog, "Classified '{}' as Unknown", bundle_id);
    return AppBehavior::Unknown;
}

}  // namespace wim_dax::correction_tracker
