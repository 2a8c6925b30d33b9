/*
 * Connects screen-context capture to the running application and its desktop. One adapter serves
 * the capture loop: it supplies settings, the front application and the active OCR model, takes
 * the capture and emits the events. The other serves a dictation's refresh with the front
 * application and the focused field's text. The first holds the application's services weakly and
 * locks them call by call, while the second shares ownership of its two sources.
 */
#include "app/screen_context_setup.h"

#include "actions/dictation/desktop_layers.h"
#include "correction_tracker/desktop_destination_apps.h"
#include "correction_tracker/focused_field_reader.h"
#include "platform/native_bridge/bridge_screen_capture.h"
#include "platform/native_bridge/wlroots_screen_copy.h"
#include "platform/native_bridge/x11_screen_source.h"
#include "screen_context/context_capture_start.h"
#include "screen_context/ocr_models/ocr_model_selection.h"
#include "screen_context/ocr_runtime/ocr_runtime_client.h"
#include "screen_context/tesseract_backup.h"
#include "settings/app_settings.h"

namespace wim_dax::app {
namespace {

using namespace screen_context;

// Answers the capture loop even when the services behind it are gone: the last transcription start
// then reads as 0, a capture goes ahead without the OCR runtime client, and events are dropped.
class AppCaptureHost final : public CaptureLoopHost {
public:
    AppCaptureHost(std::weak_ptr<platform::EventSink> events,
                   std::weak_ptr<settings::SettingsService> settings,
                   std::weak_ptr<const stt::TranscriptionManager> transcription,
                   std::weak_ptr<ocr_models::OcrModelsHost> ocr)
        : events_(std::move(events)),
          settings_(std::move(settings)),
          transcription_(std::move(transcription)),
          ocr_(std::move(ocr)) {}

    // Gone settings read as screen context off, so the last pass captures nothing.
    settings::AppSettings settings() override {
        if (const auto settings = settings_.lock()) {
            return settings->get_settings();
        }
        settings::AppSettings off;
        off.screen_context_enabled = false;
        return off;
    }

    // The settings service stands for the life of the program: this turns false when its last
    // owner lets go, and is false from the start if the host was given no settings.
    bool running() override { return !settings_.expired(); }

    std::optional<ActiveAppContext> front_app() override {
        auto front = front_app_.frontmost_app_context();
        return front ? std::optional(std::move(*front)) : std::nullopt;
    }

    // The value is the manager's last activity time; no separate start time is kept here.
    std::uint64_t last_transcription_start_ms() override {
        const auto transcription = transcription_.lock();
        return transcription ? transcription->state().last_activity_ms.load() : 0;
    }

    ActiveOcrModelRecord active_ocr_model() override {
        return ocr_models::active_ocr_model_record();
    }

    std::expected<NativeScreenContextPayload, std::string> capture(
        const CaptureRequest& request) override {
        // Held until the return, because the client below is built on `*ocr`.
        const auto ocr = ocr_.lock();
        // Lives in this frame and is lent to the capture by pointer; an empty optional becomes a
        // null pointer there.
        std::optional<ocr_runtime::OcrRuntimeClient> runtime;
        if (ocr) {
            runtime.emplace(*ocr);
        }
        return capture_screen_context({.bridge = bridge_,
                                       .runtime = runtime ? &*runtime : nullptr,
                                       .tesseract = resolve_tesseract_binary()},
                                      request);
    }

    std::optional<std::string> capture_route() override {
        return platform::native_bridge::screen_capture_route();
    }

    std::string capture_unavailable_reason() override {
        return platform::native_bridge::screen_unavailable_reason();
    }

    void emit(std::string_view event, const nlohmann::json& payload) override {
        if (const auto events = events_.lock()) {
            (void)events->emit(event, payload);
        }
    }

private:
    // Weak: the thread outlives nothing of the program it serves.
    std::weak_ptr<platform::EventSink> events_;
    // The host keeps none of these alive. If the application dropped its own share of the
    // settings, `running()` would turn false.
    std::weak_ptr<settings::SettingsService> settings_;
    std::weak_ptr<const stt::TranscriptionManager> transcription_;
    std::weak_ptr<ocr_models::OcrModelsHost> ocr_;
    actions::dictation::DesktopFrontApplication front_app_;
    platform::native_bridge::BridgeScreenCapture bridge_;
};

// Both pointers are used without a check, which holds because `dictation_refresh_sources` builds
// this only when neither is null.
class FrontAppRefreshSources final : public RefreshSources {
public:
    FrontAppRefreshSources(std::shared_ptr<actions::dictation::FrontApplication> front,
                           std::shared_ptr<accessibility::Accessibility> accessibility)
        : front_(std::move(front)), accessibility_(std::move(accessibility)) {}

    std::optional<ActiveAppContext> frontmost_app_context() override {
        auto front = front_->frontmost_app_context();
        return front ? std::optional(std::move(*front)) : std::nullopt;
    }

    // One read through a reader of its own, so that no watch's binding is touched; a failed
    // read is no focused text.
    std::optional<std::string> read_focused_text_for_app(
        const std::optional<ActiveAppContext>& app) override {
        // Without a known application the reader is given no bundle id to look for.
        correction_tracker::AccessibilityFieldReader reader(
            accessibility_, std::make_shared<correction_tracker::DesktopDestinationApps>(),
            app ? std::optional(app->bundle_id) : std::nullopt);
        auto text = reader.read_focused_field_text();
        // There are two layers here: a failed read gives none, and a successful read passes on its
        // own optional, which may be empty as well.
        return text ? std::move(*text) : std::nullopt;
    }

private:
    std::shared_ptr<actions::dictation::FrontApplication> front_;
    std::shared_ptr<accessibility::Accessibility> accessibility_;
};

}  // namespace

std::shared_ptr<RefreshSources> dictation_refresh_sources(
    std::shared_ptr<actions::dictation::FrontApplication> front,
    std::shared_ptr<accessibility::Accessibility> accessibility) {
    // Callers must expect null: with one source missing there is no refresh object at all, not one
    // that answers in part.
    if (!front || !accessibility) {
        return nullptr;
    }
    return std::make_shared<FrontAppRefreshSources>(std::move(front), std::move(accessibility));
}

std::shared_ptr<ContextCaptureManager> start_screen_context(
    const shell::AppHandle& app, std::shared_ptr<settings::SettingsService> settings,
    std::shared_ptr<const stt::TranscriptionManager> transcription) {
    const auto ocr = app->try_state<ocr_models::OcrModelsHost>();
    if (ocr && settings) {
        // Done before the capture starts, because the host's `active_ocr_model()` reads the stored
        // record and passes no settings that could bring it up to date.
        ocr_models::refresh_active_ocr_model(*ocr, settings->get_settings());
    }
    return start_context_capture(
        std::make_shared<AppCaptureHost>(app->event_sink(), settings, transcription, ocr));
}

}  // namespace wim_dax::app
