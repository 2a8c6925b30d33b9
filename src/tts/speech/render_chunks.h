#pragma once

// Text rendered to one WAV file per chunk for stories, the reader and the local HTTP
// interface: settled on the caller's thread, rendered on "tts-render-chunks".

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tts/speak_request.h"
#include "tts/speech/speech_plan.h"
#include "tts/speech/tts_manager.h"

namespace wim_dax::tts {

using RenderedChunks = std::expected<std::vector<std::filesystem::path>, std::string>;

inline constexpr std::size_t kRenderChunksStackBytes = 64 * 1024 * 1024;

// Blocks the calling worker until the render thread answers.
RenderedChunks render_speech_chunks(const std::shared_ptr<TtsManager>& manager,
                                    TtsRenderRequest request, StopFlag cancel);

// Renders each chunk in turn until the last, an error or the cancel flag; a failure deletes
// the files rendered before it.
RenderedChunks render_job_chunks(const ChunkJob& job);

}  // namespace wim_dax::tts
