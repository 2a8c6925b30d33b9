/*
 * Builds the starting lists and maps, each call returning a fresh copy that the caller may change.
 * The provider ids tie them together: the model and key maps are made by walking the provider
 * list, so they cover exactly its ids. The normalisation code compares stored records with the
 * same lists by id and adds what is missing. The interface language is the exception, being read
 * from the environment on each call.
 */
#include "settings/settings_defaults.h"

#include <cstdlib>

#include "platform/text/utf8.h"

namespace wim_dax::settings {

// Stored records are matched to these entries by id, and a built-in id that a record lacks is
// appended to it. Renaming an id here would therefore leave the stored entry in place and add a
// second one beside it.
std::vector<PostProcessProvider> default_post_process_providers() {
    return {
        {"openai", "OpenAI", "https://api.openai.com/v1", false, "/models", true},
        {"zai", "Z.AI", "https://api.z.ai/api/paas/v4", false, "/models", true},
        {"openrouter", "OpenRouter", "https://openrouter.ai/api/v1", false, "/models", true},
        {"anthropic", "Anthropic", "https://api.anthropic.com/v1", false, "/models", false},
        {"groq", "Groq", "https://api.groq.com/openai/v1", false, "/models", false},
        {"cerebras", "Cerebras", "https://api.cerebras.ai/v1", false, "/models", true},
        {"modelscope", "ModelScope", "https://api-inference.modelscope.cn/v1", false, "/models",
         false},
        {"lmstudio", "LM Studio", "http://localhost:1234/v1", false, "/models", false},
        {"apple_intelligence", "Apple Intelligence", "apple-intelligence://local", false,
         std::nullopt, true},
        {"ollama", "Ollama", "http://127.0.0.1:11434/v1", false, "/models", false},
        {"wim_dax_local", "Wim Dax Local", "wim-dax-local://llama.cpp", false, std::nullopt, false},
        {"custom", "Custom", "http://localhost:11434/v1", true, "/models", false},
    };
}

std::map<std::string, std::string> default_post_process_models() {
    std::map<std::string, std::string> models;
    for (const auto& provider : default_post_process_providers()) {
        // A provider without a default model still gets an entry: "groq" maps to
        // "llama-3.1-8b-instant", "ollama" to an empty string.
        models[provider.id] = default_model_for_provider(provider.id);
    }
    return models;
}

std::map<std::string, std::string> default_post_process_api_keys() {
    std::map<std::string, std::string> keys;
    for (const auto& provider : default_post_process_providers()) {
        keys[provider.id] = "";
    }
    return keys;
}

// This list must hold at least one prompt, because the migration takes front() of it to select a
// prompt.
std::vector<LLMPrompt> default_post_process_prompts() {
    return {{"default_improve_transcriptions_v2", "Improve Transcriptions",
             "Optional extra instructions for Wim Dax's built-in dictation post-processor.\n"
             "Keep additions brief and task-specific.\n\nTranscript:\n${output}"}};
}

// A starter tone is recognised by its id alone, so an edited description under the same id is
// kept, while a starter tone missing from a record is added again.
std::vector<ToneDefinition> default_tone_definitions() {
    return {
        {"neutral", "Neutral",
         "Keep the tone neutral and close to the speaker's original wording."},
        {"casual", "Casual",
         "Use a casual, conversational tone suitable for quick chat messages while preserving "
         "meaning."},
        {"professional", "Professional",
         "Use a polished, professional tone suitable for email or documents while preserving "
         "meaning."},
        {"concise", "Concise",
         "Make the text shorter and clearer while preserving the speaker's meaning, important "
         "details, names, code terms, and requested formatting."},
        {"coding", "Coding",
         "Format the text as precise technical writing suited for code editors and terminals. "
         "Use exact technical terms, preserve variable and function names verbatim, format code "
         "snippets with proper syntax, and keep comments concise. Convert spoken code "
         "descriptions into valid code when the intent is clear (e.g., \"define a function "
         "called foo that takes a string\" \u2192 \"fn foo(s: &str)\"). Prefer lowercase and "
         "avoid unnecessary punctuation."},
    };
}

std::map<std::string, ShortcutBinding> default_shortcut_bindings() {
    // Alt+Space opens the window menu of GNOME, KDE Plasma, Xfce, Cinnamon, MATE and openbox;
    // Super+Space and Ctrl+Space switch input methods (IBus, fcitx), Shift+Space is fcitx's
    // full-width toggle. None of them, nor openbox's default rc.xml, binds Ctrl+Alt+Space. The
    // desktops keep Ctrl+Alt with letters for themselves (T terminal, L lock, D desktop, K
    // layout), but with Shift added only R (GNOME and Cinnamon screen recording), U (fcitx
    // Unicode input), the arrows, Delete and the page keys: the other actions use those, and
    // rewriting takes W.
    const ShortcutBinding bindings[] = {
        {"transcribe", "Transcribe", "Converts your speech into text.", "ctrl+alt+space", ""},
        {"transcribe_with_post_process", "Transcribe with Post-Processing",
         "Converts your speech into text and applies AI post-processing.", "ctrl+alt+shift+space",
         ""},
        {"rewrite_selection", "Rewrite Selection",
         "Rewrites currently selected text based on your spoken instructions.", "ctrl+alt+shift+w",
         ""},
        {"translate_selection", "Translate Selection", "Translates the currently selected text.",
         "ctrl+alt+shift+t", ""},
        {"speak_selection", "Speak Selection", "Reads the currently selected text aloud.",
         "ctrl+alt+shift+s", ""},
        {"speak_last_output", "Speak Last Output", "Reads the last text Wim Dax produced aloud.",
         "ctrl+alt+shift+l", ""},
        {"stop_speaking", "Stop Speaking", "Stops current speech playback.", "ctrl+alt+shift+x",
         ""},
        {"toggle_command_menu", "Command Menu", "Opens the command menu from anywhere.",
         "ctrl+alt+shift+k", ""},
        {"cancel", "Cancel", "Cancels the current recording.", "escape", ""},
    };
    std::map<std::string, ShortcutBinding> map;
    // Taken by value because the array is const and the copy is both changed and moved from below.
    for (ShortcutBinding binding : bindings) {
        // The table leaves the current combination empty, and this copies the default into it, so
        // each combination is written once.
        binding.current_binding = binding.default_binding;
        // The map's pair initialises its key first, so the id is copied before the binding is
        // moved into the value.
        map.emplace(binding.id, std::move(binding));
    }
    return map;
}

// Each id here must also be in default_shortcut_bindings, since the migration looks it up there
// with at(), which throws for an unknown key. "cancel" is absent, so the migration leaves that
// shortcut alone.
std::map<std::string, std::string> earlier_default_bindings() {
    return {
        {"transcribe", "option+space"},
        {"transcribe_with_post_process", "option+shift+space"},
        {"rewrite_selection", "option+command+r"},
        {"translate_selection", "option+command+t"},
        {"speak_selection", "option+command+s"},
        {"speak_last_output", "option+command+l"},
        {"stop_speaking", "option+command+x"},
        {"toggle_command_menu", "command+k"},
    };
}

// Ids are compared exactly. An unknown id gives the same empty result as a known provider without
// a default, so callers can't tell the two apart.
std::string default_model_for_provider(std::string_view provider_id) {
    if (provider_id == "groq") {
        return "llama-3.1-8b-instant";
    }
    if (provider_id == "cerebras") {
        return "llama-3.3-70b";
    }
    if (provider_id == "apple_intelligence") {
        return "Apple Intelligence";
    }
    return "";
}

namespace {

// The first language of the user's locale settings, without encoding or modifier
// ("pt_BR.UTF-8" gives "pt_BR"); empty when none is set or the locale is C or POSIX.
std::string preferred_locale() {
    // The first variable with a usable value wins, and the later ones are then not read.
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') {
            continue;
        }
        std::string_view locale(value);
        // LANGUAGE may hold a list: "pt_BR:en" is cut to "pt_BR". Without a colon, find gives npos
        // and substr keeps the whole text.
        locale = locale.substr(0, locale.find(':'));
        locale = locale.substr(0, locale.find_first_of(".@"));
        // Tested after the cuts, so that "C.UTF-8" is recognised as "C". The search then goes on
        // with the next variable rather than ending.
        if (locale.empty() || locale == "C" || locale == "POSIX") {
            continue;
        }
        return std::string(locale);
    }
    return "";
}

}  // namespace

std::string default_app_language() {
    std::string locale = preferred_locale();
    // Environment values are arbitrary bytes, so text that is not valid UTF-8 is replaced by "en"
    // before it can enter the record.
    if (locale.empty() || !text::is_valid_utf8(locale)) {
        return "en";
    }
    // Locale names separate the region with an underscore and language tags with a hyphen: "pt_BR"
    // becomes "pt-BR".
    for (char& c : locale) {
        if (c == '_') {
            c = '-';
        }
    }
    return locale;
}

}  // namespace wim_dax::settings
