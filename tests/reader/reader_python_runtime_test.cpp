// Finding and preparing the Reader's Python with a fake base interpreter that logs its calls
// and makes the environment's interpreter.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "reader/reader_python_runtime.h"
#include "reader_fixtures.h"
#include "support/temp_home.h"

namespace wim_dax::reader {
namespace {

namespace fs = std::filesystem;
using wim_dax::test::read_file;
using wim_dax::test::write_file;

// Tests how the Reader finds a Python and builds its own environment from it, mostly without a
// real interpreter, pip or network. A fake interpreter, alone on the PATH, logs its calls and
// copies itself into the environment when asked to make one, so the log shows which interpreter
// ran which step. A build goes from the base interpreter through venv and pip to a version marker,
// which a failed pip leaves unwritten; a matching marker skips the work. Later tests swap the PATH
// to check the search itself.
class ReaderPythonRuntime : public testing::Test {
protected:
    void SetUp() override {
        // Values from the environment the tests are started in would change which interpreter is
        // chosen, so they are cleared first.
        home_.unset_env("OCR_RUNTIME_PYTHON");
        home_.unset_env("WIM_DAX_READER_PYTHON");
        home_.unset_env("WIM_DAX_READER_RUNTIME_REQUIREMENTS");
        bin_ = home_.root() / "bin";
        // The script sets its own PATH because the test's PATH has just this folder, without mkdir
        // and cp. In `-m venv --clear DIR` the fourth argument is DIR, where it puts a copy of
        // itself as `bin/python`. A file named `pip-fails` switches the pip step to failure.
        base_ = test::write_script(bin_ / "python3",
                                   "PATH=/usr/bin:/bin\necho \"$0 $*\" >> '" + log().string() +
                                       "'\n"
                                       "if [ \"$1 $2\" = '-m venv' ]; then mkdir -p \"$4/bin\"; cp "
                                       "\"$0\" \"$4/bin/python\"; fi\n"
                                       "if [ \"$1 $2\" = '-m pip' ] && [ -e '" +
                                       (home_.root() / "pip-fails").string() +
                                       "' ]; then echo 'pip: no network' >&2; exit 1; fi\n");
        home_.set_env("PATH", bin_.string());
    }

    fs::path root() const { return home_.data_dir() / "com.tavrolin.wimdax/models/reader-runtime"; }
    fs::path venv_python() const { return root() / ".venv/bin/python"; }
    fs::path log() const { return home_.root() / "calls.log"; }
    fs::path configure() {
        const fs::path requirements = home_.root() / "requirements.txt";
        // The fake pip does not read this file, so the hash need not match any package.
        write_file(requirements, "pymupdf==1.24.14 --hash=sha256:00\n");
        home_.set_env("WIM_DAX_READER_RUNTIME_REQUIREMENTS", requirements.string());
        return requirements;
    }

    wim_dax::test::TempHome home_;
    fs::path bin_;
    fs::path base_;
};

TEST_F(ReaderPythonRuntime, NothingConfiguredCreatesNothing) {
    const auto got = ensure_reader_runtime();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "No verified Reader runtime packages are configured for this system.");
    EXPECT_FALSE(fs::exists(root()));
    // Nothing was run, so there is no log file, and read_file gives an empty text for it.
    EXPECT_EQ(read_file(log()), "");
    EXPECT_EQ(find_reader_python(), base_);
}

TEST_F(ReaderPythonRuntime, ConfiguredBuildsTheVenvThenInstallsOnlyTheHashedFile) {
    const auto requirements = configure();
    const auto got = ensure_reader_runtime();
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, venv_python());
    // The base interpreter makes the environment, then the environment's own copy runs pip. Had
    // the base run pip, the packages would land outside the environment.
    EXPECT_EQ(read_file(log()),
              base_.string() + " -m venv --clear " + (root() / ".venv").string() + "\n" +
                  venv_python().string() +
                  " -m pip install --disable-pip-version-check --no-input --require-hashes -r " +
                  requirements.string() + "\n");
    EXPECT_EQ(read_file(root() / "reader-runtime.version"), std::string(kReaderRuntimeTag) + "\n");
}

TEST_F(ReaderPythonRuntime, MarkerMatchesTrimmedAndAnOlderTagRebuilds) {
    configure();
    fs::create_directories(venv_python().parent_path());
    // A copy of the logging script sits where a finished environment has its interpreter, so a
    // needless step would show in the log.
    fs::copy_file(base_, venv_python());
    for (const std::string marker :
         {std::string(kReaderRuntimeTag) + "\n", "  " + std::string(kReaderRuntimeTag) + "  "}) {
        write_file(root() / "reader-runtime.version", marker);
        ASSERT_EQ(ensure_reader_runtime(), venv_python());
        EXPECT_EQ(read_file(log()), "");
    }
    // This marker differs from the current tag, so the environment is made anew. The align marker
    // is removed with it, while an unrelated file in the same folder stays.
    write_file(root() / "reader-runtime.version",
               "reader-runtime-v1|PyMuPDF==1.23.0|python-docx==1.1.2|ebooklib==0.18\n");
    write_file(root() / "reader-align.version", "aligner\n");
    write_file(root() / "notes.txt", "kept\n");
    ASSERT_EQ(ensure_reader_runtime(), venv_python());
    EXPECT_NE(read_file(log()).find(" -m venv --clear "), std::string::npos);
    EXPECT_FALSE(fs::exists(root() / "reader-align.version"));
    EXPECT_EQ(read_file(root() / "notes.txt"), "kept\n");
}

TEST_F(ReaderPythonRuntime, AFailingPipLeavesNoMarkerAndIsRedone) {
    configure();
    write_file(home_.root() / "pip-fails", "");
    const auto failed = ensure_reader_runtime();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Reader Python module 'pip' failed: pip: no network");
    EXPECT_FALSE(fs::exists(root() / "reader-runtime.version"));
    fs::remove(home_.root() / "pip-fails");
    // The log is removed so that its start belongs to the second attempt, which clears the
    // environment again although its interpreter is already there.
    fs::remove(log());
    ASSERT_TRUE(ensure_reader_runtime());
    EXPECT_TRUE(read_file(log()).starts_with(base_.string() + " -m venv --clear "));
}

TEST_F(ReaderPythonRuntime, InterpreterNamedByTheEnvironment) {
    configure();
    const fs::path chosen = test::write_script(home_.root() / "chosen-python", "exit 0\n");
    home_.set_env("WIM_DAX_READER_PYTHON", chosen.string());
    EXPECT_EQ(ensure_reader_runtime(), chosen);
    EXPECT_EQ(find_reader_python(), chosen);
    // A chosen interpreter is returned as it is, and no environment is built even though
    // requirements are configured.
    EXPECT_FALSE(fs::exists(root()));
    // A folder or a missing file counts as no choice. The first pass builds the environment; the
    // second finds the matching marker and reuses it.
    for (const fs::path ignored : {home_.root(), home_.root() / "missing"}) {
        home_.set_env("WIM_DAX_READER_PYTHON", ignored.string());
        EXPECT_EQ(find_reader_python(), base_);
        EXPECT_EQ(ensure_reader_runtime(), venv_python());
    }
}

TEST_F(ReaderPythonRuntime, NoInterpreterAnywhere) {
    configure();
    // This folder does not exist, which the search treats like one without an interpreter.
    home_.set_env("PATH", (home_.root() / "empty").string());
    const auto got = ensure_reader_runtime();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "Could not locate Python to create the Reader runtime.");
    // The runtime folder is left in place even though the call fails.
    EXPECT_TRUE(fs::is_directory(root()));
}

TEST_F(ReaderPythonRuntime, PathOrderAndOnlyAbsoluteFolders) {
    const fs::path a = home_.root() / "a";
    const fs::path b = home_.root() / "b";
    test::write_script(a / "python", "");
    test::write_script(b / "python3.11", "");
    // The order of the folders counts before the interpreter's name: `a` comes first, so its plain
    // `python` beats `python3.11` in `b`.
    home_.set_env("PATH", a.string() + ":" + b.string());
    EXPECT_EQ(find_reader_python(), a / "python");

    // A python3 in the working folder and in its bin/ is never taken.
    const fs::path work = home_.root() / "downloads";
    test::write_script(work / "python3", "");
    test::write_script(work / "bin" / "python3", "");
    test::write_script(b / "python3", "");
    fs::remove(b / "python3.11");
    const fs::path before = fs::current_path();
    fs::current_path(work);
    // An empty PATH entry means the working folder, and `bin` is relative to it, so both would
    // lead to the scripts just written there.
    home_.set_env("PATH", ":bin:" + b.string());
    const auto found = find_reader_python();
    // The working folder belongs to the whole process, so it is put back before the check. The
    // search has to come first, while the relative entries still point at the decoys.
    fs::current_path(before);
    EXPECT_EQ(found, b / "python3");
}

// A Python earlier on PATH without the Reader's modules, as a version manager's is, gives way
// to one that has them, and is asked once while that choice stands.
TEST_F(ReaderPythonRuntime, AnInterpreterWithTheModulesIsPreferred) {
    const fs::path bare = home_.root() / "bare";
    const fs::path system = home_.root() / "system";
    // With -S, Python skips its site setup, so packages in site-packages can't be imported. Each
    // start of this interpreter adds a line to the log; the one in `system` leaves no trace there.
    test::write_script(bare / "python3",
                       "echo asked >> '" + log().string() + "'\nexec /usr/bin/python3 -S \"$@\"\n");
    test::write_script(system / "python3", "exec /usr/bin/python3 \"$@\"\n");
    home_.set_env("PATH", bare.string() + ":" + system.string());
    constexpr std::string_view kPage[] = {"fitz"};
    constexpr std::string_view kAll[] = {"fitz", "docx", "ebooklib"};
    constexpr std::string_view kNowhere[] = {"fitz", "no_such_reader_module"};
    EXPECT_EQ(find_reader_python(), bare / "python3");
    EXPECT_EQ(find_reader_python_with(kPage), system / "python3");
    EXPECT_EQ(find_reader_python_with(kPage), system / "python3");
    // The first search asked the bare interpreter and passed over it; the second reused the choice
    // without starting it.
    EXPECT_EQ(read_file(log()), "asked\n");
    EXPECT_EQ(find_reader_python_with(kAll), system / "python3");
    // With no modules to look for, the first interpreter on PATH will do and is not started.
    EXPECT_EQ(find_reader_python_with({}), bare / "python3");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(find_reader_python_with(kNowhere), bare / "python3") << "none has them";
    }
    // One line for the page module, one for all three modules and two for the searches that found
    // nothing: 1 + 1 + 2 = 4.
    EXPECT_EQ(read_file(log()), "asked\nasked\nasked\nasked\n")
        << "a search that found nothing is made again";
}

TEST_F(ReaderPythonRuntime, ScriptsResolveToTheirOverrideOrTheResource) {
    home_.set_env("WIM_DAX_RESOURCE_DIR", home_.root().string());
    // The resource path is returned although no file was written there.
    EXPECT_EQ(resolve_reader_script("reader_align.py"),
              home_.root() / "resources/python/reader_align.py");
    const fs::path aligner = test::write_script(home_.root() / "my-align.py", "");
    home_.set_env("WIM_DAX_READER_ALIGN", aligner.string());
    EXPECT_EQ(resolve_reader_script("reader_align.py"), aligner);
    // A folder can't be the script, so the override gives way to the resource.
    home_.set_env("WIM_DAX_READER_ALIGN", home_.root().string());
    EXPECT_EQ(resolve_reader_script("reader_align.py"),
              home_.root() / "resources/python/reader_align.py");
}

}  // namespace
}  // namespace wim_dax::reader
