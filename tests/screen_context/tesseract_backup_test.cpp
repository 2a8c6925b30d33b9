#include "screen_context/tesseract_backup.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "rendered_text.h"
#include "screen_context/tesseract_run.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::screen_context {
namespace {

using namespace std::chrono_literals;

constexpr const char* kHeader =
    "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext";
const std::filesystem::path kSystemTessdata = "/usr/share/tesseract-ocr/5/tessdata";

std::string word_row(int block, int line, int left, int top, int width, int height, double conf,
                     const std::string& text) {
    return "5\t1\t" + std::to_string(block) + "\t1\t" + std::to_string(line) + "\t1\t" +
           std::to_string(left) + "\t" + std::to_string(top) + "\t" + std::to_string(width) + "\t" +
           std::to_string(height) + "\t" + std::to_string(conf) + "\t" + text;
}

TEST(TesseractBackup, GroupsWordRowsIntoLines) {
    const std::string tsv = std::string(kHeader) + "\n" +
                            "4\t1\t1\t1\t1\t0\t10\t20\t100\t12\t-1\t\n" +
                            word_row(1, 1, 10, 20, 50, 10, 90, "hello") + "\r\n" +
                            word_row(1, 1, 70, 22, 40, 10, 80, " world ") + "\n";
    const auto snippets = parse_tesseract_tsv(tsv, 200, 100);
    ASSERT_EQ(snippets.size(), 1u);
    EXPECT_EQ(snippets[0].text, "hello world");
    EXPECT_FLOAT_EQ(snippets[0].confidence, 0.85f);
    EXPECT_DOUBLE_EQ(snippets[0].x, 0.05);
    EXPECT_DOUBLE_EQ(snippets[0].y, 0.68);
    EXPECT_DOUBLE_EQ(snippets[0].width, 0.5);
    EXPECT_DOUBLE_EQ(snippets[0].height, 0.12);
}

TEST(TesseractBackup, ReadsHeadersByNameAndKeepsFirstSeenOrder) {
    // Capitals and a shuffled order; the values follow the header.
    const std::string shuffled =
        "TEXT\tCONF\tHEIGHT\tWIDTH\tTOP\tLEFT\tWORD_NUM\tLINE_NUM\tPAR_NUM\tBLOCK_NUM\tPAGE_NUM\t"
        "LEVEL\n"
        "late\t90\t10\t10\t0\t0\t1\t1\t1\t9\t1\t5\n"
        "early\t90\t10\t10\t0\t0\t1\t1\t1\t1\t1\t5\n";
    const auto by_name = parse_tesseract_tsv(shuffled, 100, 100);
    ASSERT_EQ(by_name.size(), 2u);
    EXPECT_EQ(by_name[0].text, "late") << "first seen, though its block number is higher";
    EXPECT_EQ(by_name[1].text, "early");

    const std::string no_header = word_row(1, 1, 0, 0, 10, 10, 90, "lost") + "\n" +
                                  word_row(1, 2, 0, 0, 10, 10, 90, "kept") + "\n";
    const auto defaults = parse_tesseract_tsv(no_header, 100, 100);
    ASSERT_EQ(defaults.size(), 1u) << "the first line is taken as the header";
    EXPECT_EQ(defaults[0].text, "kept");
}

TEST(TesseractBackup, SkipsRowsAndClampsBoxes) {
    const std::string tsv = std::string(kHeader) + "\n" + word_row(1, 1, 0, 0, 5, 5, -1, "gone") +
                            "\n" + word_row(1, 2, 0, 0, 5, 5, 90, "  ") + "\n" + "5\t1\t1\t1\t3\n" +
                            word_row(1, 4, -20, -5, 40, 200, 50, "edge") + "\n";
    const auto snippets = parse_tesseract_tsv(tsv, 100, 100);
    ASSERT_EQ(snippets.size(), 1u);
    EXPECT_EQ(snippets[0].text, "edge");
    EXPECT_DOUBLE_EQ(snippets[0].x, 0.0);
    EXPECT_DOUBLE_EQ(snippets[0].y, 0.0) << "a bottom below the image";
    EXPECT_DOUBLE_EQ(snippets[0].width, 0.2);
    EXPECT_TRUE(parse_tesseract_tsv(tsv, 0, 100).empty());
    EXPECT_TRUE(parse_tesseract_tsv(tsv, 100, 0).empty());
}

void write_file(const std::filesystem::path& path, const std::string& text, bool executable) {
    std::ofstream(path) << text;
    ::chmod(path.c_str(), executable ? 0755 : 0644);
}

TEST(TesseractBackup, FindsTheProgram) {
    wim_dax::test::TempHome home;
    const auto dir = home.root() / "bin";
    const auto cwd_dir = home.root() / "cwd";
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(cwd_dir / "tesseract_dir" / "tesseract");
    write_file(dir / "tesseract", "", true);
    write_file(cwd_dir / "tesseract", "", true);
    const auto plain = home.root() / "plain-file";
    write_file(plain, "", false);
    const auto old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(cwd_dir);

    const std::string path = ":" + dir.string();
    EXPECT_EQ(find_tesseract_binary(nullptr, path.c_str()), dir / "tesseract")
        << "an empty entry must not run the working folder's program";
    const std::string relative = "tesseract_dir:.:" + dir.string();
    EXPECT_EQ(find_tesseract_binary(nullptr, relative.c_str()), dir / "tesseract");
    const std::string missing_first = (home.root() / "none").string() + ":" + dir.string();
    EXPECT_EQ(find_tesseract_binary(nullptr, missing_first.c_str()), dir / "tesseract");
    EXPECT_EQ(find_tesseract_binary(dir.c_str(), path.c_str()), dir / "tesseract")
        << "an override naming a folder is ignored";
    EXPECT_EQ(find_tesseract_binary(plain.c_str(), path.c_str()), plain)
        << "a file that is not executable is accepted";
    EXPECT_EQ(find_tesseract_binary(nullptr, nullptr), std::nullopt);
    std::filesystem::current_path(old_cwd);
}

// A folder of that name holding only a copy of the system's English data.
std::filesystem::path language_pack(const wim_dax::test::TempHome& home, const char* name) {
    const auto folder = home.root() / name;
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(kSystemTessdata / "eng.traineddata", folder / "eng.traineddata");
    return folder;
}

TEST(TesseractBackup, ReadsARenderedLineWithTheRealProgram) {
    const auto program = resolve_tesseract_binary();
    if (!program || !std::filesystem::exists(kSystemTessdata / "eng.traineddata")) {
        GTEST_SKIP() << "tesseract and its English data are not installed";
    }
    const auto bitmap = test::render_text_frame("Quarterly budget review", 900, 120);
    ASSERT_FALSE(bitmap.pixels.empty()) << "ImageMagick drew nothing";
    wim_dax::test::TempHome home;
    // Tesseract 5 wants the folder of the files, also one named "tessdata": its parent would
    // fail every capture.
    for (const char* name : {"tessdata-best", "tessdata"}) {
        const auto snippets =
            run_tesseract({*program, language_pack(home, name), 10s},
                          downscale_to_rgb(bitmap, settings::OcrQualityMode::Fast));
        ASSERT_TRUE(snippets) << name << ": " << snippets.error();
        ASSERT_EQ(snippets->size(), 1u) << name;
        EXPECT_EQ((*snippets)[0].text, "Quarterly budget review") << name;
        EXPECT_GT((*snippets)[0].confidence, 0.8f) << name;
        EXPECT_GT((*snippets)[0].y, 0.3) << "bottom-left origin: the line is in the upper half";
    }
}

TEST(TesseractBackup, KillsAProgramThatOutlivesTheLimit) {
    wim_dax::test::TempHome home;
    const auto stand_in = home.root() / "tesseract";
    write_file(stand_in, "#!/bin/sh\nexec sleep 30\n", true);
    wim_dax::test::LogCapture logs;
    const auto started = std::chrono::steady_clock::now();
    const auto result =
        run_tesseract({stand_in, home.root(), 150ms},
                      downscale_to_rgb({.pixels = std::vector<std::uint8_t>(4 * 4 * 4, 255),
                                        .width = 4,
                                        .height = 4,
                                        .bytes_per_row = 16},
                                       settings::OcrQualityMode::Fast));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Tesseract timed out");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(logs.count(log::Level::Warn, "Tesseract timed out after 150ms; killing pid"), 1u);

    write_file(stand_in, "#!/bin/sh\ncat >/dev/null\necho 'bad image' >&2\nexit 3\n", true);
    const auto failed = run_tesseract({stand_in, home.root(), 5s},
                                      downscale_to_rgb({.pixels = std::vector<std::uint8_t>(16, 0),
                                                        .width = 2,
                                                        .height = 2,
                                                        .bytes_per_row = 8},
                                                       settings::OcrQualityMode::Fast));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Tesseract exited with non-zero status: bad image");
}

TEST(TesseractBackup, HandsThePpmAndTheDataFolderToTheChild) {
    wim_dax::test::TempHome home;
    const auto stand_in = home.root() / "tesseract";
    const auto seen = home.root() / "seen";
    write_file(stand_in,
               "#!/bin/sh\nhead -c 16 > " + seen.string() + "\necho \"$TESSDATA_PREFIX\" >> " +
                   seen.string() + "\necho \"$*\" >> " + seen.string() + "\ncat >/dev/null\n",
               true);
    home.set_env("TESSDATA_PREFIX", "/inherited");
    const auto result =
        run_tesseract({stand_in, home.root() / "pack", 5s},
                      downscale_to_rgb({.pixels = std::vector<std::uint8_t>(1000 * 800 * 4, 0),
                                        .width = 1000,
                                        .height = 800,
                                        .bytes_per_row = 4000},
                                       settings::OcrQualityMode::Fast));
    ASSERT_TRUE(result) << result.error();
    std::ifstream in(seen);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "P6\n1000 800\n255\n" + (home.root() / "pack").string() +
                        "\n- stdout --psm 11 -c tessedit_create_tsv=1\n");
}

}  // namespace
}  // namespace wim_dax::screen_context
