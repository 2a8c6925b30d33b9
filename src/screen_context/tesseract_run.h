#pragma once

// One run of the tesseract program on an RGB image: the image goes in on standard input as a
// PPM, the TSV comes out on standard output, and the child is killed at the time limit.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "screen_context/screen_frame.h"
#include "screen_context/tesseract_backup.h"

namespace wim_dax::screen_context {

struct TesseractRun {
    std::filesystem::path program;
    // The folder that holds the .traineddata files, given to the child as TESSDATA_PREFIX.
    std::filesystem::path tessdata;
    std::chrono::milliseconds limit{700};
};

std::expected<std::vector<BackupOcrSnippet>, std::string> run_tesseract(const TesseractRun& run,
                                                                        const RgbImage& image);

}  // namespace wim_dax::screen_context
