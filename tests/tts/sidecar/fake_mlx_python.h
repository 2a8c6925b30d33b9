#pragma once

// A fake Python for the mlx-audio environment: it answers the 3.11 probe by its version, makes
// `-m venv --clear DIR` create `DIR/bin/python` as a copy of itself, logs every pip step to
// FAKE_PYTHON_LOG (FAKE_PIP_FAIL names a step that fails, FAKE_PIP_PAUSE makes each take a
// while), installs the fixture package of FAKE_MLX_PACKAGE on the mlx-audio step, and runs
// `-m mlx_audio.server` as the stand-in server of FAKE_MLX_SERVER.

#include <filesystem>
#include <string_view>

#include <fmt/core.h>

#include "support/file_bytes.h"

namespace wim_dax::test {

inline void write_fake_mlx_python(const std::filesystem::path& path, std::string_view version) {
    write_file(path, fmt::format(R"SH(#!/bin/sh
if [ "$1" = "-c" ]; then [ "{}" = "3.11" ]; exit $?; fi
if [ "$1" = "-m" ] && [ "$2" = "venv" ]; then
  mkdir -p "$4/bin" "$4/lib/python3.11/site-packages"
  cp "$0" "$4/bin/python"
  echo "venv $3 $4 from $0" >> "$FAKE_PYTHON_LOG"
  exit 0
fi
if [ "$1" = "-m" ] && [ "$2" = "mlx_audio.server" ]; then
  export FAKE_PYTHON_PROGRAM="$0"
  exec /usr/bin/python3 "$FAKE_MLX_SERVER" "$@"
fi
shift
printf '%s\n' "$*" >> "$FAKE_PYTHON_LOG"
[ -n "$FAKE_PIP_PAUSE" ] && sleep "$FAKE_PIP_PAUSE"
if [ -n "$FAKE_PIP_FAIL" ]; then
  case "$*" in *"$FAKE_PIP_FAIL"*) exit 1;; esac
fi
case "$*" in
  *"mlx-audio["*) [ -n "$FAKE_MLX_PACKAGE" ] &&
    cp -R "$FAKE_MLX_PACKAGE/." "$(dirname "$0")/../lib/python3.11/site-packages/";;
esac
exit 0
)SH",
                                 version));
    std::filesystem::permissions(path, std::filesystem::perms(0755),
                                 std::filesystem::perm_options::replace);
}

}  // namespace wim_dax::test
