// Where the OCR runtime and its interpreter are found: the environment, an installed runtime in
// the data folder, the shipped resources, a developer's checkout, and PATH.
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "screen_context/ocr_runtime/ocr_runtime_location.h"
#include "stand_in_runtime.h"
#include "support/temp_home.h"

namespace wim_dax::screen_context::ocr_runtime {
namespace {

namespace fs = std::filesystem;
using test::write_script;

// Creates the missing parent folders first, because opening the stream does not. The temporary
// stream closes at the end of the statement, so the file is on disk when the call returns.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// A root with the package, and its own interpreter when asked.
fs::path make_root(const fs::path& root, bool with_python) {
    // This one file is what the tests rely on to make a folder count as a runtime root.
    touch(root / "ocr_runtime" / "__main__.py");
    if (with_python) {
        write_script(root / ".venv" / "bin" / "python", "#!/bin/sh\n");
    }
    return root;
}

// Gives each test a temporary home where no runtime can be found yet: no variables, an empty
// search path and no installed, shipped or checked-out root. A test then adds just the places it
// is about, so the order of the search decides the result.
class OcrRuntimeLocation : public ::testing::Test {
protected:
    void SetUp() override {
        home.unset_env("OCR_RUNTIME_ROOT");
        home.unset_env("OCR_RUNTIME_PYTHON");
        // Otherwise a python3 of the machine running the tests could be found and change the
        // results.
        home.set_env("PATH", "");
        fs::create_directories(home.home());
    }

    // The folders here must agree with `installed()` and `shipped()` below: "app" is the data
    // folder of the first, and "bin" is the resource folder of the second.
    OcrRuntimePlaces places() const {
        return {.portable_data_dir = std::nullopt,
                .platform_data_dir = home.data_dir() / "app",
                .resource_dir = home.root() / "bin",
                .home = home.home()};
    }
    fs::path installed() const { return installed_ocr_runtime_dir(home.data_dir() / "app"); }
    fs::path shipped() const { return home.root() / "bin" / "resources" / "ocr-runtime"; }

    wim_dax::test::TempHome home;
};

TEST_F(OcrRuntimeLocation, AnEnvironmentRootCountsOnlyWithThePackage) {
    const fs::path bare = home.root() / "bare";
    fs::create_directories(bare);
    // The shipped root is the fallback that shows the bare folder was passed over, rather than
    // nothing being found.
    make_root(shipped(), false);
    home.set_env("OCR_RUNTIME_ROOT", bare.string());
    EXPECT_EQ(locate_ocr_runtime_root(places()), shipped());

    const fs::path valid = make_root(home.root() / "valid", false);
    home.set_env("OCR_RUNTIME_ROOT", valid.string());
    EXPECT_EQ(locate_ocr_runtime_root(places()), valid);
    // This looks for an interpreter belonging to the given root, and the root was made without
    // one; being a valid root does not depend on it.
    EXPECT_FALSE(find_ocr_runtime_python(valid));
}

TEST_F(OcrRuntimeLocation, AnUnpackedSingleTopFolderIsFoundBesideHiddenFiles) {
    const fs::path top = make_root(installed() / "ocr-runtime-linux-x64", true);
    // Hidden entries must not count when the single top folder is looked for. If they did, the
    // installed folder would hold three things and the descent would stop there.
    touch(installed() / ".DS_Store");
    fs::create_directories(installed() / ".cache");
    // A shipped root is present so that a failed descent would show up as the wrong path.
    make_root(shipped(), false);
    EXPECT_EQ(locate_ocr_runtime_root(places()), top);
    EXPECT_EQ(locate_ocr_runtime_python(places()), top / ".venv" / "bin" / "python");
}

// The interpreter folder is hidden, so the descent alone would end inside the package.
TEST_F(OcrRuntimeLocation, AnUnpackedTopFolderHoldingOnlyThePackageAndItsPythonIsTheRoot) {
    const fs::path top = installed() / "ocr-runtime";
    // Each level down to the package has a single visible folder, so a plain descent would go
    // `ocr-runtime`, `ocr-runtime/ocr-runtime`, then `ocr_runtime`, and stop at its two files. The
    // root must be `top`, as the interpreter beside the nested folder would otherwise be missed.
    touch(top / "ocr-runtime" / "ocr_runtime" / "__main__.py");
    touch(top / "ocr-runtime" / "ocr_runtime" / "engine.py");
    write_script(top / ".python" / "bin" / "python3", "#!/bin/sh\n");
    EXPECT_EQ(locate_ocr_runtime_root(places()), top);
    EXPECT_EQ(locate_ocr_runtime_python(places()), top / ".python" / "bin" / "python3");
}

TEST_F(OcrRuntimeLocation, AnInstalledRootWithoutInterpreterGivesWayToTheShippedOne) {
    // Neither root has an interpreter. The installed one is passed over for that reason, while the
    // shipped one is accepted without it.
    make_root(installed(), false);
    make_root(shipped(), false);
    EXPECT_EQ(locate_ocr_runtime_root(places()), shipped());
}

TEST_F(OcrRuntimeLocation, ThePortableFolderComesFirstAndTheCheckoutLast) {
    // With no other root present even the checkout is used, and it needs no interpreter of its
    // own.
    const fs::path checkout = make_root(home.home() / "Apps" / "Wim Dax" / "ocr-runtime", false);
    EXPECT_EQ(locate_ocr_runtime_root(places()), checkout);

    auto portable = places();
    portable.portable_data_dir = home.root() / "Data";
    const fs::path carried = make_root(installed_ocr_runtime_dir(home.root() / "Data"), true);
    // The ordinary installed root is complete as well, so only the order of the search makes the
    // portable one win.
    make_root(installed(), true);
    EXPECT_EQ(locate_ocr_runtime_root(portable), carried);
}

TEST_F(OcrRuntimeLocation, ANestedPackageRunsFromTheFolderThatHoldsIt) {
    const fs::path root = home.root() / "nested";
    touch(root / "ocr-runtime" / "ocr_runtime" / "__main__.py");
    EXPECT_TRUE(is_ocr_runtime_root(root));
    EXPECT_EQ(find_ocr_runtime_entrypoint(root),
              root / "ocr-runtime" / "ocr_runtime" / "__main__.py");
    // The parent is the folder that directly holds `ocr_runtime`: one level down for the nested
    // layout, the root itself for the flat one.
    EXPECT_EQ(ocr_runtime_package_parent(root), root / "ocr-runtime");
    EXPECT_EQ(ocr_runtime_package_parent(make_root(home.root() / "flat", false)),
              home.root() / "flat");
}

TEST_F(OcrRuntimeLocation, WithoutAnyInterpreterTheSearchGoesOnToTheHomeAndPath) {
    // The root is found but has no interpreter, and PATH is empty, so the one in the home's speech
    // runtime is the only candidate left.
    make_root(shipped(), false);
    const fs::path speech = home.home() / ".wimdax" / "speech-runtime" / ".venv" / "bin" / "python";
    write_script(speech, "#!/bin/sh\n");
    EXPECT_EQ(locate_ocr_runtime_python(places()), speech);
}

TEST_F(OcrRuntimeLocation, AnInterpreterVariableNamingAFolderIsIgnored) {
    const fs::path folder = home.root() / "python-folder";
    fs::create_directories(folder);
    home.set_env("OCR_RUNTIME_PYTHON", folder.string());
    // Nothing else can supply an interpreter here, so an empty result shows that the folder itself
    // was rejected and not replaced by a fallback.
    EXPECT_FALSE(locate_ocr_runtime_python(places()));

    const fs::path file = home.root() / "python-file";
    write_script(file, "#!/bin/sh\n");
    home.set_env("OCR_RUNTIME_PYTHON", file.string());
    EXPECT_EQ(locate_ocr_runtime_python(places()), file);
}

TEST_F(OcrRuntimeLocation, Python3ComesFromTheFirstAbsolutePathEntryThatHasIt) {
    const fs::path first = home.root() / "path1";
    const fs::path second = home.root() / "path2";
    // The first entry exists but has no python3, so the search must move on instead of ending at
    // it.
    fs::create_directories(first);
    write_script(second / "python3", "#!/bin/sh\n");
    // A python3 in the working folder must not be taken for an empty or relative entry.
    const fs::path work = home.root() / "work";
    write_script(work / "python3", "#!/bin/sh\n");
    write_script(work / "rel" / "python3", "#!/bin/sh\n");
    const fs::path before = fs::current_path();
    // The working folder belongs to the whole process, so it is put back after the loop. The
    // checks inside are EXPECT, which do not leave the test early on a failure.
    fs::current_path(work);
    // An empty entry traditionally means the working folder. In ":rel" both entries would lead to
    // a python3 in `work`, yet the expected result is none.
    const struct {
        std::string path;
        std::optional<fs::path> expected;
    } cases[] = {
        {first.string() + ":" + second.string(), second / "python3"},
        {":" + second.string(), second / "python3"},
        {"rel:" + second.string(), second / "python3"},
        {":rel", std::nullopt},
    };
    for (const auto& c : cases) {
        home.set_env("PATH", c.path);
        EXPECT_EQ(locate_ocr_runtime_python(places()), c.expected) << c.path;
    }
    fs::current_path(before);
}

TEST_F(OcrRuntimeLocation, TheExtractedRootIsTheInnermostFolderThatHoldsMoreThanOneThing) {
    const fs::path base = home.root() / "extract";
    fs::create_directories(base / "empty");
    fs::create_directories(base / "mixed" / "folder");
    touch(base / "mixed" / "file");
    touch(base / "chain" / "a" / "b" / "one");
    touch(base / "chain" / "a" / "b" / "two");
    // The only thing in here is a file, so there is no folder to descend into and the start itself
    // is the answer.
    touch(base / "lone-file" / "only");
    // The hidden file is ignored, which leaves `inner` as the single entry. `inner` holds both
    // `deep` and `g`, so the descent ends there.
    touch(base / "hidden" / ".x");
    fs::create_directories(base / "hidden" / "inner" / "deep");
    touch(base / "hidden" / "inner" / "deep" / "f");
    touch(base / "hidden" / "inner" / "g");
    fs::create_directories(base / "target");
    fs::create_directories(base / "linked");
    // The link is the only entry and points to a folder, but the descent does not follow links, so
    // the expected answer stays `linked`.
    fs::create_directory_symlink(base / "target", base / "linked" / "link");
    // The last two cases start from a path that does not exist and from a file; both give no
    // result instead of the path passed in.
    const struct {
        fs::path start;
        std::optional<fs::path> expected;
    } cases[] = {
        {base / "empty", base / "empty"},
        {base / "mixed", base / "mixed"},
        {base / "chain", base / "chain" / "a" / "b"},
        {base / "lone-file", base / "lone-file"},
        {base / "hidden", base / "hidden" / "inner"},
        {base / "linked", base / "linked"},
        {base / "missing", std::nullopt},
        {base / "lone-file" / "only", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_extracted_root_dir(c.start), c.expected) << c.start;
    }
}

// Parent parts must stay because `b/..` need not lead back to where it began when `b` is a
// symbolic link. A leading "./" is kept too, while later dot parts are dropped: "./a/./b" becomes
// "./a/b".
TEST(OcrRuntimeLocationPaths, NormalizingKeepsParentsAndDropsEmptyAndDotParts) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a//b/", "a/b"},
        {"/a/./b/../c", "/a/b/../c"},
        {"./a/./b", "./a/b"},
        {"/", "/"},
        {"a/.", "a"},
        {"//x///y", "/x/y"},
        {"bin/../Resources/ocr-runtime", "bin/../Resources/ocr-runtime"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_path_components(c.in), fs::path(c.out)) << c.in;
    }
}

}  // namespace
}  // namespace wim_dax::screen_context::ocr_runtime
