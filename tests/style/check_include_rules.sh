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

# The composition root is included by nobody but the entry point.
report "Only src/app includes app/" \
  "$(grep -rnE '#[[:space:]]*include[[:space:]]*"app/' --exclude-dir=app .)"

# The record-description machinery stands on the ground only.
report "src/bindings includes only bindings/, core/ and platform/" \
  "$(includes_outside bindings 'bindings|core|platform')"

# The platform layer includes nothing above it.
report "src/platform includes only platform/" "$(includes_outside platform platform)"

# The frame every subsystem builds its commands on stands beside core/, on the ground.
report "src/command_frame includes only command_frame/, settings/, core/, bindings/ and platform/" \
  "$(includes_outside command_frame 'command_frame|settings|core|bindings|platform')"

# Lines `from to` for every folder of src/ that includes another.
folder_arrows() {
  grep -rhoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_0-9]+/' --include='*.h' \
    --include='*.cpp' . -H |
    sed -E 's#^\./([a-z_0-9]+)/.*"([a-z_0-9]+)/$#\1 \2#' |
    awk '$1 != $2 && system("test -d " $2) == 0' | sort -u
}

# No two folders include each other, directly or through others: every arrow that lies on a
# loop (its head reaches its tail again) is shown with one include that makes it.
looping_arrows() {
  awk '{ out[$1] = out[$1] " " $2; arrow[NR] = $0 }
    END {
      for (start in out) {
        delete seen; queue = out[start]
        while (queue != "") {
          n = split(queue, next_ones, " "); queue = ""
          for (i = 1; i <= n; i++) {
            f = next_ones[i]
            if (!(f in seen)) { seen[f] = 1; queue = queue " " out[f]; reach[start, f] = 1 }
          }
        }
      }
      for (i = 1; i <= NR; i++) { split(arrow[i], ends, " "); if ((ends[2], ends[1]) in reach) print arrow[i] }
    }'
}
loops=""
while read -r from to; do
  example=$(grep -rnE "#[[:space:]]*include[[:space:]]*\"$to/" "$from" | head -1)
  loops+="$from -> $to: $example"$'\n'
done < <(folder_arrows | looping_arrows)
report "Folders of src/ that include each other (directly or through others)" "${loops%$'\n'}"

exit $failed
