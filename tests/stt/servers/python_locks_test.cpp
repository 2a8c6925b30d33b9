// Every hash lock of the project, read as pip reads it: each package pinned to one version with
// the SHA-256 of its file, nothing else on its line, no package twice, and every pin of the
// requirements file it was made from kept at its version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <sstream>

#include "support/build_paths.h"
#include "support/file_bytes.h"

namespace wim_dax::stt::servers {
namespace {

namespace fs = std::filesystem;

// pip's name form: lower case, runs of "-", "_" and "." as one "-".
std::string normalized(std::string name) {
    // The parameter is unsigned char because tolower is undefined for negative values other than
    // EOF, which a plain char can hold.
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
    // "A.b" and "a_b" both become "a-b", so they count as the same package.
    return std::regex_replace(name, std::regex("[-_.]+"), "-");
}

// The logical lines: continuations joined, comments and blank lines left out.
std::vector<std::string> requirement_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string joined;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // The backslash gives way to a blank, so the pieces stay separate words, and joined is
        // carried over to the next line.
        if (!line.empty() && line.back() == '\\') {
            joined += line.substr(0, line.size() - 1) + " ";
            continue;
        }
        joined += line;
        // A line with a hash option is left whole. "# made" is cut to nothing and then dropped by
        // the blank check below.
        if (const auto hash = joined.find('#');
            hash != std::string::npos && joined.find("--hash") == std::string::npos) {
            joined.erase(hash);
        }
        if (joined.find_first_not_of(" \t") != std::string::npos) {
            lines.push_back(joined);
        }
        joined.clear();
    }
    return lines;
}

// Versions are keyed by the normalized name. An empty list of faults means that the lock is good.
struct Lock {
    std::map<std::string, std::string> versions;
    std::vector<std::string> faults;
};

Lock parse_lock(const std::string& text) {
    // Matched against the whole first word, so ranges, extras and a version followed by anything
    // else are all refused.
    static const std::regex pin(R"(([A-Za-z0-9][A-Za-z0-9._-]*)==([A-Za-z0-9.+!_-]+))");
    static const std::regex hash("--hash=sha256:[0-9a-f]{64}");
    Lock lock;
    for (const auto& line : requirement_lines(text)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        std::smatch named;
        if (!std::regex_match(first, named, pin)) {
            lock.faults.push_back("not an exact pin: " + line);
            // The rest of the line is not looked at, so a range with a good hash gives one fault,
            // not several.
            continue;
        }
        std::size_t hashes = 0;
        for (std::string word; words >> word;) {
            if (!std::regex_match(word, hash)) {
                lock.faults.push_back("not a SHA-256: " + word);
            }
            // A malformed word is counted too, so a short digest is reported once and not also as
            // a missing hash.
            ++hashes;
        }
        if (hashes == 0) {
            lock.faults.push_back("no hash: " + first);
        }
        // The first version stays in the map; a later line for the same package only adds a fault.
        if (!lock.versions.emplace(normalized(named[1]), named[2]).second) {
            lock.faults.push_back("twice: " + first);
        }
    }
    return lock;
}

std::vector<fs::path> locks() {
    const fs::path source(WIM_DAX_SOURCE_DIR);
    std::vector<fs::path> found;
    for (const auto* folder : {"resources/python/locks", "tests/support/python"}) {
        for (const auto& entry : fs::directory_iterator(source / folder)) {
            if (entry.path().extension() == ".lock") {
                found.push_back(entry.path());
            }
        }
    }
    // A directory is listed in no fixed order; sorting makes the failures come in the same order
    // on each run.
    std::ranges::sort(found);
    return found;
}

TEST(PythonLocks, EveryPackageIsPinnedWithItsDigest) {
    const auto all = locks();
    // Without this, a wrong folder or extension would leave the loop nothing to check and the test
    // would pass.
    ASSERT_GE(all.size(), 4u) << "the three environments and the test's own";
    for (const auto& path : all) {
        SCOPED_TRACE(path.filename().string());
        const Lock lock = parse_lock(test::read_file(path));
        // The message is built only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(lock.faults.empty()) << lock.faults.front();
        EXPECT_GT(lock.versions.size(), 1u) << "direct and transitive packages";

        // Works on a copy, because replace_extension changes the path it is called on.
        const fs::path requirements = fs::path(path).replace_extension(".in");
        ASSERT_TRUE(fs::exists(requirements)) << "the lock's requirements file";
        // "pkg[extra]==1.2" gives the name "pkg" in group 1 and the version "1.2" in group 3. The
        // extra is matched but not compared.
        static const std::regex direct(R"(([A-Za-z0-9][A-Za-z0-9._-]*)(\[[^\]]*\])?==(\S+))");
        for (const auto& line : requirement_lines(test::read_file(requirements))) {
            std::smatch pinned;
            const std::string trimmed = std::regex_replace(line, std::regex(R"(^\s+|\s+$)"), "");
            ASSERT_TRUE(std::regex_match(trimmed, pinned, direct)) << trimmed;
            // Both sides are normalized, so a requirement and its lock may spell the name
            // differently.
            const auto found = lock.versions.find(normalized(pinned[1]));
            ASSERT_NE(found, lock.versions.end()) << trimmed;
            EXPECT_EQ(found->second, pinned[3]) << trimmed;
        }
    }
}

// The reader sees what pip would refuse.
TEST(PythonLocks, TheReaderFindsWhatPipWouldRefuse) {
    // 64 hexadecimal digits, which is all the reader checks; no file is hashed here.
    const std::string digest(64, 'a');
    const struct {
        const char* name;
        std::string text;
        std::size_t faults;
    } cases[] = {
        {"a good lock", "# made\nnumpy==2.4.6 \\\n    --hash=sha256:" + digest + "\n", 0},
        {"no hash", "numpy==2.4.6\n", 1},
        {"a range", "numpy>=2 --hash=sha256:" + digest + "\n", 1},
        {"a short digest", "numpy==2.4.6 --hash=sha256:abc\n", 1},
        {"another algorithm", "numpy==2.4.6 --hash=md5:" + digest.substr(0, 32) + "\n", 1},
        {"twice by pip's name",
         "a_b==1 --hash=sha256:" + digest + "\nA.b==1 --hash=sha256:" + digest + "\n", 1},
    };
    for (const auto& c : cases) {
        // The exact count matters: each bad lock has one defect and must not be reported twice for
        // it.
        EXPECT_EQ(parse_lock(c.text).faults.size(), c.faults) << c.name;
    }
}

}  // namespace
}  // namespace wim_dax::stt::servers
