#pragma once

// The test pages of placeholder_pages/: a main page that calls get_app_settings through the
// bridge and shows the answer in #bridge-answer, the overlay's pill and a detail page.

#include "ui/asset_table.h"

namespace wim_dax::ui {

const EmbeddedAssetTable& placeholder_asset_table();

}  // namespace wim_dax::ui
