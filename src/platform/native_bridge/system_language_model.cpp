/*
 * Turns one prompt into a bridge record. A null or unavailable model gives a failure record at
 * once; otherwise a session is opened, its answer is capped by words and copied into a new record.
 * The inner step hands back a ModelOutcome rather than throwing, and the record is built from that
 * afterwards. Nothing is kept between calls.
 */
#include "platform/native_bridge/system_language_model.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "platform/native_bridge/bridge_record.h"
#include "platform/native_bridge/bridge_words.h"
#include "platform/text/words.h"

namespace wim_dax::platform::native_bridge {
namespace {

// At most one of the two is set. Both stay empty when no session opened or a standard exception
// was thrown, and the caller then reports "Unknown error".
struct ModelOutcome {
    std::optional<std::string> response;
    std::optional<std::string> error;
};

ModelOutcome ask(SystemLanguageModel& model, std::string_view system_prompt, std::string_view text,
                 std::int32_t max_tokens) {
    try {
        const auto session = model.open_session(system_prompt);
        if (!session) {
            return {};
        }
        auto answer = session->respond_structured(text);
        if (!answer) {
            // A failed structured answer only asks again for plain text.
            answer = session->respond_plain(text);
        }
        // Still an error here only when both tries failed; the text passed on is the plain one's.
        if (!answer) {
            return {.error = answer.error()};
        }
        return {.response = cap_words(std::move(*answer), max_tokens)};
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

std::string cap_words(std::string answer, std::int32_t max_words) {
    if (max_words < 1) {
        return answer;
    }
    // The words are views into `answer`, which must stay alive and unchanged until they are
    // joined. With a cap of 2, "one two three" becomes "one two".
    const std::vector<std::string_view> words = text::split_white_space(answer);
    if (words.size() <= static_cast<std::size_t>(max_words)) {
        return answer;
    }
    return first_words(words, static_cast<std::size_t>(max_words));
}

AppleLLMResponse* process_text_with_model(SystemLanguageModel* model,
                                          std::string_view system_prompt, std::string_view text,
                                          std::int32_t max_tokens) {
    if (model == nullptr || !model->available()) {
        return failure_record<AppleLLMResponse>(
            "Apple Intelligence is not currently available on this device.");
    }
    // A negative limit becomes 0, which cap_words takes as no cap.
    const ModelOutcome outcome = ask(*model, system_prompt, text, std::max(max_tokens, 0));
    if (!outcome.response) {
        return failure_record<AppleLLMResponse>(outcome.error.value_or("Unknown error"));
    }
    auto* response = new_bridge_record<AppleLLMResponse>();
    response->text = copy_bridge_text(*outcome.response);
    response->status = 1;
    return response;
}

}  // namespace wim_dax::platform::native_bridge
