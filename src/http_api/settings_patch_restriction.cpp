/*
 * Decides whether a settings key may be changed by a plain patch. The key is resolved to its
 * declaration, the declaration names a group, and a constant table turns the group into the place
 * that changes it and a reason. A key thus has no entry of its own here: moving its declaration to
 * another group changes the answer for it. The patch route refuses a key that gets an answer, and
 * the schema route reports it as not patchable.
 */
#include "http_api/settings_patch_restriction.h"

#include <algorithm>

#include "settings/setting_declarations.h"

namespace wim_dax::http_api {
namespace {

using Group = settings::SettingGroup;

// One row of the table: a restriction applies to a whole group. A group without a row leaves its
// keys open to plain patches, so a new group whose settings need checks or side effects must get a
// row here.
struct GroupRestriction {
    Group group;
    // The route is shown to the client as text and is not called from here, so it may be an API
    // path, a place in the window such as "Settings > Diagnostics", or the word "protected".
    PatchRestriction restriction;
};

// Where the keys of each group are changed instead, and why; the keys' groups are declared with
// the settings.
constexpr GroupRestriction kGroups[] = {
    {Group::Shortcuts,
     {"/v1/settings/shortcut", "Shortcut bindings require registration side effects."}},
    {Group::RuntimeState,
     {"/v1/settings/command", "This setting emits runtime state updates after saving."}},
    {Group::PlatformEffects,
     {"/v1/settings/command", "This setting applies runtime platform side effects."}},
    {Group::SpeechModel,
     {"/v1/models/stt/select", "STT selection requires model load side effects."}},
    {Group::Microphone,
     {"/v1/audio/microphone", "Microphone selection updates the active audio manager."}},
    {Group::Validated,
     {"/v1/settings/command",
      "These settings require privacy, folder authorization, or recording-pipeline validation."}},
    {Group::ClamshellMicrophone,
     {"/v1/audio/clamshell-microphone",
      "Clamshell microphone selection has a dedicated audio route."}},
    {Group::OutputDevice,
     {"/v1/audio/output", "Output-device selection has a dedicated audio route."}},
    {Group::Translation,
     {"/v1/settings/command",
      "Translation settings validate providers and local privacy constraints."}},
    {Group::SpeechPreference,
     {"/v1/settings/command",
      "TTS preference settings synchronize related voice/provider fields or clamp values."}},
    {Group::SpeechSelection,
     {"/v1/models/tts/select", "TTS selection should stay synchronized with the runtime catalog."}},
    {Group::CreativeAudio,
     {"/v1/settings/command",
      "Creative Audio model selection validates install/runtime readiness."}},
    {Group::RuntimePaths,
     {"/v1/settings/command", "Runtime path settings are trimmed and normalized before saving."}},
    {Group::AudioEnhancement,
     {"/v1/settings/command", "Audio enhancement changes refresh the active audio pipeline."}},
    {Group::Overlay,
     {"/v1/settings/command", "Overlay settings apply to live windows immediately."}},
    {Group::Refinement,
     {"/v1/settings/command",
      "Post-processing settings validate providers and synchronize related LLM fields."}},
    {Group::ScreenContext,
     {"/v1/settings/command",
      "Screen-context settings use command validation, clamping, or UI notification side "
      "effects."}},
    {Group::OcrModel,
     {"/v1/ocr/select", "OCR model selection validates install/runtime readiness."}},
    {Group::KeyStatus,
     {"protected",
      "API key status is derived from the credential store; update keys through provider-specific "
      "commands."}},
    {Group::AppLanguage,
     {"/v1/settings/command", "Changing app language refreshes the tray menu."}},
    {Group::ExternalScript,
     {"Settings > Output & Paste",
      "The external script receives every dictation, so only the user chooses it, in the window."}},
    {Group::WriteRules,
     {"/v1/write-rules",
      "Write Profile changes have dedicated routes for validation, ordering, and rule-resolution "
      "tests."}},
    {Group::Snippets,
     {"/v1/phrase-keys",
      "Phrase Keys have dedicated CRUD routes that validate triggers and preserve import/export "
      "behavior."}},
    {Group::Appearance,
     {"/v1/settings/command", "Appearance settings are validated or clamped before saving."}},
    {Group::LocalApiServer,
     {"Settings > Diagnostics",
      "Changing the running API server from inside its own request is intentionally blocked."}},
    {Group::LocalApiToken, {"protected", "Local API token lives in the OS credential store."}},
    {Group::ProviderKeys, {"protected", "Provider API keys live in the OS credential store."}},
    {Group::SpeechRuntime,
     {"the Wim Dax window",
      "The speech runtime folder holds a program that runs as the user, so only the user chooses "
      "it, in the window."}},
};

}  // namespace

std::optional<PatchRestriction> settings_patch_restriction(std::string_view key) {
    const auto* declared = settings::find_setting_declaration(key);
    // An undeclared key gives the same empty answer as a patchable one, so a caller must find out
    // separately whether the key exists; merged_settings does so by looking in the record's value
    // form.
    if (declared == nullptr) {
        return std::nullopt;
    }
    // The projection compares only the group member of each row, and the first match wins, so a
    // second row for the same group would have no effect. A key declared in Group::AppLanguage,
    // for instance, yields "/v1/settings/command" with the note about the tray menu.
    const auto found = std::ranges::find(kGroups, declared->group, &GroupRestriction::group);
    if (found == std::end(kGroups)) {
        return std::nullopt;
    }
    return found->restriction;
}

}  // namespace wim_dax::http_api
