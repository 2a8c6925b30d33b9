#include "screen_context/ocr_models/ocr_catalog.h"

#include <algorithm>

namespace wim_dax::screen_context::ocr_models {
namespace {

using enum OcrBackendKind;

constexpr std::string_view kConfigAndWeights[] = {"config.json", "model.safetensors"};
constexpr std::string_view kConfig[] = {"config.json"};

constexpr OcrCatalogEntry kCatalog[] = {
    {.id = "got-ocr2",
     .title = "GOT-OCR 2.0",
     .vendor = "StepFun",
     .description = "General OCR Theory 2.0. Best measured accuracy in the v2 suite at 0.5% CER, "
                    "with strong formula and table formatting.",
     .source_dir_name = "got-ocr2",
     .required_files = kConfigAndWeights,
     .size_hint_label = "~1.4 GB",
     .languages_label = "Multilingual",
     .license_label = "Apache-2.0",
     .upstream_url = "https://huggingface.co/stepfun-ai/GOT-OCR2_0",
     .hf_repo_id = "stepfun-ai/GOT-OCR2_0",
     .backend = TransformersVl},
    {.id = "pp-ocrv6",
     .title = "PP-OCRv6",
     .vendor = "PaddlePaddle",
     .description = "Medium detector and recognizer pair at 0.8% CER and 38 ms p50. Fastest OCR "
                    "engine in the v2 suite.",
     .source_dir_name = "pp-ocrv6",
     .required_files = {},
     .size_hint_label = "~135 MB",
     .languages_label = "Multilingual",
     .license_label = "Apache-2.0",
     .upstream_url = "https://huggingface.co/PaddlePaddle/PP-OCRv6_medium_det",
     .hf_repo_id = "Tavrolin/ocr-mirror-ppocrv6",
     .backend = PaddleDetRec},
    {.id = "pp-ocrv5",
     .title = "PP-OCRv5",
     .vendor = "PaddlePaddle",
     .description = "PaddleOCR v5 mobile + server detector and recognizer pair. Strong on dense "
                    "screen text.",
     .source_dir_name = "PP-OCRv5",
     .required_files = {},
     .size_hint_label = "~250 MB",
     .languages_label = "Multilingual",
     .license_label = "Apache-2.0",
     .upstream_url = "https://huggingface.co/PaddlePaddle/PP-OCRv5_mobile_det_safetensors",
     .hf_repo_id = "Tavrolin/ocr-mirror-ppocrv5",
     .backend = PaddleDetRec},
    {.id = "lighton-ocr-2-1b",
     .title = "LightOnOCR-2 1B",
     .vendor = "LightOn",
     .description = "Document-tuned VL OCR with strong layout retention. 1B parameters keep "
                    "latency bearable.",
     .source_dir_name = "LightOnOCR-2-1B",
     .required_files = kConfigAndWeights,
     .size_hint_label = "~2 GB",
     .languages_label = "Multilingual",
     .license_label = "Apache-2.0",
     .upstream_url = "https://huggingface.co/lightonai/LightOnOCR-2-1B",
     .hf_repo_id = "Tavrolin/ocr-mirror-lightonocr-2-1b",
     .backend = TransformersVl},
    {.id = "chandra-ocr-2",
     .title = "Chandra OCR 2",
     .vendor = "datalab.to",
     .description = "Document OCR tuned for academic / structured pages. Good math + tables "
                    "handling.",
     .source_dir_name = "chandra-ocr-2",
     .required_files = kConfigAndWeights,
     .size_hint_label = "~3 GB",
     .languages_label = "Multilingual",
     .license_label = "OpenRAIL",
     .upstream_url = "https://huggingface.co/datalab-to/chandra-ocr-2",
     .hf_repo_id = "Tavrolin/ocr-mirror-chandra-ocr-2",
     .backend = TransformersVl},
    {.id = "olmocr-2-7b",
     .title = "olmOCR-2 7B",
     .vendor = "Allen AI",
     .description = "Open document OCR from Ai2. Larger weights, accurate on dense scientific "
                    "text.",
     .source_dir_name = "olmOCR-2-7B-1025",
     .required_files = kConfigAndWeights,
     .size_hint_label = "~14 GB",
     .languages_label = "English-first",
     .license_label = "Apache-2.0",
     .upstream_url = "https://huggingface.co/allenai/olmOCR-2-7B-1025",
     .hf_repo_id = "Tavrolin/ocr-mirror-olmocr-2-7b-1025",
     .backend = TransformersVl},
    {.id = "glm-ocr",
     .title = "GLM-OCR",
     .vendor = "Zhipu",
     .description = "GLM-family OCR specialist. Solid on Chinese and mixed-script screen "
                    "captures.",
     .source_dir_name = "GLM-OCR",
     .required_files = kConfig,
     .size_hint_label = "~5 GB",
     .languages_label = "Chinese + English",
     .license_label = "MIT",
     .upstream_url = "https://huggingface.co/zai-org/GLM-OCR",
     .hf_repo_id = "Tavrolin/ocr-glm-ocr",
     .backend = TransformersVl},
    {.id = "qwen2.5-vl-3b",
     .title = "Qwen2.5-VL 3B Instruct",
     .vendor = "Alibaba",
     .description = "General VL model with respectable OCR. Good fallback when you want one "
                    "model for screen context + reasoning.",
     .source_dir_name = "Qwen2.5-VL-3B-Instruct",
     .required_files = kConfig,
     .size_hint_label = "~6 GB",
     .languages_label = "Multilingual",
     .license_label = "Qwen Research License",
     .upstream_url = "https://huggingface.co/Qwen/Qwen2.5-VL-3B-Instruct",
     .hf_repo_id = "Tavrolin/ocr-qwen2-5-vl-3b",
     .backend = TransformersVl},
    {.id = "dots-ocr-mlx",
     .title = "dots.ocr (MLX)",
     .vendor = "rednote-hilab",
     .description = "Compact document OCR VLM with strong layout and dense-text accuracy. MLX "
                    "4-bit runs natively on M-series Macs through mlx-vlm.",
     .source_dir_name = "dots.ocr-4bit",
     .required_files = kConfig,
     .size_hint_label = "~3.3 GB",
     .languages_label = "Multilingual",
     .license_label = "MIT",
     .upstream_url = "https://huggingface.co/rednote-hilab/dots.ocr",
     .hf_repo_id = "mlx-community/dots.ocr-4bit",
     .backend = MlxVl},
    {.id = "dots-mocr-mlx",
     .title = "dots.mocr (MLX)",
     .vendor = "rednote-hilab",
     .description = "Multilingual sibling of dots.ocr tuned for mixed-script screen text. MLX "
                    "4-bit runs natively on M-series Macs through mlx-vlm.",
     .source_dir_name = "dots.mocr-4bit",
     .required_files = kConfig,
     .size_hint_label = "~3.3 GB",
     .languages_label = "Multilingual",
     .license_label = "MIT",
     .upstream_url = "https://huggingface.co/rednote-hilab/dots.mocr",
     .hf_repo_id = "mlx-community/dots.mocr-4bit",
     .backend = MlxVl},
    {.id = "nanonets-ocr2-3b-mlx",
     .title = "Nanonets-OCR2 3B (MLX)",
     .vendor = "Nanonets",
     .description = "Qwen2.5-VL-based document OCR with markdown and table-structure output. MLX "
                    "4-bit runs natively on M-series Macs through mlx-vlm.",
     .source_dir_name = "Nanonets-OCR2-3B-4bit",
     .required_files = kConfig,
     .size_hint_label = "~2.9 GB",
     .languages_label = "Multilingual",
     .license_label = "Qwen Research License",
     .upstream_url = "https://huggingface.co/nanonets/Nanonets-OCR2-3B",
     .hf_repo_id = "mlx-community/Nanonets-OCR2-3B-4bit",
     .backend = MlxVl},
    {.id = "tessdata-best",
     .title = "Tesseract tessdata_best",
     .vendor = "Tesseract",
     .description = "High-quality LSTM language packs for the bundled cross-platform Tesseract "
                    "engine. Already feeds the System OCR fallback.",
     .source_dir_name = "tessdata_best",
     .required_files = {},
     .size_hint_label = "~1 GB",
     .languages_label = "100+ languages",
     .license_label = "Apache-2.0",
     .upstream_url = "https://github.com/tesseract-ocr/tessdata_best",
     .hf_repo_id = "Tavrolin/ocr-tessdata-best",
     .backend = TessdataPack},
};

}  // namespace

std::span<const OcrCatalogEntry> ocr_catalog() {
    return kCatalog;
}

std::string unknown_ocr_catalog_id(std::string_view id) {
    return "Unknown OCR catalog id: '" + std::string(id) + "'.";
}

std::expected<const OcrCatalogEntry*, std::string> find_ocr_catalog_entry(std::string_view id) {
    const auto found = std::ranges::find(kCatalog, id, &OcrCatalogEntry::id);
    if (found == std::end(kCatalog)) {
        return std::unexpected(unknown_ocr_catalog_id(id));
    }
    return &*found;
}

}  // namespace wim_dax::screen_context::ocr_models
