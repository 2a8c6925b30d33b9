// Prints the command catalogue as the application builds it at start-up.

#include <cstdio>

#include "app/ui_catalogue/catalogue_json.h"
#include "app/ui_catalogue/collect_ui_bindings.h"

int main() {
    wim_dax::bindings::TypeRegistry registry;
    const auto commands = wim_dax::app::ui_catalogue::collect_ui_bindings(registry);
    const auto json = wim_dax::app::ui_catalogue::catalogue_json(commands, registry);
    std::fwrite(json.data(), 1, json.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}
