#pragma once

// Cutting a text to speak into chunks of at most 1200 characters (Unicode scalar values): by
// paragraph, then by sentence, then by word; a single longer word stays whole.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::tts {

inline constexpr std::size_t kSpeechChunkChars = 1200;

std::vector<std::string> split_speech_chunks(std::string_view text);

// Adds `piece` to the chunk under construction, or closes that chunk and starts the next one.
void append_chunk_piece(std::vector<std::string>& chunks, std::string& current,
                        std::string_view piece);

// Words joined with single spaces while a piece stays within the limit.
std::vector<std::string> split_piece_by_words(std::string_view text);

// Deletes rendered chunk files that nobody will read, ignoring ones already gone.
void remove_chunk_files(const std::vector<std::filesystem::path>& files);

}  // namespace wim_dax::tts
