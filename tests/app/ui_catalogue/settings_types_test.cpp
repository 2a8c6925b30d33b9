// The settings enumerations as the pages see them: each variant's described name and the string
// it travels as, the same through the description, the settings writer and the settings reader,
// and the documentation texts byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ui_catalogue/type_index.h"
#include "bindings/json/json_reader.h"
#include "bindings/json/json_writer.h"
#include "platform/json/json_text_source.h"
#include "settings/app_settings.h"
#include "settings/record_fields.h"
#include "shape_text.h"

namespace wim_dax::bindings {
namespace {

using Variants = std::vector<std::pair<std::string, std::string>>;  // described, travelling

// Each test gets its own registry, because googletest builds a new fixture object per test. SetUp
// fills it from a single name, AppSettings, so the enumerations the tests look up are there only
// if describing the record also registers the types its fields use. A field dropped from the
// record's table can therefore show up here as a type that is not registered.
class SettingsTypes : public testing::Test {
protected:
    void SetUp() override {
        // The fatal form matters: when SetUp fails fatally, googletest skips the test body, so no
        // test goes on to dereference lookups in a registry that was never filled.
        ASSERT_TRUE(app::ui_catalogue::type_index().reference("AppSettings", registry_));
    }

    // Looks a type up by its short name in the settings namespace: "SoundTheme" becomes the key
    // "wim_dax::settings::SoundTheme". Returns null when the key is absent, after recording a
    // failure, and also when the entry has no enum body, which records nothing by itself. Callers
    // therefore have to test the pointer before using it. The result points into the fixture's
    // registry and must not outlive the test.
    const EnumShape* described(const std::string& type) {
        const auto* entry = registry_.find("wim_dax::settings::" + type);
        if (!entry) {
            // ADD_FAILURE is non-fatal and so can be used in a function that returns a value; the
            // fatal macros need a void function.
            ADD_FAILURE() << type << " is not registered";
            return nullptr;
        }
        EXPECT_EQ(entry->module_path, "settings") << type;
        return test::enum_body(registry_, entry->key);
    }

    // The described variants, the rule on both sides, and every variant through the settings
    // record: written under `key` as its string, read back from it, its described name refused.
    template <typename E>
    void expect_enumeration(const std::string& type, E settings::AppSettings::*field,
                            const std::string& key, const std::string& rule,
                            const Variants& variants) {
        // The ASSERT macros in this helper return from the helper alone, not from the test that
        // called it. One broken enumeration therefore ends its own checks, and the test still runs
        // the enumerations listed after it.
        const auto* shape = described(type);
        ASSERT_NE(shape, nullptr) << type;
        // Equal sizes are required before the loop, which indexes the described variants by the
        // position in the expected list. It also makes a newly added variant fail here until the
        // test's list names it.
        ASSERT_EQ(shape->variants.size(), variants.size()) << type;
        // The rule is stored once for writing and once for reading. Checking both catches a
        // description that would promise the pages one spelling for what they receive and another
        // for what they send.
        for (const auto kind :
             {AttributeKind::RenameAllSerialize, AttributeKind::RenameAllDeserialize}) {
            const auto found = shape->attributes.find(kind);
            // Ends the helper before the iterator is dereferenced when the attribute is missing.
            ASSERT_NE(found, shape->attributes.end()) << type;
            EXPECT_EQ(std::get<std::string>(found->second), rule) << type;
        }
        // A complete default record serves as the base text, so the reads below do not depend on
        // which keys the settings reader lets a text omit.
        const auto defaults = nlohmann::json::parse(*write_json_text(settings::AppSettings{}));
        for (std::size_t i = 0; i < variants.size(); ++i) {
            // Comparison goes by position, so the expected lists must keep the order of the
            // described variants; the right names in another order fail.
            const auto& [name, wire] = variants[i];
            EXPECT_EQ(shape->variants[i].name, name) << type;
            EXPECT_EQ(shape->variants[i].wire_name, wire) << type;
            // A fresh copy per variant keeps the texts independent: each differs from the defaults
            // in this one key at most. For SoundTheme the second round sets "sound_theme" to "pop"
            // and leaves the other keys as the default record wrote them.
            auto text = defaults;
            text[key] = wire;
            const auto body = text.dump();
            // The source is built on a named string that lives to the end of the iteration, so the
            // text is still there while the reader works through it.
            json::JsonTextSource source(body);
            const auto read = read_json<settings::AppSettings>(source);
            ASSERT_TRUE(read) << type << " " << wire << ": " << read.error();
            // The record is written again and looked up by key, which shows that the reader stored
            // the value instead of passing over the key. At most one variant can equal the field's
            // default, so the remaining ones would come back wrong if the key were ignored.
            EXPECT_EQ(nlohmann::json::parse(*write_json_text(*read))[key], wire) << type;
            // Writes the field's value alone, reached through the member pointer. This ties the
            // C++ member to the JSON key: if the two named different fields, the record check
            // could pass while this one failed. The expected text keeps JSON's quotes, so Pop must
            // give "pop" with its quotation marks.
            EXPECT_EQ(*write_json_text((*read).*field), "\"" + wire + "\"") << type;
            // A variant whose two spellings agree has nothing to refuse; without this guard the
            // check would demand that its valid string be rejected.
            if (name != wire) {
                const auto quoted = "\"" + name + "\"";
                // The described name is read as the bare enumeration and not within a record, so a
                // refusal can only be about this word. For SoundTheme the text is "Marimba" in
                // quotes, which has to fail although "marimba" was just accepted.
                json::JsonTextSource named(quoted);
                EXPECT_FALSE(read_json<E>(named)) << type << ": " << name << " is no wire name";
            }
        }
    }

    TypeRegistry registry_;
};

// Each call names the enumeration type explicitly as well as the member. The member pointer must
// then have exactly that type, so changing a field to an optional or to another enumeration stops
// the test from compiling.
TEST_F(SettingsTypes, EachVariantTravelsAsItsRuleSpellsItThroughTheSettingsRecord) {
    using S = settings::AppSettings;
    namespace st = settings;
    expect_enumeration<st::SoundTheme>(
        "SoundTheme", &S::sound_theme, "sound_theme", "snake_case",
        {{"Marimba", "marimba"}, {"Pop", "pop"}, {"Custom", "custom"}});
    expect_enumeration<st::AcousticProfile>("AcousticProfile", &S::acoustic_profile,
                                            "acoustic_profile", "snake_case",
                                            {{"Normal", "normal"}, {"Quiet", "quiet"}});
    expect_enumeration<st::TranslationOutputMode>(
        "TranslationOutputMode", &S::translation_output_mode, "translation_output_mode",
        "snake_case",
        {{"Source", "source"}, {"Translated", "translated"}, {"Bilingual", "bilingual"}});
    // Multi-word names are where the rule shows: WhisperEnglish has to travel as whisper_english,
    // while Auto would look the same under plain lowercasing.
    expect_enumeration<st::TranslationRoutePreference>("TranslationRoutePreference",
                                                       &S::translation_route_preference,
                                                       "translation_route_preference", "snake_case",
                                                       {{"Auto", "auto"},
                                                        {"WhisperEnglish", "whisper_english"},
                                                        {"OfflinePack", "offline_pack"},
                                                        {"LocalAi", "local_ai"},
                                                        {"RemoteAi", "remote_ai"}});
    expect_enumeration<st::TranslationBilingualLayout>(
        "TranslationBilingualLayout", &S::translation_bilingual_layout,
        "translation_bilingual_layout", "snake_case",
        {{"TranslationThenSource", "translation_then_source"},
         {"SourceThenTranslation", "source_then_translation"}});
    expect_enumeration<st::TranslationDestinationMode>(
        "TranslationDestinationMode", &S::translation_destination_mode,
        "translation_destination_mode", "snake_case",
        {{"PreviewThenPaste", "preview_then_paste"}, {"PasteInPlace", "paste_in_place"}});
    expect_enumeration<st::TtsEnginePreference>("TtsEnginePreference", &S::tts_engine_preference,
                                                "tts_engine_preference", "snake_case",
                                                {{"Auto", "auto"},
                                                 {"System", "system"},
                                                 {"SherpaOnnx", "sherpa_onnx"},
                                                 {"Sidecar", "sidecar"}});
    expect_enumeration<st::TtsAutoReadbackMode>("TtsAutoReadbackMode", &S::tts_auto_readback_mode,
                                                "tts_auto_readback_mode", "snake_case",
                                                {{"Off", "off"},
                                                 {"AfterOutput", "after_output"},
                                                 {"AfterPreviewConfirm", "after_preview_confirm"}});
    expect_enumeration<st::TtsAutoReadbackScope>(
        "TtsAutoReadbackScope", &S::tts_auto_readback_scope, "tts_auto_readback_scope",
        "snake_case",
        {{"DictationOnly", "dictation_only"},
         {"DictationAndSelection", "dictation_and_selection"}});
    expect_enumeration<st::TtsReadbackTextMode>(
        "TtsReadbackTextMode", &S::tts_readback_text_mode, "tts_readback_text_mode", "snake_case",
        {{"FinalOutput", "final_output"}, {"TranslatedBlock", "translated_block"}});
    // For one-word variants, lowercase and snake_case give the same strings, so the variant checks
    // cannot tell the two rules apart. The rule attribute can, which is why swapping it for
    // snake_case would fail here even though the JSON stays the same.
    expect_enumeration<st::OverlayPosition>(
        "OverlayPosition", &S::overlay_position, "overlay_position", "lowercase",
        {{"None", "none"}, {"Top", "top"}, {"Bottom", "bottom"}});
    expect_enumeration<st::RecordingOverlayStyle>("RecordingOverlayStyle",
                                                  &S::recording_overlay_style,
                                                  "recording_overlay_style", "lowercase",
                                                  {{"Compact", "compact"},
                                                   {"Detailed", "detailed"},
                                                   {"Minimal", "minimal"},
                                                   {"Notch", "notch"}});
    // A digit does not start a new word under this rule: Days3 travels as days3, with no
    // underscore before the number.
    expect_enumeration<st::RecordingRetentionPeriod>("RecordingRetentionPeriod",
                                                     &S::recording_retention_period,
                                                     "recording_retention_period", "snake_case",
                                                     {{"Never", "never"},
                                                      {"PreserveLimit", "preserve_limit"},
                                                      {"Days3", "days3"},
                                                      {"Weeks2", "weeks2"},
                                                      {"Months3", "months3"}});
    expect_enumeration<st::ClipboardHandling>(
        "ClipboardHandling", &S::clipboard_handling, "clipboard_handling", "snake_case",
        {{"DontModify", "dont_modify"}, {"CopyToClipboard", "copy_to_clipboard"}});
    expect_enumeration<st::AutoSubmitKey>(
        "AutoSubmitKey", &S::auto_submit_key, "auto_submit_key", "snake_case",
        {{"Enter", "enter"}, {"CtrlEnter", "ctrl_enter"}, {"CmdEnter", "cmd_enter"}});
    expect_enumeration<st::ContextCaptureMode>("ContextCaptureMode", &S::context_capture_mode,
                                               "context_capture_mode", "snake_case",
                                               {{"AlwaysFrequent", "always_frequent"},
                                                {"AdaptiveCache", "adaptive_cache"},
                                                {"MostlyOnDemand", "mostly_on_demand"}});
    // The type's name and the field's key are unrelated here, OcrQualityMode against
    // screen_context_ocr_quality, so the helper takes both and derives neither from the other.
    expect_enumeration<st::OcrQualityMode>(
        "OcrQualityMode", &S::screen_context_ocr_quality, "screen_context_ocr_quality",
        "snake_case", {{"Fast", "fast"}, {"Balanced", "balanced"}, {"Accurate", "accurate"}});
    expect_enumeration<st::ScreenContextOcrEngine>("ScreenContextOcrEngine",
                                                   &S::screen_context_ocr_engine,
                                                   "screen_context_ocr_engine", "snake_case",
                                                   {{"Auto", "auto"},
                                                    {"NativeOnly", "native_only"},
                                                    {"BackupOnly", "backup_only"},
                                                    {"NativeThenBackup", "native_then_backup"}});
    expect_enumeration<st::KeyboardImplementation>(
        "KeyboardImplementation", &S::keyboard_implementation, "keyboard_implementation",
        "snake_case", {{"Shell", "shell"}, {"TolvaKeys", "tolva_keys"}});
    expect_enumeration<st::TypingTool>("TypingTool", &S::typing_tool, "typing_tool", "snake_case",
                                       {{"Auto", "auto"},
                                        {"Wtype", "wtype"},
                                        {"Kwtype", "kwtype"},
                                        {"Dotool", "dotool"},
                                        {"Ydotool", "ydotool"},
                                        {"Xdotool", "xdotool"}});
    expect_enumeration<st::MarkdownExportContentSource>(
        "MarkdownExportContentSource", &S::markdown_export_content_source,
        "markdown_export_content_source", "snake_case", {{"Final", "final"}, {"Raw", "raw"}});
}

TEST_F(SettingsTypes, TheDocumentedTypesCarryTheirTextsByteForByte) {
    // The leading space of each text line belongs to the documentation and is compared too; the
    // blank separator line has none. Reflowing the sentences or trimming the lines would break the
    // match even with the wording unchanged.
    EXPECT_EQ(registry_.find("wim_dax::settings::ScreenContextOcrEngine")->docs,
              " Selects which OCR engine the screen-context worker should use.\n"
              "\n"
              " `NativeThenBackup` is the default: try the platform's built-in OCR first\n"
              " (macOS Vision, Windows.Media.Ocr) and fall back to the bundled cross-platform\n"
              " backup (Tesseract) on failure, timeout, or empty result. Linux always falls\n"
              " straight through to the backup engine since there is no first-party native\n"
              " OCR. `BackupOnly` forces the cross-platform engine everywhere — useful for\n"
              " QA parity, Intel Mac experiments, or comparing engines.");
    const auto* style = described("RecordingOverlayStyle");
    ASSERT_NE(style, nullptr);
    // One text per variant, in described order: Compact, Detailed, Minimal, Notch. Line breaks
    // inside a text are part of it.
    const std::vector<std::string> docs{
        " Pill-shaped overlay with a small waveform — the historical\n"
        " default. Sits at the chosen `OverlayPosition`.",
        " Wider overlay with a full waveform, partial-text strip, and a\n cancel button.",
        " Tiny dot in the corner — the smallest possible \"I'm recording\"\n"
        " indicator. Useful when you want zero distraction.",
        " macOS-only: hugs the camera notch area at the top of the\n"
        " screen. Outside macOS this falls back to `Compact` at the top."};
    // The loop below indexes the variants by the length of this list, so the sizes must agree
    // first. A new variant fails here until its text is added.
    ASSERT_EQ(style->variants.size(), docs.size());
    for (std::size_t i = 0; i < docs.size(); ++i) {
        EXPECT_EQ(style->variants[i].docs, docs[i]) << style->variants[i].name;
    }
    // A type without documentation carries an empty string, so nothing is made up for it from its
    // name or its variants.
    for (const char* plain : {"SoundTheme", "OverlayPosition", "TypingTool"}) {
        EXPECT_EQ(registry_.find(std::string("wim_dax::settings::") + plain)->docs, "") << plain;
    }
}

TEST_F(SettingsTypes, ProvidersReadTheirDefaultsAndOneShortcutBindingIsDescribed) {
    // The smallest provider the reader takes: the three keys without a default and nothing else.
    json::JsonTextSource minimal(R"({"id":"a","label":"A","base_url":"http://127.0.0.1:1/v1"})");
    const auto provider = read_json<settings::PostProcessProvider>(minimal);
    ASSERT_TRUE(provider) << provider.error();
    EXPECT_FALSE(provider->allow_base_url_edit);
    EXPECT_EQ(provider->models_endpoint, std::nullopt);
    EXPECT_FALSE(provider->supports_structured_output);
    // Each text leaves out exactly one of the three required keys, first id, then label, then
    // base_url, so a refusal points at that key being required.
    for (const char* missing : {R"({"label":"A","base_url":"u"})", R"({"id":"a","base_url":"u"})",
                                R"({"id":"a","label":"A"})"}) {
        json::JsonTextSource source(missing);
        EXPECT_FALSE(read_json<settings::PostProcessProvider>(source)) << missing;
    }
    const auto* fields = test::record_body(registry_, "wim_dax::settings::PostProcessProvider");
    ASSERT_NE(fields, nullptr);
    // Gathers the described side of the same rule: the fields marked as defaulted must be the
    // three that the minimal text above left out. The list is compared in table order, so moving a
    // field in the table changes the expectation as well.
    std::vector<std::string> defaulted;
    for (const auto& field : fields->fields) {
        if (field.attributes.contains(AttributeKind::FieldDefault)) {
            defaulted.push_back(field.wire_name);
        }
    }
    EXPECT_EQ(defaulted, (std::vector<std::string>{"allow_base_url_edit", "models_endpoint",
                                                   "supports_structured_output"}));

    // Adds to the registry that SetUp already filled with the settings types. The count at the end
    // of the test depends on both being in one registry.
    ASSERT_TRUE(app::ui_catalogue::type_index().reference("BindingResponse", registry_));
    const auto* response = test::record_body(registry_, "wim_dax::shortcut::BindingResponse");
    ASSERT_NE(response, nullptr);
    std::vector<std::string> shapes;
    for (const auto& field : response->fields) {
        // The type is tested for presence before it is dereferenced twice, and a field without one
        // reads "none". An optional record such as binding comes out as "binding:
        // ShortcutBinding?". A " default" suffix would appear on a field marked as defaulted; none
        // is expected, so being optional does not by itself add that mark.
        shapes.push_back(
            field.wire_name + ": " + (field.ty ? test::shape_text(**field.ty) : "none") +
            (field.attributes.contains(AttributeKind::FieldDefault) ? " default" : ""));
    }
    EXPECT_EQ(shapes, (std::vector<std::string>{"success: bool", "binding: ShortcutBinding?",
                                                "error: string?"}));
    const auto entries = registry_.entries();
    // Counts by short name and not by key, so a second ShortcutBinding registered under another
    // module would be counted as well and fail the test.
    EXPECT_EQ(
        std::ranges::count_if(
            entries, [](const NamedTypeEntry& entry) { return entry.name == "ShortcutBinding"; }),
        1)
        << "the bindings map and the response share one description";
}

}  // namespace
}  // namespace wim_dax::bindings
