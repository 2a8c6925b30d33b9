#pragma once

// Python environments for tests that set our engines beside other programs, each installed
// once per build tree in the fixture cache from its hash lock in tests/support/python/.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace wim_dax::test {

// The Python of the environment installed from tests/support/python/`lock`; `what` names it in
// the error ("Piper's runtime").
std::expected<std::filesystem::path, std::string> locked_python(std::string_view lock,
                                                                std::string_view what);

}  // namespace wim_dax::test
