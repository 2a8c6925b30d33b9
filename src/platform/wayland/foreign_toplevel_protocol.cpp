#include "platform/wayland/foreign_toplevel_protocol.h"

namespace wim_dax::platform::wayland::foreign_toplevel {
namespace {

const wl_interface* const kTypes[] = {nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      &kHandleInterface,
                                      &wl_seat_interface,
                                      &wl_surface_interface,
                                      &wl_output_interface};
const wl_interface** types(int from) {
    return const_cast<const wl_interface**>(&kTypes[from]);
}

const wl_message kManagerRequests[] = {{"stop", "", types(0)}};
const wl_message kManagerEvents[] = {{"toplevel", "n", types(5)}, {"finished", "", types(0)}};

// set_rectangle takes a surface and four integers: its types run from the surface on.
const wl_message kHandleRequests[] = {
    {"set_maximized", "", types(0)},      {"unset_maximized", "", types(0)},
    {"set_minimized", "", types(0)},      {"unset_minimized", "", types(0)},
    {"activate", "o", types(6)},          {"close", "", types(0)},
    {"set_rectangle", "oiiii", types(7)}, {"destroy", "", types(0)},
    {"set_fullscreen", "2?o", types(8)},  {"unset_fullscreen", "2", types(0)}};
const wl_message kHandleEvents[] = {
    {"title", "s", types(0)},        {"app_id", "s", types(0)},  {"output_enter", "o", types(8)},
    {"output_leave", "o", types(8)}, {"state", "a", types(0)},   {"done", "", types(0)},
    {"closed", "", types(0)},        {"parent", "3?o", types(5)}};

}  // namespace

const wl_interface kManagerInterface = {
    "zwlr_foreign_toplevel_manager_v1", 3, 1, kManagerRequests, 2, kManagerEvents};
const wl_interface kHandleInterface = {
    "zwlr_foreign_toplevel_handle_v1", 3, 10, kHandleRequests, 8, kHandleEvents};

}  // namespace wim_dax::platform::wayland::foreign_toplevel
