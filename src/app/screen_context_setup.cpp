#include "app/screen_context_setup.h"

#include "actions/dictation/desktop_layers.h"
#include "platform/screen_capture/x11_screen_capture.h"
#include "screen_context/context_capture_start.h"
#include "screen_context/tesseract_backup.h"

namespace wim_dax::app {
namespace {

using namespace screen_context;

class AppCaptureHost final : public CaptureLoopHost {
public:
    AppCaptureHost(std::shared_ptr<platform::EventSink> events,
                   std::shared_ptr<settings::SettingsService> settings,
                   std::shared_ptr<const stt::TranscriptionManager> transcription)
        : events_(std::move(events)),
          settings_(std::move(settings)),
          transcription_(std::move(transcription)) {}

    settings::AppSettings settings() override { return settings_->get_settings(); }

    std::optional<ActiveAppContext> front_app() override {
        auto front = front_app_.frontmost_app_context();
        return front ? std::optional(std::move(*front)) : std::nullopt;
    }

    std::uint64_t last_transcription_start_ms() override {
        return transcription_ ? transcription_->state().last_activity_ms.load() : 0;
    }

    // Downloadable recognition models are not installed by this program yet.
    ActiveOcrModelRecord active_ocr_model() override { return {}; }

    std::expected<NativeScreenContextPayload, std::string> capture(
        const CaptureRequest& request) override {
        return capture_screen_context(
            {.bridge = bridge_, .runtime = nullptr, .tesseract = resolve_tesseract_binary()},
            request);
    }

    void emit(std::string_view event, const nlohmann::json& payload) override {
        (void)events_->emit(event, payload);
    }

private:
    std::shared_ptr<platform::EventSink> events_;
    std::shared_ptr<settings::SettingsService> settings_;
    std::shared_ptr<const stt::TranscriptionManager> transcription_;
    actions::dictation::X11FrontApplication front_app_;
    platform::screen_capture::X11ScreenCapture bridge_;
};

}  // namespace

std::shared_ptr<ContextCaptureManager> start_screen_context(
    const shell::AppHandle& app, std::shared_ptr<settings::SettingsService> settings,
    std::shared_ptr<const stt::TranscriptionManager> transcription) {
    return start_context_capture(std::make_shared<AppCaptureHost>(
        app->event_sink(), std::move(settings), std::move(transcription)));
}

}  // namespace wim_dax::app
