#pragma once

// What the detail view is asked to show next; nothing is routed until a page asks.

namespace wim_dax::ui {

struct DetailViewRoutingState {};

}  // namespace wim_dax::ui
