#pragma once

// Refinement of a transcript by a language model. Every refusal or failure gives no result,
// upon which the caller keeps its own text; reasons go to the log.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "actions/post_process_events.h"
#include "llm/chat_client.h"
#include "llm/prompt_openings.h"
#include "platform/secrets/secret_store.h"
#include "screen_context/screen_context_snapshot.h"
#include "settings/settings_types.h"
#include "text_rules/post_process_result.h"

namespace wim_dax::actions {

struct PostProcessOutput {
    text_rules::PostProcessResult result;
    std::string system_prompt;
};

struct PostProcessServices {
    llm::LlmClient& llm;
    llm::PlatformLanguageModel& platform_llm;
    secrets::SecretStore& secrets;
    // The application handle: progress goes here, and the local runtime can be reached.
    const PostProcessEventTargets* app = nullptr;
};

struct PostProcessInput {
    const screen_context::ScreenContextSnapshot* screen_context = nullptr;
    std::optional<text_rules::ActiveAppContext> app_context;
    std::optional<text_rules::ContextImpactMetadata> context_impact;
};

// A refinement's result, or none; a request that failed leaves its one sentence of why.
// Why a refinement changed nothing although the model answered: a guard set its answer aside.
inline constexpr std::string_view kRefinementSetAside =
    "The refinement was set aside: its answer strayed from what was said.";

struct Refined {
    std::optional<PostProcessOutput> output;
    std::optional<std::string> failure;  // why the refinement failed or was set aside
};

Refined refine_transcript(const PostProcessServices& services, const PostProcessInput& input,
                          const settings::AppSettings& settings, std::string_view transcript);

std::optional<PostProcessOutput> post_process_transcript(const PostProcessServices& services,
                                                         const PostProcessInput& input,
                                                         const settings::AppSettings& settings,
                                                         std::string_view transcript);

// The openings of the requests a refinement by Wim Dax Local can send under these settings,
// before any transcript is known: one per rewrite strength the cleanup level can give, the
// commonest last, without screen text and, where the settings ask for it, with. None when such a
// refinement would not be asked for.
std::vector<llm::PromptOpening> local_refinement_openings(const settings::AppSettings& settings);

// The schema of the structured answer {"transcription": "..."}.
const nlohmann::ordered_json& transcription_schema();

// The transcription of a structured answer, possibly fenced as ```json ...```; none when
// malformed.
std::optional<std::string> read_structured_transcription(std::string_view content);

}  // namespace wim_dax::actions
