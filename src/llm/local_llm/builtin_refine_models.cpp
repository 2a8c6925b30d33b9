/*
 * Holds the fixed table that ties a recommended model to its repository, its file and the id it
 * has once it lies on disk. The GGUF discovery reads it through builtin_local_name: a found file
 * whose name equals a row's file name, ignoring ASCII case, is listed under that row's local name
 * instead of an id made from its path. The rows are constants and are not changed at run time.
 */
#include "llm/local_llm/builtin_refine_models.h"

namespace wim_dax::llm::local_llm {

// The count stands here and in the header, and both must change with the rows: too many rows do
// not compile, while too few leave blank ones at the end. File names should stay distinct, since
// the lookup takes the first match. Changing a local name changes the id under which an already
// installed file is found, so an id stored earlier no longer resolves to it. Rows with an empty
// file name are passed over by that lookup, and their files get a "gguf:" id.
const std::array<BuiltinRefineModel, 14> BUILTIN_REFINE_MODELS = {{
    {"hf:qwen-3.5-4b", "Qwen3.5 4B",
     "Highest-scoring refine model in the v2 suite: 46/46 dictation cases at 135 ms p50.",
     "unsloth/Qwen3.5-4B-GGUF", "Qwen3.5-4B-Q4_K_M.gguf", "qwen3.5-4b-q4km"},
    {"hf:minicpm5-2b", "MiniCPM5 2B",
     "Dense OpenBMB on-device model with a 128K context window for local dictation cleanup.",
     "openbmb/MiniCPM5-2B-GGUF", "MiniCPM5-2B-Q4_K_M.gguf", "minicpm5-2b-q4km"},
    {"hf:qwen-3.5-2b", "Qwen3.5 2B",
     "Balanced pick for dictation cleanup: 44/46 cases at 68 ms p50.", "unsloth/Qwen3.5-2B-GGUF",
     "Qwen3.5-2B-Q4_K_M.gguf", "qwen3.5-2b-q4km"},
    {"hf:qwen-3.5-0.8b", "Qwen3.5 0.8B",
     "Lowest-memory Qwen3.5 option at roughly 530 MB, 45 ms p50 for simple cleanup.",
     "unsloth/Qwen3.5-0.8B-GGUF", "Qwen3.5-0.8B-Q4_K_M.gguf", "qwen3.5-0.8b-q4km"},
    {"hf:deepseek-r1-distill-1.5b", "DeepSeek R1 Distill Qwen 1.5B",
     "Reasoning-distilled 1.5B model for structured dictation formatting.",
     "quillmere/DeepSeek-R1-Distill-Qwen-1.5B-GGUF", "DeepSeek-R1-Distill-Qwen-1.5B-Q4_K_M.gguf",
     "deepseek-r1-distill-qwen-1.5b"},
    {"hf:granite-4.0-micro", "IBM Granite 4.0 Micro",
     "IBM's Apache-2.0 instruction model with the highest zero-drift purity in the suite.",
     "ibm-granite/granite-4.0-micro-GGUF", "granite-4.0-micro-Q4_K_M.gguf", "granite-4.0-micro-3b"},
    {"hf:smollm3-3b", "SmolLM3 3B (128K)",
     "Compact multilingual model with a 128K context for long dictation passages.",
     "unsloth/SmolLM3-3B-128K-GGUF", "SmolLM3-3B-128K-Q4_K_M.gguf", "smollm3-3b-q4km"},
    {"hf:lfm2.5-2.6b", "Liquid AI LFM2.5 2.6B",
     "Liquid AI edge model tuned for fast on-device cleanup at 82 ms p50.",
     "LiquidAI/LFM2.5-2.6B-GGUF", "LFM2.5-2.6B-Q4_K_M.gguf", "lfm2.5-2.6b-q4km"},
    {"hf:llama-3.2-3b", "Llama 3.2 3B Instruct",
     "Best balance of speed and intelligence. Excellent instruction-following for dictation "
     "cleanup.",
     "quillmere/Llama-3.2-3B-Instruct-GGUF", "", "llama-3.2-3b-instruct-q4_k_m"},
    {"hf:llama-3.2-1b", "Llama 3.2 1B Instruct",
     "Fastest responses from Meta. Perfect for getting nearly instant grammar fixes.",
     "quillmere/Llama-3.2-1B-Instruct-GGUF", "", "llama-3.2-1b-instruct-q4_k_m"},
    {"hf:qwen-2.5-1.5b", "Qwen 2.5 1.5B Instruct",
     "Highly capable model from Alibaba punching above its weight class for language tasks.",
     "quillmere/Qwen2.5-1.5B-Instruct-GGUF", "", "qwen2.5-1.5b-instruct-q4_k_m"},
    {"hf:qwen-2.5-0.5b", "Qwen 2.5 0.5B Instruct",
     "The absolute minimum RAM option. Blazing fast, handles simple dictation cleanup reliably.",
     "quillmere/Qwen2.5-0.5B-Instruct-GGUF", "", "qwen2.5-0.5b-instruct-q4_k_m"},
    {"hf:phi-4-mini", "Phi-4 Mini Instruct",
     "Microsoft's Phi-4 Mini is an overachiever for grammar, focusing heavily on text quality and "
     "reasoning.",
     "quillmere/microsoft_Phi-4-mini-instruct-GGUF", "", "phi-4-mini-instruct-q4_k_m"},
    {"hf:lfm2-1.2b-tool", "LFM2 1.2B Tool",
     "Liquid AI edge model tuned for tool use and structured output. Fast dictation cleanup.",
     "LiquidAI/LFM2-1.2B-Tool-GGUF", "LFM2-1.2B-Tool-Q4_K_M.gguf", "lfm2-1.2b-tool-q4_k_m"},
}};

}  // namespace wim_dax::llm::local_llm
