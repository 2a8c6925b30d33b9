#!/usr/bin/env bash
# The folders of src/ stand in layers: prints every #include that breaks one of the rules below
# and fails when there is any. Usage: check_include_rules.sh SOURCE_DIR
set -uo pipefail
cd "${1:?source directory}/src" || exit 2
failed=0

# Lines `file:line:#include "folder/..."` of the files under $1 whose folder is not allowed by
# the extended regular expression $2.
includes_outside() {
  grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_0-9]+/' "$1" |
    grep -vE "#[[:space:]]*include[[:space:]]*\"($2)/"
}

report() {
  local rule=$1 found=$2
  if [ -n "$found" ]; then
    echo "$rule:"
    echo "$found" | sed 's/^/  /'
    failed=1
  fi
}

# The composition root is included by nobody but the entry point and the command line.
report "Only src/app and src/cli include app/" \
  "$(grep -rnE '#[[:space:]]*include[[:space:]]*"app/' --exclude-dir=app --exclude-dir=cli .)"

# The record-description machinery stands on the ground only.
report "src/bindings includes only bindings/, core/ and platform/" \
  "$(includes_outside bindings 'bindings|core|platform')"

# The platform layer includes nothing above it.
report "src/platform includes only platform/" "$(includes_outside platform platform)"

# Model management and speech synthesis depend in one direction.
models_on_tts=$(grep -rnE '#[[:space:]]*include[[:space:]]*"tts/' models)
tts_on_models=$(grep -rnE '#[[:space:]]*include[[:space:]]*"models/' tts)
if [ -n "$models_on_tts" ] && [ -n "$tts_on_models" ]; then
  report "models/ and tts/ include each other; models/ includes tts/" "$models_on_tts"
fi

exit $failed
