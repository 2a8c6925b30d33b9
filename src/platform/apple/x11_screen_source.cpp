#include "platform/apple/x11_screen_source.h"

#include <array>
#include <cstdlib>
#include <mutex>

#include "platform/screen_capture/bitmap_scaling.h"
#include "platform/screen_capture/x11_display_grab.h"
#include "platform/x11/display.h"

namespace wim_dax::platform::apple {
namespace {

using screen_capture::DisplayArea;
using screen_capture::RecognitionMode;
using screen_capture::RecognizedLine;
using screen_capture::ScreenBitmap;
using screen_capture::TextRecognizer;

class X11ScreenSource final : public ScreenSource {
public:
    bool recording_permitted() override {
        return !x11::global_grab_unavailable_reason() && x11::XDisplay::open().has_value();
    }

    std::optional<DisplayArea> active_display() override {
        const auto display = x11::XDisplay::open();
        if (!display) {
            return std::nullopt;
        }
        return screen_capture::pointer_display(display->get());
    }

    std::expected<ScreenBitmap, std::string> capture_display(const DisplayArea& chosen) override {
        const auto display = x11::XDisplay::open();
        if (!display) {
            return std::unexpected(std::string(screen_capture::kDisplayUnavailable));
        }
        const auto area =
            screen_capture::find_display(screen_capture::list_displays(display->get()), chosen);
        if (!area) {
            return std::unexpected(std::string(screen_capture::kDisplayUnavailable));
        }
        const auto raw = screen_capture::grab_display_area(display->get(), *area);
        if (!raw) {
            return std::unexpected(raw.error());
        }
        auto bitmap = screen_capture::render_packed_bgra(*raw);
        if (!bitmap) {
            return std::unexpected(std::string(kRenderFailed));
        }
        bitmap->display_id = chosen.display_id;
        return screen_capture::cap_longer_side(std::move(*bitmap), kCaptureSizeCap);
    }

    std::expected<std::vector<RecognizedLine>, std::string> recognize_text(
        const ScreenBitmap& bitmap, std::string_view quality) override {
        const RecognitionMode mode = screen_capture::recognition_mode(quality);
        const std::lock_guard lock(mutex_);
        if (ended_) {
            return std::unexpected("The text recognizer has shut down with the program.");
        }
        std::unique_ptr<TextRecognizer>& engine = engines_[static_cast<std::size_t>(mode)];
        if (!engine) {
            auto made = TextRecognizer::create(mode);
            if (!made) {
                return std::unexpected(made.error());
            }
            engine = std::move(*made);
            end_engines_at_exit();
        }
        return engine->recognize(bitmap);
    }

private:
    // libtesseract's own caches, made with the first engine, complain at exit of engines still
    // open; registered after them, this ends the engines first, waiting for a running read.
    void end_engines_at_exit() {
        static X11ScreenSource* source = nullptr;
        if (source != nullptr) {
            return;
        }
        source = this;
        std::atexit([] {
            const std::lock_guard lock(source->mutex_);
            source->ended_ = true;
            for (auto& engine : source->engines_) {
                engine.reset();
            }
        });
    }

    std::mutex mutex_;
    std::array<std::unique_ptr<TextRecognizer>, 3> engines_;
    bool ended_ = false;
};

}  // namespace

std::shared_ptr<ScreenSource> make_x11_screen_source() {
    return std::make_shared<X11ScreenSource>();
}

}  // namespace wim_dax::platform::apple
