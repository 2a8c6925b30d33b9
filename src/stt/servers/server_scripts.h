#pragma once

// The Python programs of the Gemma audio and Higgs audio recognition servers, carried inside
// the application and written to disk before a start.

#include <string>

namespace wim_dax::stt::servers {

const std::string& gemma_server_script();
const std::string& higgs_server_script();

}  // namespace wim_dax::stt::servers
