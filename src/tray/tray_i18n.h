#pragma once

// The translated labels of the tray menu, built into the program.

#include <string>
#include <string_view>

namespace wim_dax::tray {

struct TrayLabels {
    std::string cancel;
    std::string copy_last_transcript;
    std::string dictate;
    std::string listen;
    std::string quit;
    std::string refine;
    std::string settings;
    std::string speak_selected;
    std::string start_recording;
    bool operator==(const TrayLabels&) const = default;
};

// The labels of `language` (matched exactly), else of its part before the first "_" or "-",
// else English.
TrayLabels tray_menu_labels(std::string_view language);

}  // namespace wim_dax::tray
