/*
 * Builds the files that pack tests work on and reads back what a fake speech program was called
 * with. Archive entries go through a temporary JSON listing to a Python child process, which
 * writes the archive. The fake program leaves two record files in its runtime folder, and
 * last_sherpa_call parses them, so the shell script and that parser have to agree on names and
 * format. File access goes through read_file and write_file in binary mode, so bytes arrive
 * unchanged.
 */
#include "pack_fixture.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "support/process.h"

namespace wim_dax::test {
namespace {

namespace fs = std::filesystem;

// Arguments are the output path, the kind and the JSON listing. ZIP keeps the Unix mode in the
// upper 16 bits of the external attributes, hence the shift; DOS attributes replace both the mode
// and the creating system when given. The ZIP branch ignores kind and target, so a symlink there
// needs its type bits in the mode and its target as data. In a tar, data is written for plain
// files alone.
constexpr std::string_view kArchiveScript = R"PY(
import io, json, sys, tarfile, zipfile
out, kind = sys.argv[1], sys.argv[2]
entries = json.load(open(sys.argv[3]))
if kind == "zip":
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for e in entries:
            info = zipfile.ZipInfo(e["name"])
            info.create_system = 3
            if e.get("mode") is not None:
                info.external_attr = e["mode"] << 16
            if e.get("dos") is not None:
                info.create_system = 0
                info.external_attr = e["dos"]
            z.writestr(info, e["data"].encode())
else:
    with tarfile.open(out, "w:" + kind) as t:
        for e in entries:
            info = tarfile.TarInfo(e["name"])
            data = e["data"].encode()
            info.type = {"file": tarfile.REGTYPE, "folder": tarfile.DIRTYPE,
                         "symlink": tarfile.SYMTYPE, "hardlink": tarfile.LNKTYPE}[e["kind"]]
            info.mode = e["mode"] if e.get("mode") is not None else (0o755 if e["kind"] == "folder" else 0o644)
            info.linkname = e["target"]
            info.size = len(data) if e["kind"] == "file" else 0
            t.addfile(info, io.BytesIO(data) if e["kind"] == "file" else None)
)PY";

// These strings are the keys of the script's tar type table; one that is not in it makes the
// script fail and write_archive throw.
std::string kind_name(ArchiveEntry::Kind kind) {
    switch (kind) {
        case ArchiveEntry::Kind::Folder:
            return "folder";
        case ArchiveEntry::Kind::Symlink:
            return "symlink";
        case ArchiveEntry::Kind::Hardlink:
            return "hardlink";
        case ArchiveEntry::Kind::File:
            break;
    }
    return "file";
}

}  // namespace

void write_archive(const fs::path& path, std::string_view kind,
                   const std::vector<ArchiveEntry>& entries) {
    // Starting from an explicit array makes an empty entry list "[]" instead of "null", which the
    // script could not loop over.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& entry : entries) {
        // Unset optionals become JSON null, so a mode of 0 still counts as given. The JSON dump
        // needs valid UTF-8, so names and data cannot hold arbitrary bytes.
        list.push_back({{"name", entry.name},
                        {"kind", kind_name(entry.kind)},
                        {"data", entry.data},
                        {"mode", entry.mode ? nlohmann::json(*entry.mode) : nlohmann::json()},
                        {"target", entry.target},
                        {"dos", entry.dos_attributes ? nlohmann::json(*entry.dos_attributes)
                                                     : nlohmann::json()}});
    }
    const auto listing = path.string() + ".entries.json";
    // This also creates the folder the archive goes into, since the listing lies beside it.
    write_file(listing, list.dump());
    const auto result = run_process(
        {"python3", "-c", std::string(kArchiveScript), path.string(), std::string(kind), listing});
    // Removed before the exit code is looked at, so a failed run does not leave the listing
    // behind.
    fs::remove(listing);
    if (result.exit_code != 0) {
        throw std::runtime_error("archive fixture failed: " + result.output);
    }
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the text is flushed and the file closed when the statement
    // ends, before a caller starts a program on it.
    std::ofstream(path, std::ios::binary) << text;
}

void install_sherpa_stand_in(const fs::path& runtime, std::string_view behaviour) {
    const auto program = runtime / "bin" / "sherpa-onnx-offline-tts";
    fs::create_directories(runtime / "lib");
    // Doubled braces are fmt escapes that reach the shell as single ones; the behaviour text is
    // inserted as it is and needs none. It runs last, so "exit 3" fails the call although the WAV
    // exists. The sound is 0.05 s at 16000 Hz, 800 samples.
    write_file(program, fmt::format(R"SH(#!/bin/sh
record="{0}"
out=""
for a in "$@"; do case "$a" in --output-filename=*) out="${{a#--output-filename=}}";; esac; done
printf '%s' "$LD_LIBRARY_PATH" > "$record/library_path"
: > "$record/argv"
for a in "$@"; do printf '%s\0' "$a" >> "$record/argv"; done
sox -n -r 16000 -c 1 -b 16 "$out" trim 0 0.05
{1}
)SH",
                                    runtime.string(), behaviour));
    fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
}

std::optional<SherpaCall> last_sherpa_call(const fs::path& runtime) {
    // The script empties argv at each run and writes library_path before it, so argv marks a
    // recorded run. A call without arguments gives an empty list, not nullopt.
    if (!fs::exists(runtime / "argv")) {
        return std::nullopt;
    }
    SherpaCall call{.argv = {}, .library_path = read_file(runtime / "library_path")};
    const auto argv = read_file(runtime / "argv");
    std::size_t start = 0;
    // Each argument ends with a zero byte, so empty ones and ones with newlines survive. For
    // "a\0\0b\0" the ends are 1, 2 and 4, giving "a", "" and "b".
    for (auto end = argv.find('\0'); end != std::string::npos; end = argv.find('\0', start)) {
        call.argv.push_back(argv.substr(start, end - start));
        start = end + 1;
    }
    return call;
}

void install_placeholder_pack(const fs::path& folder) {
    // This is plain text, not a loadable model, so it suits tests that need the files to exist but
    // do not load them.
    write_file(folder / "model.onnx", "placeholder");
    write_file(folder / "tokens.txt", "a 1\n");
}

void keep_pip_offline(TempHome& home) {
    const auto no_links = home.root() / "no-find-links";
    std::filesystem::create_directories(no_links);
    // Turning the index off is not enough by itself: pip would still look in any find-links
    // location configured elsewhere, so that is pointed at an empty folder.
    home.set_env("PIP_NO_INDEX", "1");
    home.set_env("PIP_FIND_LINKS", no_links.string());
}

}  // namespace wim_dax::test
