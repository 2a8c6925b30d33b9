/*
 * Turns a wheel description into a real wheel that pip can find and download from a local server.
 * Constructing the index redirects pip through the home's environment; serve then writes the ZIP
 * below the home, reads it back and registers a project page and the file it links to. The
 * server's request log is what file_requests counts from.
 */
#include "package_index.h"

#include <filesystem>

#include <fmt/format.h>

#include "pack_fixture.h"

namespace wim_dax::test {
namespace {

namespace fs = std::filesystem;

std::string dist_name(const std::string& file) {
    // "sherpa_onnx_bin-1.12.20-py3-..." -> "sherpa_onnx_bin-1.12.20"
    const auto first = file.find('-');
    // The second dash ends the version, because a wheel's file name writes dashes of the package
    // name as underscores.
    return file.substr(0, file.find('-', first + 1));
}

}  // namespace

FakePackageIndex::FakePackageIndex(TempHome& home) : home_(home) {
    const auto no_links = home.root() / "no-find-links";
    fs::create_directories(no_links);
    home.set_env("PIP_INDEX_URL", server_.base_url() + "/simple");
    home.set_env("PIP_FIND_LINKS", no_links.string());
    // The offline setting of keep_pip_offline would make pip ignore the index URL, so it is
    // cleared here.
    home.unset_env("PIP_NO_INDEX");
}

void FakePackageIndex::serve(const FakeWheel& wheel) {
    const auto dist = dist_name(wheel.file);
    const auto dash = dist.find('-');
    const auto name = wheel.package;
    // For "sherpa_onnx_bin-1.12.20" the dash is at 15 and the version is "1.12.20". The package
    // name comes from the wheel description instead, since it is spelled with dashes.
    const auto version = dist.substr(dash + 1);
    std::vector<ArchiveEntry> entries{
        {.name = dist + ".dist-info/METADATA",
         .data = fmt::format("Metadata-Version: 2.1\nName: {}\nVersion: {}\n", name, version)},
        {.name = dist + ".dist-info/WHEEL",
         .data = "Wheel-Version: 1.0\nGenerator: test\nRoot-Is-Purelib: false\n"
                 "Tag: py3-none-manylinux2014_x86_64\n"},
        {.name = dist + ".dist-info/RECORD", .data = ""}};
    for (const auto& [member, content] : wheel.members)
        entries.push_back({.name = member, .data = content});
    const auto path = home_.root() / "wheels" / wheel.file;
    fs::create_directories(path.parent_path());
    write_archive(path, "zip", entries);
    // pip asks for the project page with a trailing slash and takes version and platform from the
    // linked file name. The link starts with a slash, so it resolves from the server's root, not
    // below /simple.
    server_.on("GET", "/simple/" + name + "/",
               ScriptedResponse{.content_type = "text/html",
                                .body = fmt::format("<html><body><a href=\"/files/{0}\">{0}</a>"
                                                    "</body></html>",
                                                    wheel.file)});
    server_.on(
        "GET", "/files/" + wheel.file,
        ScriptedResponse{.content_type = "application/octet-stream", .body = read_file(path)});
}

// Repeated downloads of one file count each time, so an unchanged count shows that pip fetched
// nothing more.
std::size_t FakePackageIndex::file_requests() const {
    std::size_t count = 0;
    for (const auto& request : server_.requests())
        count += request.path.starts_with("/files/") ? 1 : 0;
    return count;
}

}  // namespace wim_dax::test
