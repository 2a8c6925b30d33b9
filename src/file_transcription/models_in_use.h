#pragma once

// The process-wide count of running file transcriptions per model id: a model in use is not
// deleted.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::file_transcription {

bool is_model_in_use(std::string_view model_id);
// The running transcriptions that use the model; 0 when none.
unsigned models_in_use_count(std::string_view model_id);
// Runs `work` only when no transcription uses the model, holding the count's lock throughout
// so that none starts on it meanwhile; false, without running it, when one does.
bool run_while_model_unused(std::string_view model_id, const std::function<void()>& work);

// Counts its ids while it lives. Release is idempotent, so an explicit release followed by the
// destructor counts each id down once.
class ModelsInUseGuard {
public:
    // The ids trimmed, empty ones dropped.
    explicit ModelsInUseGuard(std::vector<std::string> ids);
    ~ModelsInUseGuard();
    ModelsInUseGuard(ModelsInUseGuard&& other) noexcept;
    ModelsInUseGuard& operator=(ModelsInUseGuard&& other) noexcept;
    ModelsInUseGuard(const ModelsInUseGuard&) = delete;
    ModelsInUseGuard& operator=(const ModelsInUseGuard&) = delete;

    void release();

private:
    std::vector<std::string> ids_;
};

}  // namespace wim_dax::file_transcription
