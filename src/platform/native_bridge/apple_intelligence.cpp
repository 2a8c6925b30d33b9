#include "platform/native_bridge/apple_intelligence.h"

#include <cstdlib>

#include "platform/front_app/front_app.h"
#include "platform/native_bridge/bridge_record.h"
#include "platform/native_bridge/system_language_model.h"

namespace wim_dax::platform::native_bridge {
namespace {

// One connection for every call, opened again after a lost one; never torn down, so a late
// caller on another thread never meets a closed one at exit.
front_app::FrontApp& shared_front_app() {
    static auto* front = front_app::open_front_app().release();
    return *front;
}

}  // namespace
}  // namespace wim_dax::platform::native_bridge

extern "C" {

int32_t is_apple_intelligence_available(void) {
    return 0;
}

AppleLLMResponse* process_text_with_system_prompt_apple(const char* system_prompt, const char* text,
                                                        int32_t max_tokens) {
    using namespace wim_dax::platform::native_bridge;
    // No system language model exists here.
    return process_text_with_model(nullptr, system_prompt != nullptr ? system_prompt : "",
                                   text != nullptr ? text : "", max_tokens);
}

void free_apple_llm_response(AppleLLMResponse* response) {
    wim_dax::platform::native_bridge::release_bridge_record(response, &AppleLLMResponse::text,
                                                            &AppleLLMResponse::error);
}

FrontmostAppResponse* get_frontmost_app_context_apple(void) {
    using namespace wim_dax::platform;
    const auto front = native_bridge::shared_front_app().front_window();
    if (!front) {
        return native_bridge::failure_record<FrontmostAppResponse>(
            front.error() == front_app::kEmptyBundleId
                ? "Frontmost application is missing a bundle identifier."
                : "No frontmost application is currently available.");
    }
    auto* response = native_bridge::new_bridge_record<FrontmostAppResponse>();
    response->bundle_identifier = native_bridge::copy_bridge_text(front->bundle_id);
    response->localized_name = native_bridge::copy_bridge_text(front->localized_name);
    response->status = 1;
    return response;
}

void free_frontmost_app_response(FrontmostAppResponse* response) {
    wim_dax::platform::native_bridge::release_bridge_record(
        response, &FrontmostAppResponse::bundle_identifier, &FrontmostAppResponse::localized_name,
        &FrontmostAppResponse::error);
}

}  // extern "C"
