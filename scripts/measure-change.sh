#!/usr/bin/env bash
# What a small change costs. Prints a Markdown table.
#
#   scripts/measure-change.sh [BUILD_DIR]
#   scripts/measure-change.sh [--new-setting] [--new-command] [--new-route] [--build] [SCRATCH_DIR]
#
# The first form, in a built tree: the build steps a one-line change of a header, of one
# setting's declaration or of a low source sets off, and how many headers one route's source
# compiles. BUILD_DIR (default build/test) must have been built. Nothing is rebuilt: each file's
# time stamp is moved forward, ninja is asked what it would run, and the time stamp is put back.
#
# The second form makes each change named, one after the other, in a scratch clone of HEAD
# (default $TMPDIR/wim-dax-new-change, emptied first) and names the files each edits: a boolean
# setting that the Settings page shows and a dictation honours, a command that answers a folder,
# a token-guarded GET route. With --build the clone is first built whole (with -j 6, or
# WIM_DAX_JOBS); then each change is built whole on top of the one before it is taken back:
# the build steps it ran, the files the build wrote again, and the existing tests it breaks,
# from every test program the change relinked (test_app among them) and every test that is not
# a program's (the style checks, the pages' bindings). A test counts as broken when it fails
# twice.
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


# --- The changes, each a Python edit of the clone ---------------------------------------------
edit_helpers='
import pathlib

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

def write(path, text):
    pathlib.Path(path).write_text(text)
'

# A boolean setting shown on the Settings page and honoured by a dictation: its declaration
# with a setter command, the page's toggle, the text output reading it, and its test.
change_setting='
append_before_last("src/settings/app_settings_fields.def", "\n#undef WIM_DAX_SETTING",
                   "WIM_DAX_SETTING(prepend_leading_space, bool, false, as_stored, Open, Api, (), "
                   "\"enabled\", {})\n")
edit("ui/src/settings/output/OutputPasteSettingsSection.tsx", "      </SettingsGroup>\n    </div>",
     "        <SettingToggle\n          settingKey=\"prepend_leading_space\"\n"
     "          descriptionMode=\"inline\"\n"
     "          label={[\"settings.debug.prependLeadingSpace.label\", \"Prepend Leading Space\"]}\n"
     "          description={[\"settings.debug.prependLeadingSpace.description\", "
     "\"Add a space before pasted transcription\"]}\n        />\n      </SettingsGroup>\n    </div>")
edit("src/actions/text_output/deliver_text.cpp",
     "#include \"settings/field/append_trailing_space.h\"\n",
     "#include \"settings/field/append_trailing_space.h\"\n"
     "#include \"settings/field/prepend_leading_space.h\"\n")
edit("src/actions/text_output/deliver_text.cpp",
     "    if (settings::field::append_trailing_space(settings))\n",
     "    if (settings::field::prepend_leading_space(settings))\n"
     "        payload.insert(0, 1, \x27 \x27);\n"
     "    if (settings::field::append_trailing_space(settings))\n")
edit("tests/actions/text_output/deliver_text_test.cpp",
     "#include \"settings/field/append_trailing_space.h\"\n",
     "#include \"settings/field/append_trailing_space.h\"\n"
     "#include \"settings/field/prepend_leading_space.h\"\n")
append_before_last("tests/actions/text_output/deliver_text_test.cpp", "}  // namespace\n",
                   "TEST(DeliverText, LeadingSpaceComesBeforeTheText) {\n"
                   "    test::HeadlessOutput out;\n"
                   "    auto copy = with_method(PasteMethod::Direct);\n"
                   "    settings::AppSettings& settings = *copy;\n"
                   "    settings::field::prepend_leading_space(settings) = true;\n"
                   "    ASSERT_TRUE(deliver_text(\"hello\", out.services, settings, std::nullopt));\n"
                   "    EXPECT_EQ(out.keys->steps(), (Steps{\"type  hello\"}));\n}\n\n")
'

# A command the pages can call, a task with a documentation text answering the recordings folder:
# its declaration, its handler, its row in the catalogue test and its own test.
change_command='
edit("src/command_frame/declarations/commands.def",
     "WIM_DAX_COMMAND(get_log_dir_path, DeliveringThread, TextResult, \"\", {}, {})\n",
     "WIM_DAX_COMMAND(get_log_dir_path, DeliveringThread, TextResult, \"\", {}, {})\n"
     "WIM_DAX_COMMAND(get_recordings_dir_path, Task, TextResult, \"\", {},\n"
     "                \"The folder the recordings of dictations are kept in.\")\n")
edit("src/commands/application/application_commands.cpp",
     "            no_argument<declared::get_log_dir_path>([] { return folder_path(kLogs); }),\n",
     "            no_argument<declared::get_log_dir_path>([] { return folder_path(kLogs); }),\n"
     "            no_argument<declared::get_recordings_dir_path>(\n"
     "                [] { return folder_path(kRecordings); }),\n")
edit("tests/app/ui_catalogue/catalogue_rows.cpp",
     "        {\"get_app_dir_path\", {}, {}, \"result<string, string>\"},\n",
     "        {\"get_app_dir_path\", {}, {}, \"result<string, string>\"},\n"
     "        {\"get_recordings_dir_path\", {}, {}, \"result<string, string>\"},\n")
edit("tests/commands/application/application_commands_test.cpp",
     "// Run as a copy of this program beside",
     "TEST_F(AppCommands, PathOfTheRecordingsFolder) {\n"
     "    EXPECT_EQ(ok(\"get_recordings_dir_path\"), (data_dir() / \"recordings\").string());\n"
     "}\n\n// Run as a copy of this program beside")
'

# A token-guarded GET route answering a small object: its handler in a file of its own, its row
# in the route table, its line in the API document and its test.
change_route='
write("src/http_api/version_route.h", "#pragma once\n\n#include \"http_api/api_request.h\"\n"
      "#include \"http_api/api_response.h\"\n\nnamespace wim_dax::http_api {\n\n"
      "// The running version, for the token\x27s holder.\n"
      "ApiResponse version_route(const ApiRequest& request);\n\n}  // namespace wim_dax::http_api\n")
write("src/http_api/version_route.cpp", "#include \"http_api/version_route.h\"\n\n"
      "#include \"core/version.h\"\n#include \"platform/json/json_object_writer.h\"\n\n"
      "namespace wim_dax::http_api {\n\nApiResponse version_route(const ApiRequest&) {\n"
      "    return json_response(json::JsonObjectWriter().text(\"version\", core::kVersion).str());\n"
      "}\n\n}  // namespace wim_dax::http_api\n")
edit("src/http_api/CMakeLists.txt", "health_route.cpp ", "health_route.cpp version_route.cpp ")
edit("src/http_api/route_table.cpp", "#include \"http_api/health_route.h\"\n",
     "#include \"http_api/health_route.h\"\n#include \"http_api/version_route.h\"\n")
edit("src/http_api/route_table.cpp",
     "    {.method = Method::Get, .path = \"/v1/readiness\", .handler = readiness_route},\n",
     "    {.method = Method::Get, .path = \"/v1/readiness\", .handler = readiness_route},\n"
     "    {.method = Method::Get, .path = \"/v1/app/version\", .handler = version_route},\n")
edit("docs/LOCAL_API.md", "| The app and its windows | ",
     "| The app and its windows | `GET /v1/app/version`, ")
write("tests/http_api/version_route_test.cpp", "#include <gtest/gtest.h>\n\n"
      "#include \"api_test_server.h\"\n#include \"core/version.h\"\n\n"
      "namespace wim_dax::http_api {\nnamespace {\n\n"
      "TEST(VersionRoute, AnswersTheRunningVersion) {\n    test::ApiTestServer api;\n"
      "    api.serve_with(RouteState(api.loopback, {}));\n"
      "    const auto reply = api.call(\"GET\", \"/v1/app/version\");\n"
      "    EXPECT_EQ(reply.status, 200);\n"
      "    EXPECT_EQ(reply.body, std::string(R\"({\"version\":\")\") + core::kVersion + \"\\\"}\");\n"
      "}\n\n}  // namespace\n}  // namespace wim_dax::http_api\n")
edit("tests/http_api/CMakeLists.txt", "health_route_test.cpp ", "health_route_test.cpp version_route_test.cpp ")
'

# Lines `| label | figure |` for a list of files or test names on standard input.
listed() { sed 's/^/|   | `/; s/$/` |/'; }

# The tests of the programs relinked by `build_log` and every test that is no program's, as
# ctest numbers them (for -I).
tests_reached() {
    local programs
    programs=$(grep -oE 'Linking CXX executable [^ ]+' "$1" | awk '{ print $4 }' | sort -u)
    ctest --preset test --show-only=json-v1 2>/dev/null | python3 -c '
import json, sys
programs = {"'"$scratch"'/build/test/" + p for p in sys.argv[1].split()}
numbers = []
for number, test in enumerate(json.load(sys.stdin)["tests"], start=1):
    command = (test.get("command") or [""])[0]
    if command in programs or not command.startswith("'"$scratch"'/build/test/"):
        numbers.append(str(number))
print("0,0,0," + ",".join(numbers) if numbers else "")' "$programs"
}

# Makes the change `name` in the clone, names the files it edits and, with --build, builds it
# and runs what it reaches; then takes it back.
measure() {
    local name=$1 label=$2 edits=$3
    git reset --quiet --hard
    git clean --quiet -fd
    python3 -c "$edit_helpers$edits"
    local edited
    edited=$(git status --porcelain --untracked-files=all | awk '{ print $2 }')
    # As a developer formats before a commit (scripts/format.sh).
    echo "$edited" | grep -E '\.(h|cpp)$' | xargs -r clang-format -i
    echo "| files edited for $label | $(echo "$edited" | wc -l) |"
    echo "$edited" | listed
    [ "$build_it" = yes ] || return 0

    local log=build/measure-$name-build.log
    cmake --preset test >/dev/null
    if ! cmake --build --preset test -j "$jobs" >"$log" 2>&1; then
        echo "| the build of $label fails | see \`$scratch/$log\` |"
        grep '^FAILED: ' "$log" | sed 's/^FAILED: //' | listed
        return 0
    fi
    echo "| build steps of $label | $(grep -cE '(Building|Linking) ' "$log" || true) |"
    local written
    written=$(git status --porcelain --untracked-files=all | awk '{ print $2 }' |
        grep -vxF "$edited" || true)
    echo "| files the build wrote again | $(echo -n "$written" | grep -c . || true) |"
    [ -z "$written" ] || echo "$written" | listed
    if [ "$name" = setting ]; then
        use_build build/test
        echo "| build steps after one line of \`app_settings_fields.def\` |" \
            "$(steps_after_touching "$scratch" src/settings/app_settings_fields.def) |"
    fi
    local reached ctest_log=build/measure-$name-ctest.log
    reached=$(tests_reached "$log")
    echo "| tests of the programs it relinked, and the others | $(echo "$reached" | tr ',' '\n' | tail -n +4 | grep -c . || true) |"
    local failed=""
    if [ -n "$reached" ] && ! ctest --preset test -j "$jobs" -I "$reached" >"$ctest_log" 2>&1; then
        ctest --preset test -j "$jobs" --rerun-failed >>"$ctest_log" 2>&1 || true
        failed=$(awk '/^The following tests FAILED:/ { listed = 1; next }
                      listed && $2 == "-" { print $3 }' "$ctest_log" | sort | uniq -d)
    fi
    echo "| existing tests that fail with it (each needs an edit) | $(echo -n "$failed" | grep -c . || true) |"
    [ -z "$failed" ] || echo "$failed" | listed
}

if [ "${1:-}" = --new-setting ] || [ "${1:-}" = --new-command ] || [ "${1:-}" = --new-route ]; then
    changes=()
    build_it=no
    while [ $# -gt 0 ]; do
        case $1 in
            --new-setting) changes+=(setting) ;;
            --new-command) changes+=(command) ;;
            --new-route) changes+=(route) ;;
            --build) build_it=yes ;;
            *) break ;;
        esac
        shift
    done
    scratch=${1:-${TMPDIR:-/tmp}/wim-dax-new-change}
    rm -rf "$scratch"
    git clone --quiet "$repo" "$scratch"
    scratch=$(cd "$scratch" && pwd)
    cd "$scratch"
    echo "| change | figure |"
    echo "|---|---|"
    if [ "$build_it" = yes ]; then
        mkdir -p build/test
        # The set-up, the pages' packages and the downloaded fixtures of this checkout serve the
        # clone as they are, when it has them.
        for shared in .deps ui/node_modules build/test/test-fixtures; do
            if [ -e "$repo/$shared" ] && [ ! -e "$shared" ]; then
                ln -s "$(readlink -f "$repo/$shared")" "$shared"
            fi
        done
        bash scripts/setup.sh >build/measure-setup.log
        cmake --preset test >/dev/null
        cmake --build --preset test -j "$jobs" >build/measure-head-build.log 2>&1
        # The built-in recogniser's model, which the tests that dictate through the program hear
        # with (as scripts/test.sh makes it).
        build/test/wim_dax speech-asset >>build/measure-setup.log 2>&1 || true
    fi
    for change in "${changes[@]}"; do
        case $change in
            setting) measure setting "a new boolean setting" "$change_setting" ;;
            command) measure command "a new command" "$change_command" ;;
            route) measure route "a new route" "$change_route" ;;
        esac
    done
    git reset --quiet --hard
    git clean --quiet -fd
    exit
fi

use_build "${1:-$repo/build/test}"
echo "| change | figure |"
echo "|---|---|"
for file in src/stt/engines/whisper_ggml/full_params.h src/settings/app_settings.h \
    src/settings/app_settings_fields.def src/platform/json/json_object_writer.cpp; do
    echo "| one line in \`$file\` | $(steps_after_touching "$repo" "$file") build steps |"
done
echo "| \`src/http_api/health_route.cpp\` | $(inputs_of src/http_api/health_route.cpp) files compiled |"
