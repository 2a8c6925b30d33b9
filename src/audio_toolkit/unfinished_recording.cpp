/*
 * Mirrors a growing in-memory recording into a WAV file and decides whether that file outlives its
 * holder. UnfinishedRecordings::create makes the file and counts it as open; keep_up_with and
 * finish append what is new, and remove or the destructor takes it off the count again. The folder
 * object is shared by its recordings, and its mutex guards the count and the keeping flag. A
 * recording has no lock of its own, so its calls must not overlap. Write errors never reach the
 * caller: they end the file writing, not the recording.
 */
#include "audio_toolkit/unfinished_recording.h"

#include <ctime>
#include <system_error>
#include <vector>

#include <fmt/core.h>

#include "audio_toolkit/wav_writer.h"
#include "platform/log/log.h"

namespace wim_dax::audio_toolkit {
namespace {

constexpr std::string_view kLog = "wim_dax::audio_toolkit::audio::recorder";
constexpr std::uint32_t kSampleRate = 16000;
// At most this much audio waits in memory for its write: what a crash may cost.
constexpr std::size_t kFlushEvery = kSampleRate / 10;
// Tries the plain name and then the suffixes -1 to -999.
constexpr int kMaxNameAttempts = 1000;

// For the time 100, attempt 0 gives "wim-dax-100.wav" and attempt 2 gives "wim-dax-100-2.wav".
std::string file_name(std::time_t now, int attempt) {
    return attempt == 0 ? fmt::format("wim-dax-{}.wav", now)
                        : fmt::format("wim-dax-{}-{}.wav", now, attempt);
}

}  // namespace

UnfinishedRecording::UnfinishedRecording(std::shared_ptr<UnfinishedRecordings> folder,
                                         std::filesystem::path path, Pcm16WavStream stream)
    : folder_(std::move(folder)), path_(std::move(path)), stream_(std::move(stream)) {}

// When the folder keeps its recordings, a stream still open is finalized and the file stays.
// Otherwise the file is removed, which does nothing if remove already ran. settle comes last and
// covers the path without a removal.
UnfinishedRecording::~UnfinishedRecording() {
    if (stream_ && folder_->keeping()) {
        (void)stream_->finalize();
    }
    if (!folder_->keeping()) {
        remove();
    }
    settle();
}

void UnfinishedRecording::keep_up_with(std::span<const float> recording) {
    write_from(recording);
    // The stream is tested again because write_from drops it on an error. With kFlushEvery at
    // 1600, calls holding 1000, 1500 and 1700 samples flush on the third, and the next flush is
    // due from 3300.
    if (stream_ && written_ - flushed_ >= kFlushEvery) {
        if (auto flushed = stream_->flush(); !flushed) {
            fail(flushed.error());
            return;
        }
        flushed_ = written_;
    }
}

void UnfinishedRecording::finish(std::span<const float> recording) {
    write_from(recording);
    if (!stream_) {
        return;
    }
    if (auto finished = stream_->finalize(); !finished) {
        fail(finished.error());
        return;
    }
    // Without a stream, later calls to keep_up_with or finish write nothing.
    stream_.reset();
}

// Converts and appends only the tail past written_, which moves on only after a successful append.
// A recording that has not grown is ignored.
void UnfinishedRecording::write_from(std::span<const float> recording) {
    if (!stream_ || recording.size() <= written_) {
        return;
    }
    const auto fresh = recording.subspan(written_);
    std::vector<std::int16_t> pcm(fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        pcm[i] = pcm16_sample(fresh[i]);
    }
    if (auto appended = stream_->append(pcm); !appended) {
        fail(appended.error());
        return;
    }
    written_ = recording.size();
}

// Dropping the stream makes later writes return early, hence the single warning. The file itself
// stays until remove or the destructor.
void UnfinishedRecording::fail(const std::string& error) {
    log::warn(kLog, "Recording \"{}\" goes on in memory only: {}", path_.string(), error);
    stream_.reset();
}

void UnfinishedRecording::remove() {
    if (std::exchange(removed_, true)) {
        return;
    }
    // Dropped before the file goes, so no later call can write to it. A file that is already
    // missing is no error to std::filesystem::remove.
    stream_.reset();
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    if (ec) {
        log::warn(kLog, "Failed to remove \"{}\": {}", path_.string(), ec.message());
    }
    // Also reached when the removal failed, so that wait_until_settled does not wait for a file
    // that will not go.
    settle();
}

// Both remove and the destructor come here. The flag lets the count drop once per recording; a
// second decrement could wrap the unsigned count below zero.
void UnfinishedRecording::settle() {
    if (!std::exchange(settled_, true)) {
        folder_->closed();
    }
}

std::shared_ptr<UnfinishedRecordings> UnfinishedRecordings::open(std::filesystem::path folder) {
    // The constructor is private, which rules out make_shared. Shared ownership is required
    // because create calls shared_from_this.
    return std::shared_ptr<UnfinishedRecordings>(new UnfinishedRecordings(std::move(folder)));
}

std::expected<std::shared_ptr<UnfinishedRecording>, std::string> UnfinishedRecordings::create() {
    const std::time_t now = std::time(nullptr);
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        auto path = folder_ / file_name(now, attempt);
        auto stream = Pcm16WavStream::create(path, kSampleRate, WavCreate::Exclusive);
        std::error_code ec;
        // symlink_status looks at the name itself, so even a dangling link counts as taken. If
        // nothing is there, the failure has another cause and is returned.
        if (!stream && std::filesystem::symlink_status(path, ec).type() !=
                           std::filesystem::file_type::not_found) {
            // Another recording holds the name (a failed create leaves no file of its own).
            continue;
        }
        if (!stream) {
            return std::unexpected(stream.error());
        }
        {
            std::lock_guard lock(mutex_);
            // Counted before the recording exists, so its settle always has an entry to take back.
            ++open_;
        }
        return std::make_shared<UnfinishedRecording>(shared_from_this(), std::move(path),
                                                     std::move(*stream));
    }
    return std::unexpected(fmt::format("Every recording name for the time {} is taken.", now));
}

void UnfinishedRecordings::keep_all() {
    std::lock_guard lock(mutex_);
    keeping_ = true;
}

bool UnfinishedRecordings::keeping() const {
    std::lock_guard lock(mutex_);
    return keeping_;
}

bool UnfinishedRecordings::wait_until_settled(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The condition is tested before waiting, so with nothing open this returns true at once, even
    // for a limit of zero.
    return settled_.wait_for(lock, limit, [this] { return open_ == 0; });
}

void UnfinishedRecordings::closed() {
    std::lock_guard lock(mutex_);
    --open_;
    settled_.notify_all();
}

}  // namespace wim_dax::audio_toolkit
