#pragma once

// The live preview while the user speaks: a worker that transcribes the newest seconds of the
// recording now and then with the loaded engine, yielding to the final transcription.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "audio_toolkit/recording/recording_manager.h"
#include "stt/transcription_manager.h"

namespace wim_dax::stt {

struct PartialParams {
    std::size_t window = 0;  // the newest samples one pass transcribes
    std::chrono::nanoseconds interval{0};
    std::size_t min_samples = 0;
    std::size_t min_new_samples = 0;
};

struct PartialWorker {
    TranscriptionManager manager;
    std::string binding_id;
    std::string model_id;
    PartialParams params;
    std::uint64_t session_number = 0;
    StopFlag stop;
    std::shared_ptr<audio_toolkit::recording::AudioRecordingManager> recorder;
};

// The worker thread's body.
void run_partial_session(const PartialWorker& worker);

// Puts a borrowed engine back unless the slot changed meanwhile.
void restore_engine_after_partial(const TranscriptionManager& manager, LoadedEngine engine,
                                  std::uint64_t generation);

}  // namespace wim_dax::stt
