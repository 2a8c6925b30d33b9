#include "commands/refinement_settings/refinement_settings.h"

#include <set>

#include "commands/setting_commands_fixture.h"
#include "platform/keyboard/headless_shortcut_service.h"
#include "platform/keyboard/synthetic_key_backend.h"
#include "settings/field/bindings.h"
#include "settings/field/keyboard_implementation.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "settings/settings_normalization.h"

namespace wim_dax::commands::refinement_settings {
namespace {

using nlohmann::json;
using settings::AppSettings;

class NoWindows final : public shortcut::WindowEventSink {
public:
    std::expected<void, std::string> emit_to(std::string_view, std::string_view,
                                             const nlohmann::ordered_json&) override {
        return {};
    }
};

class RefinementSettings : public test::SettingCommandsTest {
protected:
    RefinementSettings() {
        change([](AppSettings& s) {
            settings::field::keyboard_implementation(s) = settings::KeyboardImplementation::Shell;
        });
        EXPECT_TRUE(register_refinement_settings_commands(dispatcher_, services_));
    }

    // The binding ids whose combinations the shell holds.
    std::set<std::string> shell_bindings() {
        std::set<std::string> ids;
        for (const auto& [id, binding] : settings::field::bindings(settings_)) {
            const auto combination = shell_.parse(binding.current_binding);
            if (combination && shell_.is_registered(*combination)) {
                ids.insert(id);
            }
        }
        return ids;
    }

    // Providers of every kind the privacy rule tells apart, with `custom` at `url`.
    void custom_at(const std::string& url, bool privacy) {
        change([&](AppSettings& s) {
            for (auto& provider : settings::field::post_process_providers(s)) {
                if (provider.id == "custom") {
                    provider.base_url = url;
                }
            }
            settings::field::local_privacy_mode(s) = privacy;
        });
    }

    NoWindows windows_;
    platform::keyboard::HeadlessShortcutService shell_;
    std::shared_ptr<platform::keyboard::SyntheticKeyBackend> keys_ =
        std::make_shared<platform::keyboard::SyntheticKeyBackend>();
    shortcut::AppHandle app_{{settings_, events_, windows_, shell_, keys_}};
    RefinementServices services_{app_};
};

TEST_F(RefinementSettings, PrivacyModeAcceptsOnlyLocalProviders) {
    const struct {
        std::string url;
        bool local;
    } urls[] = {
        {"http://127.0.0.1:9000/v1", true},
        {"http://localhost/v1/chat", true},
        {"https://LOCALHOST:8443", true},
        {"http://[::1]:8080/api/v1", true},
        {"http://127.8.9.10/", true},
        {"https://api.example.com/v1", false},
        {"http://0.0.0.0:8080/v1", false},
        {"http://user@127.0.0.1:8080/v1", false},
        {"http://user:pass@localhost/v1", false},
        {"http://127.example.com/v1", false},
        {"ftp://127.0.0.1/", false},
    };
    for (const auto& c : urls) {
        custom_at(c.url, true);
        if (c.local) {
            EXPECT_EQ(ok("set_post_process_provider", {{"providerId", "custom"}}), nullptr)
                << c.url;
            EXPECT_EQ(stored()["post_process_provider_id"], "custom");
        } else {
            refused("set_post_process_provider", {{"providerId", "custom"}},
                    "Local privacy mode is enabled. Select a local post-processing provider.");
        }
        custom_at("http://localhost:1/v1", true);
        if (c.local) {
            ok("change_post_process_base_url_setting",
               {{"providerId", "custom"}, {"baseUrl", c.url}});
        } else {
            refused("change_post_process_base_url_setting",
                    {{"providerId", "custom"}, {"baseUrl", c.url}},
                    "Local privacy mode is enabled. Custom provider URL must point to localhost or "
                    "loopback.");
        }
    }
    for (const char* built_in : {"apple_intelligence", "wim_dax_local"}) {
        ok("set_post_process_provider", {{"providerId", built_in}});
        EXPECT_EQ(stored()["selected_llm_provider_id"], built_in);
    }
    refused("set_post_process_provider", {{"providerId", "openai"}},
            "Local privacy mode is enabled. Select a local post-processing provider.");
    refused("set_translation_provider", {{"providerId", "openai"}},
            "Local privacy mode is enabled. Select a local translation provider.");
    refused("set_post_process_provider", {{"providerId", "nobody"}}, "Provider 'nobody' not found");
    ok("set_translation_provider", {{"providerId", "ollama"}});
    EXPECT_EQ(stored()["translation_provider_id"], "ollama");
    refused("set_translation_provider", {{"providerId", "nobody"}}, "Provider 'nobody' not found");
}

TEST_F(RefinementSettings, ProviderModelAndBaseUrl) {
    change([](AppSettings& s) {
        settings::field::post_process_models(s).erase("groq");
        settings::field::post_process_models(s)["openai"] = "gpt-x";
    });
    ok("set_post_process_provider", {{"providerId", "groq"}});
    EXPECT_EQ(stored()["selected_llm_model_id"], "") << "no model stored for it";
    ok("set_post_process_provider", {{"providerId", "openai"}});
    EXPECT_EQ(stored()["selected_llm_model_id"], "gpt-x");

    ok("change_post_process_model_setting", {{"providerId", "groq"}, {"model", " m "}});
    EXPECT_EQ(stored()["post_process_models"]["groq"], " m ");
    EXPECT_EQ(stored()["selected_llm_provider_id"], "openai");
    EXPECT_EQ(stored()["selected_llm_model_id"], "gpt-x");
    ok("change_post_process_model_setting", {{"providerId", "openai"}, {"model", ""}});
    EXPECT_EQ(stored()["selected_llm_model_id"], "");
    refused("change_post_process_model_setting", {{"providerId", "x"}, {"model", "m"}},
            "Provider 'x' not found");

    change([](AppSettings& s) {
        for (auto& provider : settings::field::post_process_providers(s)) {
            provider.allow_base_url_edit = true;
        }
    });
    refused("change_post_process_base_url_setting",
            {{"providerId", "openai"}, {"baseUrl", "http://x"}},
            "Provider 'OpenAI' does not allow editing the base URL");
    ok("change_post_process_base_url_setting", {{"providerId", "custom"}, {"baseUrl", ""}});
    const auto providers = stored()["post_process_providers"];
    const auto custom =
        std::ranges::find_if(providers, [](const json& p) { return p["id"] == "custom"; });
    EXPECT_EQ((*custom)["base_url"], "");
    argument_error("change_post_process_base_url_setting", {{"providerId", "custom"}});
}

TEST_F(RefinementSettings, CleanupLevelsAndStrength) {
    const struct {
        const char* level;
        const char* mode;
        int strength;
    } levels[] = {{"raw", "literal", 0},
                  {"light", "literal", 0},
                  {"medium", "intent", 1},
                  {"high", "intent", 2}};
    for (const auto& c : levels) {
        ok("change_post_process_cleanup_level_setting", {{"level", c.level}});
        EXPECT_EQ(stored()["post_process_cleanup_level"], c.level);
        EXPECT_EQ(stored()["post_process_mode"], c.mode);
        EXPECT_EQ(stored()["max_rewrite_strength"], c.strength);
    }
    refused("change_post_process_cleanup_level_setting", {{"level", "Medium"}},
            "Invalid cleanup level 'Medium'");
    for (const auto& [given, kept] : {std::pair{0, 0}, {2, 2}, {3, 2}, {7, 2}, {255, 2}}) {
        ok("change_max_rewrite_strength_setting", {{"strength", given}});
        EXPECT_EQ(stored()["max_rewrite_strength"], kept) << given;
    }
    for (const json& bad : {json(256), json(-1), json(1.5), json("1")}) {
        argument_error("change_max_rewrite_strength_setting", {{"strength", bad}});
    }
}

TEST_F(RefinementSettings, StrictTextsAndTranslation) {
    const struct {
        const char* command;
        const char* key;
        const char* text;
        const char* field;
        const char* error;
    } cases[] = {
        {"change_translation_route_preference_setting", "route", "local_ai",
         "translation_route_preference", ""},
        {"change_translation_route_preference_setting", "route", "Local_ai",
         "translation_route_preference", "Invalid translation route 'Local_ai'"},
        {"change_translation_bilingual_layout_setting", "layout", "source_then_translation",
         "translation_bilingual_layout", ""},
        {"change_translation_bilingual_layout_setting", "layout", "side_by_side",
         "translation_bilingual_layout", "Invalid bilingual layout 'side_by_side'"},
        {"change_translation_destination_mode_setting", "mode", "preview_then_paste",
         "translation_destination_mode", ""},
        {"change_translation_destination_mode_setting", "mode", " paste_in_place",
         "translation_destination_mode", "Invalid translation destination ' paste_in_place'"},
        {"change_post_process_mode_setting", "mode", "intent", "post_process_mode", ""},
        {"change_post_process_mode_setting", "mode", "INTENT", "post_process_mode",
         "Invalid post-process mode 'INTENT'"},
    };
    for (const auto& c : cases) {
        if (*c.error) {
            refused(c.command, {{c.key, c.text}}, c.error);
        } else {
            ok(c.command, {{c.key, c.text}});
            EXPECT_EQ(stored()[c.field], c.text);
        }
    }
    for (bool enabled : {true, false}) {
        ok("change_translate_to_english_setting", {{"enabled", enabled}});
        const auto s = stored();
        EXPECT_EQ(s["translate_to_english"], enabled);
        EXPECT_EQ(s["translation_output_mode"], enabled ? "translated" : "source");
        EXPECT_EQ(s["translation_route_preference"], enabled ? "whisper_english" : "auto");
        EXPECT_EQ(s["translation_target_language"], "en");
    }
    ok("change_translation_model_setting", {{"providerId", "openai"}, {"model", "gpt-t"}});
    EXPECT_EQ(stored()["translation_model_ids"]["openai"], "gpt-t");
    refused("change_translation_model_ids_setting", {{"modelIds", {{"openai", "a"}, {"zz", "b"}}}},
            "Provider 'zz' not found");
    ok("change_translation_model_ids_setting", {{"modelIds", {{"groq", "g"}}}});
    EXPECT_EQ(stored()["translation_model_ids"], (json{{"groq", "g"}}));
    ok("change_translation_model_ids_setting", {{"modelIds", json::object()}});
    EXPECT_EQ(stored()["translation_model_ids"], json::object());
    argument_error("change_translation_model_ids_setting", {{"modelIds", {{"groq", 1}}}});
}

// The refine binding stays either way, so that its press can say that refinement is off.
TEST_F(RefinementSettings, PostProcessingSwitchMovesExactlyTheSelectionEditBinding) {
    const std::set<std::string> refinement = {"rewrite_selection"};
    ok("change_post_process_enabled_setting", {{"enabled", true}});
    EXPECT_EQ(shell_bindings(), refinement);
    ok("change_post_process_enabled_setting", {{"enabled", false}});
    EXPECT_EQ(stored()["post_process_enabled"], false);
    EXPECT_TRUE(shell_bindings().empty());

    // Under privacy mode with no local provider the switch stays off, yet the bindings come.
    change([](AppSettings& s) {
        settings::field::local_privacy_mode(s) = true;
        std::erase_if(
            settings::field::post_process_providers(s),
            [](const settings::PostProcessProvider& p) { return settings::is_local_provider(p); });
        settings::field::post_process_provider_id(s) = "openai";
    });
    events_.clear();
    EXPECT_EQ(ok("change_post_process_enabled_setting", {{"enabled", true}}), nullptr);
    EXPECT_EQ(stored()["post_process_enabled"], false);
    EXPECT_EQ(shell_bindings(), refinement);
    EXPECT_EQ(setting_events(), std::vector<json>{nullptr});

    change([](AppSettings& s) {
        settings::field::keyboard_implementation(s) = settings::KeyboardImplementation::TolvaKeys;
    });
    ok("change_post_process_enabled_setting", {{"enabled", false}});
    EXPECT_EQ(shell_bindings(), refinement) << "the in-app back end is the active one now";
}

TEST_F(RefinementSettings, FlagsAndTheWriteRulesOverride) {
    const struct {
        const char* command;
        const char* key;
        const char* field;
    } flags[] = {
        {"change_adaptive_selection_rewrite_enabled_setting", "enabled",
         "adaptive_selection_rewrite_enabled"},
        {"change_cloud_selection_rewrite_allowed_setting", "allowed",
         "cloud_selection_rewrite_allowed"},
        {"change_experimental_enabled_setting", "enabled", "experimental_enabled"},
        {"change_show_preview_before_paste_setting", "enabled", "show_preview_before_paste"},
        {"change_fallback_to_raw_on_failure_setting", "enabled", "fallback_to_raw_on_failure"},
        {"change_local_privacy_mode_setting", "enabled", "local_privacy_mode"},
    };
    for (const auto& c : flags) {
        for (bool value : {true, false}) {
            ok(c.command, {{c.key, value}});
            EXPECT_EQ(stored()[c.field], value) << c.command;
        }
        argument_error(c.command, json::object());
    }
    for (const json& arguments : {json{{"enabled", true}}, json{{"enabled", nullptr}},
                                  json{{"enabled", false}}, json::object()}) {
        ok("change_write_rules_enabled_setting", arguments);
        EXPECT_EQ(stored()["write_rules_enabled_override"],
                  arguments.contains("enabled") ? arguments["enabled"] : json())
            << arguments;
    }
}

}  // namespace
}  // namespace wim_dax::commands::refinement_settings
