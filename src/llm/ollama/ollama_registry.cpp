/*
 * Builds the list of models on offer from two sources. The registry's tag list is fetched over
 * HTTP, parsed, filtered by size and name, and sorted newest first; built-in rows whose id is not
 * yet listed follow. A failed request, status, read or parse becomes an empty list, so callers
 * still get the built-in rows. Both sources pass through the same name-based size check. Nothing
 * is cached: each fetch asks the registry again and reads its address from the environment.
 */
#include "llm/ollama/ollama_registry.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>

#include <fmt/core.h>

#include "bindings/json/json_writer.h"
#include "llm/ollama/ollama_record_fields.h"
#include "platform/http/http_client.h"
#include "platform/json/json_text.h"
#include "platform/text/unicode_case.h"

namespace wim_dax::llm::ollama {
namespace {

// The limit is inclusive: a model of exactly this size still passes.
constexpr std::uint64_t kMaxBytes = 11'000'000'000ULL;
constexpr std::string_view kDefaultRegistry = "https://ollama.com";

struct Recommended {
    std::string_view id;
    std::string_view label;
    std::string_view description;
};

constexpr std::array<Recommended, 21> kRecommended = {{
    {"qwen2.5:0.5b", "Qwen 2.5 0.5B", "~0.4 GB — ultra-tiny"},
    {"smollm2:135m", "SmolLM2 135M", "~0.2 GB — tiniest footprint"},
    {"smollm2:360m", "SmolLM2 360M", "~0.4 GB — tiny and fast"},
    {"tinyllama:1.1b", "TinyLlama 1.1B", "~0.7 GB — tiny general model"},
    {"gemma3:1b", "Gemma 3 1B", "~1.0 GB — very lightweight"},
    {"llama3.2:1b", "Llama 3.2 1B", "~1.3 GB — fastest, lowest RAM"},
    {"smollm2:1.7b", "SmolLM2 1.7B", "~1.1 GB — more capable tiny model"},
    {"llama3.2:3b", "Llama 3.2 3B", "~2.0 GB — better quality"},
    {"phi4-mini", "Phi-4 Mini", "~2.5 GB — great instruction following"},
    {"falcon3:1b", "Falcon 3 1B", "~0.7 GB — compact instruction model"},
    {"granite3.1-dense:2b", "Granite 3.1 Dense 2B", "~1.6 GB — tiny enterprise model"},
    {"granite3.1-moe:1b", "Granite 3.1 MoE 1B", "~0.9 GB — low-latency MoE"},
    {"gemma2:2b", "Gemma 2 2B", "~1.6 GB — balanced tiny model"},
    {"openbmb/minicpm5-2b", "MiniCPM5 2B", "~1.6 GB — compact on-device reasoning model"},
    {"codegemma:2b", "CodeGemma 2B", "~1.6 GB — lightweight coding"},
    {"stable-code:3b", "Stable Code 3B", "~2.1 GB — code-focused 3B"},
    {"orca-mini:3b", "Orca Mini 3B", "~2.0 GB — compact instruct model"},
    {"phi3:mini", "Phi-3 Mini", "~2.2 GB — lightweight reasoning"},
    {"tinydolphin:1.1b", "TinyDolphin 1.1B", "~0.6 GB — tiny general model"},
    {"mistral:7b-instruct-q2_K", "Mistral 7B Instruct Q2_K",
     "~2.7 GB — heavily quantized 7B instruct"},
    {"deepseek-coder:1.3b", "DeepSeek Coder 1.3B", "~1.0 GB — tiny coding model"},
}};

// Matched as substrings of the lower-cased name, so entries here must be lower case; "vl" drops a
// name such as "qwen2.5vl:3b".
constexpr std::array<std::string_view, 9> kExcludedMarkers = {
    "embed", "rerank", "vision", "vl", "whisper", "tts", "diffusion", "sdxl", "clip"};

struct RegistryModel {
    std::string name;
    std::string modified_at;
    // Stays 0 when the entry gives no size, and offered() then refuses the model.
    std::uint64_t size = 0;
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

struct ParameterToken {
    double number = 0;
    char unit = 'b';
    // Index just past the unit letter, where the caller's scan resumes.
    std::size_t end = 0;
};

// A decimal number, optional white space, then "b" or "m", starting exactly at `pos`.
std::optional<ParameterToken> token_at(std::string_view text, std::size_t pos) {
    std::size_t end = pos;
    while (end < text.size() && is_digit(text[end])) {
        ++end;
    }
    if (end == pos) {
        return std::nullopt;
    }
    // A point belongs to the number only with a digit after it: "0.5b" reads as 0.5, while "3.b"
    // stops at the point and gives no token.
    if (end + 1 < text.size() && text[end] == '.' && is_digit(text[end + 1])) {
        for (++end; end < text.size() && is_digit(text[end]); ++end) {
        }
    }
    // strtod needs a terminated string, which a view into the name cannot promise.
    const std::string number(text.substr(pos, end - pos));
    while (end < text.size() && (text[end] == ' ' || (text[end] >= '\t' && text[end] <= '\r'))) {
        ++end;
    }
    if (end == text.size() || (text[end] != 'b' && text[end] != 'm')) {
        return std::nullopt;
    }
    return ParameterToken{std::strtod(number.c_str(), nullptr), text[end], end + 1};
}

// None when the answer is not a usable tag list.
std::optional<std::vector<RegistryModel>> read_registry(std::string_view body) {
    const auto parsed = json::parse_json_text(body);
    if (!parsed || !parsed->is_object() || !parsed->contains("models") ||
        !(*parsed)["models"].is_array()) {
        return std::nullopt;
    }
    std::vector<RegistryModel> models;
    for (const auto& entry : (*parsed)["models"]) {
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
            // One malformed entry rejects the whole list; it is not skipped.
            return std::nullopt;
        }
        RegistryModel model{.name = entry["name"].get<std::string>()};
        if (const auto modified = entry.find("modified_at"); modified != entry.end()) {
            if (!modified->is_string()) {
                return std::nullopt;
            }
            model.modified_at = modified->get<std::string>();
        }
        if (const auto size = entry.find("size"); size != entry.end()) {
            // A negative or fractional size is not held as an unsigned number, so it rejects the
            // list too.
            if (!size->is_number_unsigned()) {
                return std::nullopt;
            }
            model.size = size->get<std::uint64_t>();
        }
        models.push_back(std::move(model));
    }
    return models;
}

std::vector<RegistryModel> registry_models() {
    const http::Client client({.total_timeout = std::chrono::seconds(5)});
    auto response = client.send({.url = ollama_registry_url() + "/api/tags"});
    if (!response || response->status() < 200 || response->status() > 299) {
        return {};
    }
    auto body = response->read_all();
    if (!body) {
        return {};
    }
    return read_registry(*body).value_or(std::vector<RegistryModel>{});
}

// The byte size is bounded first, so the final call can refuse only by name: an 8 GB model tagged
// "13b" is dropped there.
bool offered(const RegistryModel& model) {
    if (model.size == 0 || model.size > kMaxBytes) {
        return false;
    }
    const std::string lowered = text::to_lower(model.name);
    return std::ranges::none_of(kExcludedMarkers,
                                [&](std::string_view marker) {
                                    return lowered.find(marker) != std::string::npos;
                                }) &&
           !exceeds_ollama_size_limit(model.name, model.size);
}

}  // namespace

nlohmann::ordered_json serialize_ollama_model_info(const OllamaModelInfo& model) {
    return *bindings::write_json_value(model);
}

nlohmann::ordered_json serialize_ollama_model_list(const std::vector<OllamaModelInfo>& models) {
    return *bindings::write_json_value(models);
}

std::string ollama_registry_url() {
    const char* value = std::getenv("WIM_DAX_OLLAMA_REGISTRY_URL");
    // An empty variable counts as unset. The caller appends "/api/tags" directly, so a value is
    // expected without a trailing slash.
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(kDefaultRegistry);
}

bool exceeds_ollama_size_limit(std::string_view name, std::uint64_t size) {
    // For "llama3.2:70b", "3.2" is followed by ':' and gives no token; the scan moves on to "70b",
    // and 70 > 11 refuses the model whatever its size. Exactly "11b" or "11000m" passes, and a
    // name without a token leaves the decision to the byte size.
    const std::string lowered = text::to_lower(name);
    for (std::size_t pos = 0; pos < lowered.size();) {
        const auto token = token_at(lowered, pos);
        if (!token) {
            ++pos;
            continue;
        }
        if ((token->unit == 'b' && token->number > 11.0) ||
            (token->unit == 'm' && token->number > 11000.0)) {
            return true;
        }
        pos = token->end;
    }
    return size > kMaxBytes;
}

std::vector<OllamaModelInfo> builtin_recommended_ollama_models() {
    std::vector<OllamaModelInfo> models;
    for (const auto& row : kRecommended) {
        // Size 0 leaves the decision to the name alone, since the rows hold their sizes only as
        // text.
        if (!exceeds_ollama_size_limit(row.id, 0)) {
            models.push_back(
                {std::string(row.id), std::string(row.label), std::string(row.description), false});
        }
    }
    return models;
}

std::string registry_size_text(std::uint64_t bytes) {
    // Decimal gigabytes rounded to one place, so 40,000,000 bytes gives "~0.0 GB".
    return fmt::format("~{:.1f} GB", static_cast<double>(bytes) / 1e9);
}

std::vector<OllamaModelInfo> fetch_recommended_ollama_models() {
    std::vector<RegistryModel> kept;
    std::ranges::copy_if(registry_models(), std::back_inserter(kept), offered);
    // Dates are compared as text, which follows time only while they share one format and offset.
    // A model without a date sorts last, since the empty string is below any other; names settle
    // ties.
    std::ranges::stable_sort(kept, [](const RegistryModel& a, const RegistryModel& b) {
        if (a.modified_at != b.modified_at) {
            return a.modified_at > b.modified_at;
        }
        return a.name < b.name;
    });
    std::vector<OllamaModelInfo> models;
    for (const auto& model : kept) {
        models.push_back({model.name, model.name,
                          registry_size_text(model.size) + " — available from Ollama registry",
                          false});
    }
    // Ids are compared exactly, so on a match the registry entry stays and the built-in row with
    // its hand-written label is left out.
    for (auto& row : builtin_recommended_ollama_models()) {
        if (std::ranges::none_of(models, [&](const auto& listed) { return listed.id == row.id; })) {
            models.push_back(std::move(row));
        }
    }
    return models;
}

}  // namespace wim_dax::llm::ollama
