#pragma once

// The folders of the speech model store.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "settings/settings_types.h"
#include "tts/speech_model_tables.h"

namespace wim_dax::tts {

using PathResult = std::expected<std::filesystem::path, std::string>;

// The sentence refusing a store folder that, or a folder above which, belongs to another user or
// can be changed by others: the voices are installed in it and read from it.
std::expected<void, std::string> check_tts_model_store_folder(const std::filesystem::path& folder);

// The `tts_model_store_path` setting, trimmed, unless it is blank or the old default
// `~/Apps/Models/TTS`; else `models/tts/store` in the data directory. A chosen folder that
// `check_tts_model_store_folder` refuses gives its sentence.
PathResult tts_model_store_dir(const settings::AppSettings& settings);

// `MLX` in the store, then the model's first folder name, else the last part of its repository.
PathResult mlx_tts_model_dir(const settings::AppSettings& settings, const MlxTtsModel& model);

// The pack's folder, a direct child of `models/tts/packs`. "Invalid TTS pack id '{}'." unless
// the id is one name of ASCII letters, digits, "-", "_" and "." other than "." and "..".
PathResult tts_packs_dir(std::string_view pack_id);

}  // namespace wim_dax::tts
