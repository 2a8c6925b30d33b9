/*
 * Callers go open, write, commit on one object. Whichever step fails, the destructor cleans up
 * from two members: file_ tells whether a stream is still open, committed_ whether the partial
 * file has become the output.
 */
#include "stt/engines/cpu_math/model_file_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace wim_dax::stt::engines::cpu_math {

namespace fs = std::filesystem;

PartialOutput::PartialOutput(fs::path output) : output_(std::move(output)) {
    partial_ = output_;
    partial_ += ".converting";
}

PartialOutput::~PartialOutput() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
    if (!committed_) {
        std::error_code ignored;
        fs::remove(partial_, ignored);
    }
}

std::expected<void, std::string> PartialOutput::open() {
    file_ = std::fopen(partial_.c_str(), "wb");
    if (file_ == nullptr) {
        return std::unexpected(failed("could not be created"));
    }
    return {};
}

std::expected<void, std::string> PartialOutput::commit() {
    // fflush goes first, since fsync reaches only what the kernel already has. Both come before
    // the rename, or a crash could leave the output's name on incomplete data.
    const bool flushed = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
    const bool closed = std::fclose(file_) == 0;
    // The stream is gone even when fclose fails, so the destructor must not close it again.
    file_ = nullptr;
    if (!flushed || !closed) {
        return std::unexpected(failed("could not be written"));
    }
    std::error_code error;
    fs::rename(partial_, output_, error);
    if (error) {
        return std::unexpected(fmt::format("The model file {} could not be put in place: {}.",
                                           output_.string(), error.message()));
    }
    committed_ = true;
    return {};
}

std::string PartialOutput::failed(std::string_view what) const {
    return fmt::format("The model file {} {}: {}.", partial_.string(), what, std::strerror(errno));
}

}  // namespace wim_dax::stt::engines::cpu_math
