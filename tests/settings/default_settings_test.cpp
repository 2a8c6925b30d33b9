/*
 * Pins down the record that default_settings() builds and the two forms it is stored in: the JSON
 * value from settings_to_json_value() and the text from serialize(). The field table,
 * field_infos<AppSettings>(), is the reference for both, as it gives the keys, their order and
 * whether a key is written. The two forms differ in key order and in how floats are printed, so
 * they are checked apart. The tests pass no state to one another; the locale test sets its
 * environment through a TempHome of its own.
 */
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/field/app_language.h"
#include "settings/field/bindings.h"
#include "settings/field/post_process_enabled.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "settings/field/selected_llm_model_id.h"
#include "settings/field/selected_llm_provider_id.h"
#include "settings/field/translation_model_ids.h"
#include "settings/field/translation_provider_id.h"
#include "settings/record_fields.h"
#include "settings/settings_normalization.h"
#include "settings/settings_reader.h"
#include "settings/settings_writer.h"
#include "support/temp_home.h"

namespace wim_dax::settings {
namespace {

TEST(DefaultSettings, HasTheNineBindingsWithTheirTexts) {
    const AppSettings settings = default_settings();
    const struct {
        const char* id;
        const char* name;
        const char* binding;
    } expected[] = {
        {"transcribe", "Transcribe", "ctrl+alt+space"},
        {"transcribe_with_post_process", "Transcribe with Post-Processing", "ctrl+alt+shift+space"},
        {"rewrite_selection", "Rewrite Selection", "ctrl+alt+shift+w"},
        {"translate_selection", "Translate Selection", "ctrl+alt+shift+t"},
        {"speak_selection", "Speak Selection", "ctrl+alt+shift+s"},
        {"speak_last_output", "Speak Last Output", "ctrl+alt+shift+l"},
        {"stop_speaking", "Stop Speaking", "ctrl+alt+shift+x"},
        {"toggle_command_menu", "Command Menu", "ctrl+alt+shift+k"},
        {"cancel", "Cancel", "escape"},
    };
    // With the count fixed at nine, finding the nine distinct ids below also proves that there is
    // no extra binding.
    ASSERT_EQ(settings::field::bindings(settings).size(), 9u);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        // The iterator is compared with the end() of a separate call, which works only while the
        // accessor returns a reference to one map. With a copy per call the two would belong to
        // different containers.
        const auto found = settings::field::bindings(settings).find(e.id);
        ASSERT_NE(found, settings::field::bindings(settings).end());
        EXPECT_EQ(found->second.id, e.id);
        EXPECT_EQ(found->second.name, e.name);
        EXPECT_EQ(found->second.default_binding, e.binding);
        EXPECT_EQ(found->second.current_binding, e.binding);
        EXPECT_FALSE(found->second.description.empty());
    }
    EXPECT_EQ(settings::field::bindings(settings).at("transcribe").description,
              "Converts your speech into text.");
}

// The keys of the field table that the settings file holds, in table order.
std::vector<std::string> written_keys() {
    std::vector<std::string> keys;
    for (const auto& info : field_infos<AppSettings>()) {
        // A field with `written` unset has a place in the table but no key here, so an index into
        // this list can be lower than the field's index in the table.
        if (info.written) {
            keys.emplace_back(info.key);
        }
    }
    return keys;
}

TEST(DefaultSettings, StoredValueHoldsEveryWrittenFieldSortedWithExactValues) {
    const auto value = settings_to_json_value(default_settings());
    ASSERT_TRUE(value) << value.error();
    // nlohmann::json keeps object keys sorted, so the table order is lost in this form and the
    // expected keys must be sorted too.
    auto sorted = written_keys();
    std::ranges::sort(sorted);
    std::vector<std::string> keys;
    for (const auto& [key, member] : value->items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, sorted);
    EXPECT_FALSE(value->contains("post_process_api_keys"));

    // The dump shows the number type behind a field. 0.85 held as a float and widened to double
    // prints as 0.8500000238418579, while 0.22 keeps its short form, which a widened float would
    // not (0.2199999988079071).
    const std::string text = value->dump();
    EXPECT_NE(text.find("\"tts_volume\":0.8500000238418579"), std::string::npos);
    EXPECT_NE(text.find("\"audio_feedback_volume\":1.0"), std::string::npos);
    EXPECT_NE(text.find("\"tts_rate\":1.0"), std::string::npos);
    EXPECT_NE(text.find("\"app_font_scale\":1.0"), std::string::npos);
    EXPECT_NE(text.find("\"word_correction_threshold\":0.22"), std::string::npos);

    // The null rows are settings without a value: they are stored as null and their key stays in
    // the record.
    const struct {
        const char* key;
        nlohmann::json expected;
    } members[] = {
        {"http_api_token", ""},
        {"http_api_port", 8978},
        {"write_rules_enabled_override", nullptr},
        {"selected_microphone", nullptr},
        {"markdown_export_dir", nullptr},
        {"post_process_selected_prompt_id", "default_improve_transcriptions_v2"},
        {"keyboard_implementation", "tolva_keys"},
        {"overlay_position", "bottom"},
        {"log_level", "debug"},
        {"history_limit", 5},
        {"custom_filler_words", nullptr},
        {"max_rewrite_strength", 1},
        {"push_to_talk", true},
        {"audio_feedback", false},
    };
    // The value is const, so operator[] cannot insert a missing key: a key listed above must be
    // one that the record holds.
    for (const auto& m : members) {
        EXPECT_EQ((*value)[m.key], m.expected) << m.key;
    }
    // The size check is needed because the loop below would also pass on an empty map.
    const auto& status = (*value)["post_process_api_key_status"];
    EXPECT_EQ(status.size(), default_post_process_providers().size()) << "one per provider";
    for (const auto& [provider, has_key] : status.items()) {
        EXPECT_EQ(has_key, false) << provider;
    }
}

TEST(DefaultSettings, ProviderModelMapsHoldTheDefaultModels) {
    const AppSettings settings = default_settings();
    // Taking addresses relies on the accessors returning references into `settings`, which
    // outlives the loop.
    for (const auto* map : {&settings::field::translation_model_ids(settings),
                            &settings::field::post_process_models(settings)}) {
        ASSERT_EQ(map->size(), default_post_process_providers().size()) << "one per provider";
        for (const auto& [provider, model] : *map) {
            SCOPED_TRACE(provider);
            EXPECT_EQ(model, default_model_for_provider(provider));
        }
        // Literal names back up the comparison above, which would still pass if the map and
        // default_model_for_provider() changed together. An empty text, as for openai, means the
        // provider has no default model.
        EXPECT_EQ(map->at("groq"), "llama-3.1-8b-instant");
        EXPECT_EQ(map->at("cerebras"), "llama-3.3-70b");
        EXPECT_EQ(map->at("apple_intelligence"), "Apple Intelligence");
        EXPECT_EQ(map->at("openai"), "");
    }
    // Ids are matched by exact case, and an unknown or empty id gives an empty text rather than an
    // error.
    EXPECT_EQ(default_model_for_provider("Groq"), "");
    EXPECT_EQ(default_model_for_provider(""), "");
}

TEST(DefaultSettings, RefinementStartsOffOnTheLocalOllamaServer) {
    const AppSettings settings = default_settings();
    EXPECT_FALSE(settings::field::post_process_enabled(settings));
    for (const auto* id : {&settings::field::post_process_provider_id(settings),
                           &settings::field::translation_provider_id(settings),
                           &settings::field::selected_llm_provider_id(settings)}) {
        EXPECT_EQ(*id, "ollama");
    }
    EXPECT_EQ(settings::field::selected_llm_model_id(settings), "")
        << "Ollama has no model until one is pulled";
    const auto ollama = std::ranges::find(settings::field::post_process_providers(settings),
                                          std::string("ollama"), &PostProcessProvider::id);
    ASSERT_NE(ollama, settings::field::post_process_providers(settings).end());
    EXPECT_TRUE(is_loopback_base_url(ollama->base_url)) << ollama->base_url;

    // A record that leaves the keys out reads them the same way.
    const auto read = deserialize_app_settings(nlohmann::json{
        {"bindings", nlohmann::json::object()}, {"push_to_talk", true}, {"audio_feedback", false}});
    // The record holds just the three required keys, so the values checked here come from the
    // defaults that the reader fills in.
    ASSERT_TRUE(read) << read.error();
    EXPECT_FALSE(settings::field::post_process_enabled(*read));
    EXPECT_EQ(settings::field::post_process_provider_id(*read), "ollama");
}

TEST(DefaultSettings, BuiltInListsMatchTheirExactTexts) {
    const auto providers = default_post_process_providers();
    // Joining the ids checks the members and their order in one comparison, and a failure prints
    // the whole list. The loop leaves a space after the last id, so the expected text ends with
    // one.
    std::string ids;
    for (const auto& provider : providers) {
        ids += provider.id + " ";
        EXPECT_EQ(provider.allow_base_url_edit, provider.id == "custom") << provider.id;
        // Two providers have no models endpoint at all; for the others the optional must hold a
        // value, whatever its text.
        EXPECT_EQ(provider.models_endpoint.has_value(),
                  provider.id != "apple_intelligence" && provider.id != "wim_dax_local")
            << provider.id;
    }
    EXPECT_EQ(ids,
              "openai zai openrouter anthropic groq cerebras modelscope lmstudio "
              "apple_intelligence ollama wim_dax_local custom ");
    const auto ollama =
        std::ranges::find(providers, std::string("ollama"), &PostProcessProvider::id);
    ASSERT_NE(ollama, providers.end());
    EXPECT_EQ(ollama->base_url, "http://127.0.0.1:11434/v1");

    const auto prompts = default_post_process_prompts();
    ASSERT_EQ(prompts.size(), 1u);
    // The size is in bytes, so any edit that makes the prompt longer or shorter must update this
    // number. The ending is checked as well because it carries the `${output}` placeholder.
    EXPECT_EQ(prompts[0].prompt.size(), 139u);
    EXPECT_TRUE(prompts[0].prompt.ends_with("Transcript:\n${output}"));

    const auto tones = default_tone_definitions();
    ASSERT_EQ(tones.size(), 5u);
    // Byte counts in list order, so reordering the tones fails here as well as editing them. The
    // arrow in the last tone takes three bytes in UTF-8 and counts as three of its 433.
    const std::size_t lengths[] = {66, 92, 91, 137, 433};
    for (std::size_t i = 0; i < tones.size(); ++i) {
        EXPECT_EQ(tones[i].instruction.size(), lengths[i]) << tones[i].id;
    }
    // The arrow is spelled as its UTF-8 bytes. The space after \x92 ends that escape; a hex digit
    // in its place would be read as part of it.
    EXPECT_NE(tones[4].instruction.find("\" \xE2\x86\x92 \"fn foo(s: &str)\""), std::string::npos);
}

TEST(DefaultSettings, AppLanguageComesFromTheUserLocale) {
    const struct {
        const char* lang;
        const char* expected;
    } cases[] = {
        {"pt_BR.UTF-8", "pt-BR"}, {"en_US", "en-US"}, {"de", "de"}, {"C", "en"},
        {"POSIX", "en"},          {"", "en"},
    };
    // The encoding suffix is dropped and the underscore becomes a hyphen, so "pt_BR.UTF-8" gives
    // "pt-BR". "C", "POSIX" and an empty LANG name no language and fall back to "en".
    for (const auto& c : cases) {
        test::TempHome home;
        // By locale convention these variables take precedence over LANG, so a value inherited
        // from the machine running the test could hide the one under test.
        for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) {
            home.unset_env(variable);
        }
        home.set_env("LANG", c.lang);
        EXPECT_EQ(default_app_language(), c.expected) << c.lang;
        // default_settings() has to look at the environment on each call: a result kept from the
        // first case would still say "pt-BR" in the second.
        EXPECT_EQ(settings::field::app_language(default_settings()), c.expected) << c.lang;
    }
}

TEST(DefaultSettings, TextFormHoldsTheWrittenFieldsInTableOrderBindingsFirst) {
    const auto text = default_settings().serialize();
    ASSERT_TRUE(text) << text.error();
    EXPECT_TRUE(text->starts_with("{\"bindings\":{")) << text->substr(0, 40);

    // ordered_json keeps the keys as they stand in the text; the plain json type would sort them
    // and hide a wrong order.
    const auto ordered = nlohmann::ordered_json::parse(*text);
    std::vector<std::string> order;
    for (const auto& [key, value] : ordered.items()) {
        order.push_back(key);
    }
    EXPECT_EQ(order, written_keys());
    // This form prints the float in its short form, unlike the JSON value above. The comma is part
    // of the search so that 0.8500000238418579 cannot match.
    EXPECT_NE(text->find("\"tts_volume\":0.85,"), std::string::npos);
    EXPECT_NE(text->find("\"audio_feedback_volume\":1.0,"), std::string::npos);
}

// A record is also read as an array in table order, so a field keeps its position once stored:
// new fields go at the end.
TEST(DefaultSettings, FieldTableKeepsItsStoredPositionsAndThreeRequired) {
    const auto& infos = field_infos<AppSettings>();
    // The table may grow past this size, but index 106 must exist before it is read below. A field
    // inserted or removed earlier in the table would shift external_script_path away from that
    // index.
    ASSERT_GT(infos.size(), 106u);
    EXPECT_EQ(infos.front().key, "bindings");
    EXPECT_EQ(infos[106].key, "external_script_path");
    std::vector<std::string_view> required;
    for (const auto& info : infos) {
        if (info.presence == Presence::Required) {
            required.push_back(info.key);
        }
    }
    // Making another field required would turn away stored records that lack its key, so this list
    // is fixed along with its order.
    EXPECT_EQ(required,
              (std::vector<std::string_view>{"bindings", "push_to_talk", "audio_feedback"}));
}

}  // namespace
}  // namespace wim_dax::settings
