#pragma once

// A dictation's recording on disk from its first samples until its history entry is stored, so
// that a crash or an exit in between leaves the audio for the next start to recover. The files
// are 16 kHz mono 16-bit WAV streams whose header counts no samples until they are finished.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "audio_toolkit/pcm16_wav_stream.h"

namespace wim_dax::audio_toolkit {

class UnfinishedRecordings;

class UnfinishedRecording {
public:
    UnfinishedRecording(std::shared_ptr<UnfinishedRecordings> folder, std::filesystem::path path,
                        Pcm16WavStream stream);
    // The file goes with the last holder, unless its folder keeps its recordings.
    ~UnfinishedRecording();
    UnfinishedRecording(const UnfinishedRecording&) = delete;
    UnfinishedRecording& operator=(const UnfinishedRecording&) = delete;

    // Writes the samples of `recording` that are not on disk yet; the recording only grows.
    // A write error is logged once and ends the writing: the recording goes on in memory.
    void keep_up_with(std::span<const float> recording);
    // Writes the rest of `recording` and the header's sizes; the file stays until removed.
    void finish(std::span<const float> recording);
    // The entry is stored: the file goes, also while the folder keeps its recordings.
    void remove();

    const std::filesystem::path& path() const { return path_; }

private:
    void write_from(std::span<const float> recording);
    void fail(const std::string& error);
    // No longer counted as open by the folder.
    void settle();

    std::shared_ptr<UnfinishedRecordings> folder_;
    std::filesystem::path path_;
    std::optional<Pcm16WavStream> stream_;  // none once finished or failed
    std::size_t written_ = 0;
    std::size_t flushed_ = 0;
    bool removed_ = false;
    bool settled_ = false;
};

// The folder of unfinished recordings and the count of those still open.
class UnfinishedRecordings : public std::enable_shared_from_this<UnfinishedRecordings> {
public:
    // The folder must exist (made for this user alone by whoever owns it).
    static std::shared_ptr<UnfinishedRecordings> open(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }

    // A new file "wim-dax-{unix seconds}.wav" ("-1", "-2", ... when taken), readable by this user
    // alone; the error is the system's.
    std::expected<std::shared_ptr<UnfinishedRecording>, std::string> create();

    // From now on a dropped recording stays on disk: the application is ending, and the next
    // start stores what the file holds.
    void keep_all();
    bool keeping() const;

    // Waits until no recording made here is open any more (each was removed or dropped); false
    // when `limit` passed first.
    bool wait_until_settled(std::chrono::milliseconds limit);

private:
    friend class UnfinishedRecording;
    explicit UnfinishedRecordings(std::filesystem::path folder) : folder_(std::move(folder)) {}
    void closed();

    std::filesystem::path folder_;
    mutable std::mutex mutex_;
    std::condition_variable settled_;
    std::size_t open_ = 0;
    bool keeping_ = false;
};

}  // namespace wim_dax::audio_toolkit
