#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "core/storage/model_storage_roots.h"
#include "llm/local_llm/builtin_refine_models.h"
#include "llm/local_llm/gguf_discovery.h"
#include "llm/local_llm/llm_folders.h"
#include "support/temp_home.h"

namespace wim_dax::llm::local_llm {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, closed at the end of the statement, so the content is on disk before
// the caller goes on. The default content is four bytes, the size the discovery test expects; pass
// "" for a file that must count as empty.
void write_file(const fs::path& path, std::string_view content = "GGUF") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
}

// The result ends in a slash, ready for a file name: nested(2) gives "d1/d2/".
std::string nested(int levels) {
    std::string path;
    for (int level = 1; level <= levels; ++level) {
        path += "d" + std::to_string(level) + "/";
    }
    return path;
}

// A data folder whose local LLM folder, and optionally an external drive's, hold GGUF files.
class LocalGgufTest : public ::testing::Test {
protected:
    LocalGgufTest() : local_(home_.data_dir() / "com.tavrolin.wimdax" / "models" / "llm") {
        fs::create_directories(local_);
    }
    // Without this, the next test would still see a connected drive whose folder belongs to a
    // temporary home that is gone.
    ~LocalGgufTest() override { core::store_model_storage_roots({}); }

    // Only sets the roots and creates nothing; the returned folder appears when write_file first
    // puts a file in it.
    fs::path connect_drive() {
        const fs::path models = home_.root() / "drive" / "models";
        core::store_model_storage_roots(
            {.status = {.enabled = true, .connected = true}, .active_root = models});
        return models / "llm";
    }

    test::TempHome home_;
    fs::path local_;
};

TEST_F(LocalGgufTest, DiscoveryTable) {
    const fs::path external = connect_drive();
    write_file(local_ / "b.gguf");
    write_file(local_ / "a.GGUF");
    write_file(local_ / "sub" / "QWEN3.5-2B-Q4_K_M.GGUF");
    write_file(local_ / (nested(8) + "deep8.gguf"));
    // One level past the limit: a file eight folders down is listed, one nine down is not.
    write_file(local_ / (nested(9) + "deep9.gguf"));
    write_file(local_ / "empty.gguf", "");
    write_file(local_ / ".hidden.gguf");
    write_file(local_ / ".cache" / "c.gguf");
    write_file(local_ / "runtime" / "r.gguf");
    write_file(local_ / "__MACOSX" / "m.gguf");
    write_file(local_ / "notes.txt");
    // The link points at a file that is listed itself, so its absence from the expected rows shows
    // that links are skipped, not that the target was unfit.
    fs::create_symlink(local_ / "b.gguf", local_ / "link.gguf");
    write_file(external / "Qwen3.5-2B-Q4_K_M.gguf");
    write_file(external / "far.gguf");
    write_file(external / "b.gguf");

    const auto models = discover_local_gguf_models();
    ASSERT_TRUE(models) << models.error();
    struct Row {
        std::string id;
        std::string label;
        bool external;
    };
    std::vector<Row> rows;
    for (const auto& model : *models) {
        rows.push_back({model.id, model.label, model.external});
        EXPECT_EQ(model.size_bytes, 4u);
        EXPECT_EQ(model.path, (model.external ? external : local_) / model.relative_path);
    }
    // Local files come before the drive's. The drive's b.gguf and its Qwen copy are missing
    // because a local file already holds the same id. The Qwen file gets a built-in id instead of
    // a "gguf:" one, and its upper-case name shows that the match ignores case.
    const std::vector<std::tuple<std::string, std::string, bool>> expected = {
        {"gguf:a.GGUF", "A", false},
        {"gguf:b.gguf", "B", false},
        {"gguf:" + nested(8) + "deep8.gguf", "Deep8", false},
        {"qwen3.5-2b-q4km", "QWEN3.5 2B Q4 K M", false},
        {"gguf:far.gguf", "Far", true},
    };
    // Must stop the test on a mismatch, as the loop below indexes both lists by the same counter.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, std::get<0>(expected[i]));
        EXPECT_EQ(rows[i].label, std::get<1>(expected[i]));
        EXPECT_EQ(rows[i].external, std::get<2>(expected[i]));
    }
    // Both folders hold a file for this id; the path has to be the local one.
    EXPECT_EQ(local_gguf_path_registry().find("qwen3.5-2b-q4km"),
              local_ / "sub" / "QWEN3.5-2B-Q4_K_M.GGUF");
}

TEST_F(LocalGgufTest, LabelsAndIds) {
    // Runs of dashes and underscores become one space and dots stay. Capitalising can lengthen a
    // word, as "ß" becomes "SS", so it cannot be done byte by byte in place. A name that is not
    // UTF-8 gets the fixed label.
    const std::vector<std::pair<std::string, std::string>> labels = {
        {"qwen2.5-coder_1.5b.gguf", "Qwen2.5 Coder 1.5b"},
        {"ßeta--model.gguf", "SSeta Model"},
        {"éclair.gguf", "Éclair"},
        {".gguf", ".gguf"},  // a leading dot starts no extension
        {"bad\xff.gguf", "Local GGUF"},
    };
    for (const auto& [file, label] : labels) {
        EXPECT_EQ(gguf_label(file), label) << file;
    }
    // A "." part is dropped, while an absolute path, a ".." part or a path with nothing left gives
    // no id.
    const std::vector<std::pair<std::string, std::optional<std::string>>> ids = {
        {"a/./b.gguf", "gguf:a/b.gguf"},
        {"/abs.gguf", std::nullopt},
        {"a/../b.gguf", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [path, id] : ids) {
        EXPECT_EQ(local_gguf_model_id(path), id) << path;
    }
}

TEST_F(LocalGgufTest, ResolutionTable) {
    write_file(local_ / "sub" / "m.gguf");
    write_file(local_ / "zero.gguf", "");
    // This file exists and is not empty, so its absolute id below is refused for where it points
    // and not because the file is missing.
    write_file(home_.root() / "outside.gguf");
    const std::string unavailable =
        "Local GGUF model '{}' is unavailable. Reconnect its external drive or choose another "
        "refine model.";
    const std::vector<std::pair<std::string, std::optional<fs::path>>> cases = {
        {"gguf:sub/m.gguf", local_ / "sub" / "m.gguf"},
        {"gguf:./sub/m.gguf", local_ / "sub" / "m.gguf"},
        {"gguf:" + (home_.root() / "outside.gguf").string(), std::nullopt},
        {"gguf:../../../../outside.gguf", std::nullopt},
        {"gguf:", std::nullopt},
        {"gguf:zero.gguf", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const auto& [id, path] : cases) {
        const auto resolved = resolve_local_gguf_model(id);
        if (path) {
            ASSERT_TRUE(resolved) << id << ": " << resolved.error();
            EXPECT_EQ(*resolved, *path);
        } else {
            ASSERT_FALSE(resolved) << id;
            // Each refusal has the same text with the id as it was passed in. fmt::runtime is
            // needed because the format string is a variable, which fmt cannot check at compile
            // time.
            EXPECT_EQ(resolved.error(), fmt::format(fmt::runtime(unavailable), id));
        }
    }
}

TEST_F(LocalGgufTest, RuntimeFolderAndServerProgram) {
    EXPECT_EQ(local_llm_runtime_dir(), std::nullopt);
    const fs::path runtime = local_ / "runtime" / "llama.cpp" / "0c1e57098" / "linux-x64";
    // The path is worked out even though nothing exists there yet; local_llm_runtime_dir() above
    // stays empty until a server program is in place.
    EXPECT_EQ(llama_cpp_runtime_dir(false), runtime);
    write_file(runtime / "llama-0c1e57098" / "llama-server");
    auto found = local_llm_runtime_dir();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->server_program, runtime / "llama-0c1e57098" / "llama-server");
    EXPECT_FALSE(found->external);
    // With both files present, the one directly in the runtime folder wins over the one in the
    // "llama-" subfolder.
    write_file(runtime / "llama-server");
    EXPECT_EQ(local_llm_runtime_dir()->server_program, runtime / "llama-server");

    // The local runtime goes first, so the server found next can only be the drive's.
    fs::remove_all(local_ / "runtime");
    const fs::path external = connect_drive();
    EXPECT_EQ(active_llm_models_dir(), external);
    write_file(external / "runtime" / "llama.cpp" / "0c1e57098" / "linux-x64" / "llama-server");
    found = local_llm_runtime_dir();
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->external);
}

// The server beside a program: an install folder next to it, else the build tree's set-up folder
// two folders up; one that others could have changed is not taken.
TEST(LocalGguf, ServerBesideTheProgram) {
    const test::TempHome home;
    const fs::path sources = home.root() / "src";
    const fs::path program = sources / "build" / "test" / "wim_dax";
    const fs::path built = sources / ".deps/llama.cpp/runtime/0c1e57098/linux-x64/llama-server";
    const fs::path installed = program.parent_path() / "runtime/llama.cpp/0c1e57098/linux-x64" /
                               "llama-0c1e57098" / "llama-server";
    write_file(program);
    // Modes are set outright so that the result does not depend on the umask of whoever runs the
    // tests.
    fs::permissions(program.parent_path(), fs::perms::owner_all | fs::perms::group_read |
                                               fs::perms::group_exec | fs::perms::others_read |
                                               fs::perms::others_exec);
    fs::permissions(program, fs::perms::owner_all);
    EXPECT_EQ(server_beside(program), std::nullopt);
    // A bare name has no folder to look beside.
    EXPECT_EQ(server_beside("wim_dax"), std::nullopt);

    // replace drops whatever an earlier row had set; rewriting an existing file keeps its mode, so
    // write_file alone would not reset it.
    const auto writable_by = [](const fs::path& path, fs::perms who) {
        fs::permissions(path, fs::perms::owner_all | who, fs::perm_options::replace);
    };
    struct Case {
        const char* name;
        fs::path file;
        fs::perms file_writers;
        fs::perms folder_writers;
        bool taken;
    };
    // The fourth row's file is private, but anyone who may write to its folder can swap the file
    // for another, so the folder's mode counts as much as the file's.
    const Case cases[] = {
        {"set-up's", built, fs::perms::none, fs::perms::none, true},
        {"set-up's, others may write it", built, fs::perms::others_write, fs::perms::none, false},
        {"set-up's, its group may write it", built, fs::perms::group_write, fs::perms::none, false},
        {"set-up's, others may replace it", built, fs::perms::none, fs::perms::others_write, false},
        {"installed", installed, fs::perms::none, fs::perms::none, true},
    };
    for (const auto& c : cases) {
        write_file(c.file);
        writable_by(c.file, c.file_writers);
        writable_by(c.file.parent_path(), c.folder_writers);
        EXPECT_EQ(server_beside(program), c.taken ? std::optional(c.file) : std::nullopt) << c.name;
    }
    // The install folder next to the program comes before the set-up's.
    writable_by(built, fs::perms::none);
    EXPECT_EQ(server_beside(program), installed);
}

TEST(LocalGguf, BuiltinTableRows) {
    // ASSERT macros cannot be used in a function that returns a value, so a missing id is reported
    // with EXPECT and the first row is returned, which avoids dereferencing end().
    const auto row = [](std::string_view id) -> const BuiltinRefineModel& {
        const auto found = std::ranges::find(BUILTIN_REFINE_MODELS, id, &BuiltinRefineModel::id);
        EXPECT_NE(found, BUILTIN_REFINE_MODELS.end()) << id;
        return found == BUILTIN_REFINE_MODELS.end() ? BUILTIN_REFINE_MODELS.front() : *found;
    };
    EXPECT_EQ(row("hf:qwen-3.5-2b").file_name, "Qwen3.5-2B-Q4_K_M.gguf");
    EXPECT_EQ(row("hf:llama-3.2-3b").file_name, "") << "its file is chosen at install time";
    EXPECT_EQ(row("hf:lfm2-1.2b-tool").local_name, "lfm2-1.2b-tool-q4_k_m");
}

}  // namespace
}  // namespace wim_dax::llm::local_llm
