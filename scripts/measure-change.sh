#!/usr/bin/env bash
# What a small change costs. Prints a Markdown table.
#
#   scripts/measure-change.sh [BUILD_DIR]
#   scripts/measure-change.sh --new-setting [--build] [SCRATCH_DIR]
#
# The first form, in a built tree: the build steps a one-line change of a header (or of one
# setting's declaration) sets off, and how many headers one route's source compiles. BUILD_DIR
# (default build/test) must have been built. Nothing is rebuilt: each file's time stamp is moved
# forward, ninja is asked what it would run, and the time stamp is put back.
#
# The second form adds a boolean setting that the Settings page shows and a dictation honours,
# in a scratch clone of HEAD (default $TMPDIR/wim-dax-new-setting, emptied first), and names the
# files it edits. With --build it also builds the areas the change reaches (with -j 6, or
# WIM_DAX_JOBS) and runs their tests: the files the build wrote again, and the existing tests
# the change breaks.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${WIM_DAX_JOBS:-6}

# Sets `build` and `manifest` for the dry runs below: the tree's manifest without the step that
# re-checks the globbed folders, which a dry run would otherwise take as the whole of its work.
use_build() {
    build=$(cd "$1" && pwd)
    if [ ! -f "$build/build.ninja" ]; then
        echo "$build holds no configured build (run cmake --preset test and build it first)." >&2
        exit 2
    fi
    manifest=$build/.measure-change.ninja
    awk '/^build build\.ninja:/ { skip = 1; next } skip && /^$/ { skip = 0; next } !skip' \
        "$build/build.ninja" >"$manifest"
    # Counted rather than matched: grep -q would end the dry run early, and pipefail would then
    # take the tree for up to date.
    if [ "$(dry_run | grep -cE '(Building|Linking) ' || true)" -gt 0 ]; then
        echo "$build is not up to date: build it first, so that only the change is counted." >&2
        exit 2
    fi
}
trap 'rm -f "${manifest:-}"' EXIT
# What ninja would run for `dry_targets` (all of them when empty).
dry_targets=()
dry_run() { ninja -C "$build" -f "$manifest" -n "${dry_targets[@]}" 2>/dev/null; }

# The compile and link steps that a change of `file` of `tree` sets off (for the settings'
# declarations, a one-line change of one field's).
steps_after_touching() {
    local file=$1/$2 saved
    saved=$(mktemp)
    touch -r "$file" "$saved"
    touch "$file"
    local steps
    steps=$(dry_run | grep -cE '(Building|Linking) ' || true)
    touch -r "$saved" "$file"
    rm -f "$saved"
    echo "$steps"
}

# The headers and sources the object of `source` was compiled from, as ninja recorded them.
inputs_of() {
    local object
    object=$(ninja -C "$build" -t targets all | grep -oE "^[^:]*/${1##*/}\.o" | head -n 1)
    ninja -C "$build" -t deps "$object" | grep -c '^    '
}


# --- A new boolean setting, shown on the Settings page and honoured by a dictation -------------
# Made in a scratch clone of HEAD: every file a developer edits for it, then the build of the
# areas it reaches and their tests, so that the tests it breaks (tests that pin the old tables)
# are named too.
new_setting() {
    local scratch=$1
    rm -rf "$scratch"
    git clone --quiet "$repo" "$scratch"
    cd "$scratch"
    python3 - <<'EOF'
import pathlib, re

def edit(path, old, new, count=1):
    p = pathlib.Path(path)
    text = p.read_text()
    if text.count(old) < 1:
        raise SystemExit(f"{path}: the text to change is not there any more: {old!r}")
    p.write_text(text.replace(old, new, count))

def append_before_last(path, marker, new):
    p = pathlib.Path(path)
    text = p.read_text()
    at = text.rindex(marker)
    p.write_text(text[:at] + new + text[at:])

# The declaration, with its setter command.
append_before_last("src/settings/app_settings_fields.def", "\n#undef WIM_DAX_SETTING",
                   "WIM_DAX_SETTING(prepend_leading_space, bool, false, as_stored, Open, Api, (), "
                   "\"enabled\", {})\n")
# The page's toggle.
edit("ui/src/settings/output/OutputPasteSettingsSection.tsx", "      </SettingsGroup>\n    </div>",
     '        <SettingToggle\n          settingKey="prepend_leading_space"\n'
     '          descriptionMode="inline"\n'
     '          label={["settings.debug.prependLeadingSpace.label", "Prepend Leading Space"]}\n'
     '          description={["settings.debug.prependLeadingSpace.description", '
     '"Add a space before pasted transcription"]}\n        />\n      </SettingsGroup>\n    </div>')
# The dictation honours it.
edit("src/actions/text_output/deliver_text.cpp",
     "    if (settings.append_trailing_space)\n",
     "    if (settings.prepend_leading_space)\n        payload.insert(0, 1, ' ');\n"
     "    if (settings.append_trailing_space)\n")
# The new test.
append_before_last("tests/actions/text_output/deliver_text_test.cpp", "}  // namespace\n",
                   "TEST(DeliverText, LeadingSpaceComesBeforeTheText) {\n"
                   "    test::HeadlessOutput out;\n"
                   "    auto settings = with_method(PasteMethod::Direct);\n"
                   "    settings.prepend_leading_space = true;\n"
                   "    ASSERT_TRUE(deliver_text(\"hello\", out.services, settings, std::nullopt));\n"
                   "    EXPECT_EQ(out.keys->steps(), (Steps{\"type  hello\"}));\n}\n\n")
EOF
    local edited
    edited=$(git status --porcelain | awk '{ print $2 }')
    echo "| files edited for a new boolean setting | $(echo "$edited" | wc -l) |"
    echo "$edited" | sed 's/^/|   | `/; s/$/` |/'
    [ "$build_it" = yes ] || return 0

    mkdir -p build
    bash scripts/setup.sh >build/measure-setup.log
    cmake --preset test >/dev/null
    # Every area whose tests can see a new setting: the program's own tests (`app`) among them.
    local areas=(settings actions commands command_frame http_api pages app)
    local targets=(ui_bindings)
    for area in "${areas[@]}"; do targets+=("tests_$area"); done
    if ! cmake --build --preset test -j "$jobs" --target "${targets[@]}" \
        >build/test/measure-build.log 2>&1; then
        echo "| the build of the change fails | see \`$scratch/build/test/measure-build.log\` |"
        grep '^FAILED: ' build/test/measure-build.log | sed 's/^FAILED: /|   | `/; s/$/` |/'
        return 1
    fi
    local written
    written=$(git status --porcelain | awk '{ print $2 }' | grep -vxF "$edited" || true)
    echo "| files the build wrote again | $(echo -n "$written" | grep -c . || true) |"
    [ -z "$written" ] || echo "$written" | sed 's/^/|   | `/; s/$/` |/'
    dry_targets=("${targets[@]}")
    use_build build/test
    echo "| build steps of these targets after one line of \`app_settings_fields.def\` |" \
        "$(steps_after_touching "$scratch" src/settings/app_settings_fields.def) |"
    local labels
    labels="^($(IFS='|'; echo "${areas[*]}"))\$"
    # A program of these areas that did not build is counted as broken, not left out.
    ctest --preset test -j "$jobs" -L "$labels" >build/test/measure-ctest.log 2>&1 || true
    local failed
    failed=$(awk '/^The following tests FAILED:/ { listed = 1; next }
                  listed && $2 == "-" { print $3 }' build/test/measure-ctest.log)
    echo "| existing tests that fail with it (each needs an edit) | $(echo -n "$failed" | grep -c . || true) |"
    [ -z "$failed" ] || echo "$failed" | sed 's/^/|   | `/; s/$/` |/'
}

if [ "${1:-}" = --new-setting ]; then
    shift
    build_it=no
    if [ "${1:-}" = --build ]; then
        build_it=yes
        shift
    fi
    echo "| change | figure |"
    echo "|---|---|"
    new_setting "${1:-${TMPDIR:-/tmp}/wim-dax-new-setting}"
    exit
fi

use_build "${1:-$repo/build/test}"
echo "| change | figure |"
echo "|---|---|"
for header in src/stt/engines/whisper_ggml/full_params.h src/settings/app_settings.h \
    src/settings/app_settings_fields.def; do
    echo "| one line in \`$header\` | $(steps_after_touching "$repo" "$header") build steps |"
done
echo "| \`src/http_api/health_route.cpp\` | $(inputs_of src/http_api/health_route.cpp) files compiled |"
