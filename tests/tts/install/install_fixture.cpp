/*
 * Points a temporary home at three fake servers through environment variables, scripts the Hub's
 * answers and reads back what an install left on disk. serve_repo registers a listing and passes
 * each body to serve_file, which takes its route from file_path, so a test can override one file's
 * answer under the same path. The two folder readers report an unreadable folder as an empty
 * result, so tests can call them on paths that were never created.
 */
#include "install_fixture.h"

#include "../packs/pack_fixture.h"

#include <fstream>
#include <iterator>

namespace wim_dax::test {

namespace fs = std::filesystem;

InstallHome::InstallHome() {
    home.set_env("WIM_DAX_HF_BASE_URL", hub.base_url());
    home.set_env("WIM_DAX_TTS_MODELS_BASE_URL", mirror.base_url() + "/releases");
    home.set_env("WIM_DAX_GITHUB_URL", releases.base_url());
    // A token from the developer's own environment would otherwise stay visible to the code under
    // test; a test that wants one sets it itself.
    home.unset_env("HF_TOKEN");
    keep_pip_offline(home);
}

std::string InstallHome::file_path(const std::string& repo, const std::string& name) {
    return "/" + repo + "/resolve/main/" + name;
}

void InstallHome::serve_repo(const std::string& repo, const std::vector<HubFile>& files) {
    nlohmann::json siblings = nlohmann::json::array();
    for (const auto& file : files) {
        nlohmann::json entry{{"rfilename", file.name}};
        if (file.sized) {
            // An unsized file has no "size" key at all, rather than a null or zero one.
            entry["size"] = file.body.size();
        }
        siblings.push_back(entry);
        serve_file(repo, file.name, {.body = file.body});
    }
    hub.on("GET", "/api/models/" + repo,
           ScriptedResponse{.body = nlohmann::json{{"id", repo}, {"siblings", siblings}}.dump()});
}

void InstallHome::serve_file(const std::string& repo, const std::string& name,
                             ScriptedResponse answer) {
    // Replaces whatever content type the caller put in the answer.
    answer.content_type = "application/octet-stream";
    hub.on("GET", file_path(repo, name), std::move(answer));
}

std::map<std::string, std::string> file_tree(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    std::error_code error;
    // With the error_code overloads a missing folder ends the loop at once instead of throwing.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file()) {
            std::ifstream in(it->path(), std::ios::binary);
            tree[fs::relative(it->path(), folder).string()] =
                std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return tree;
}

std::vector<fs::path> staging_dirs(const fs::path& install_dir) {
    std::vector<fs::path> found;
    std::error_code error;
    // Staging folders are siblings of the install folder, so the parent is what gets listed.
    for (fs::directory_iterator it(install_dir.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename().string().starts_with(".staging-")) {
            found.push_back(it->path());
        }
    }
    return found;
}

}  // namespace wim_dax::test
