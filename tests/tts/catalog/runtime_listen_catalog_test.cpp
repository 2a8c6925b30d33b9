// The strict reader of the local speech runtime's catalogue answer.
#include "tts/catalog/runtime_listen_catalog.h"

#include <string>

#include <gtest/gtest.h>

namespace wim_dax::tts::catalog {
namespace {

// One provider and one model, each field filled; `model_extra` goes into the model entry and
// `capabilities_extra` into its capabilities.
std::string document(const std::string& model_extra = "",
                     const std::string& capabilities_extra = R"(,"supports_inline_tags":true)",
                     const std::string& license = R"("MIT")",
                     const std::string& selection = R"({"selected_provider_id":"kokoro"})") {
    // The arguments are pasted in as raw JSON. An extra must therefore start with its own comma,
    // and a licence must bring its own quotes: "\"MIT\"" in the text is a string, while null or 3
    // is passed bare. An empty extra leaves the key out altogether, which is how the tests below
    // reach the defaults.
    return R"({"providers":[{"id":"kokoro","label":"Kokoro","description":"d","source_label":"s",)"
           R"("provider":{"id":"kokoro","label":"Kokoro","engine_family":"kokoro",)"
           R"("supported_platforms":["darwin","linux"],"license_label":)" +
           license +
           R"(}}],"models":[{"id":"kokoro-82m-v1.0","provider_id":"kokoro","label":"Kokoro 82M",)"
           R"("description":"m","source_label":"s","capabilities":{"supports_basic_tts":true,)"
           R"("supports_voice_cloning":false,"supports_instruction_prompt":true,)"
           R"("supports_streaming":true)" +
           capabilities_extra +
           R"(},"readiness":{"status":"Ready","runtime_label":"Speech runtime","issues":[]},)"
           R"("supported_languages":["en"])" +
           model_extra + R"(}],"selection":)" + selection + "}";
}

TEST(RuntimeCatalogReader, AWellFormedAnswerIsReadWhole) {
    // The style control gives only some of its fields, and "extra" is a key with nested values
    // that the reader has to skip without losing its place.
    const auto read = parse_runtime_listen_catalog(
        document(R"(,"style_controls":[{"id":"top_k","label":"Top K","kind":"slider","min":1}],)"
                 R"("extra":{"deep":[1,{"x":null}]})"));
    // Must be fatal, since the result is dereferenced below and holds an error instead of a
    // catalogue when reading fails.
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->providers.size(), 1u);
    EXPECT_EQ(read->providers[0].provider,
              (RuntimeListenProviderDefinition{
                  "kokoro", "Kokoro", "kokoro", {"darwin", "linux"}, "MIT"}));
    ASSERT_EQ(read->models.size(), 1u);
    const auto& model = read->models[0];
    // The values are given by position. The single false is voice cloning, and inline tags come
    // from the default capabilities_extra.
    EXPECT_EQ(model.capabilities, (RuntimeListenCapabilities{true, false, true, true, true}));
    // The status keeps its capital letter: the reader passes the text on as it was sent.
    EXPECT_EQ(model.readiness, (RuntimeListenReadiness{"Ready", "Speech runtime", {}}));
    EXPECT_EQ(model.supported_languages, std::vector<std::string>{"en"});
    ASSERT_EQ(model.style_controls.size(), 1u);
    // The document has the integer 1, which is read as a floating-point number.
    EXPECT_EQ(model.style_controls[0].min, 1.0);
    // The selection names a provider but no model, and the absent key is read as no value.
    EXPECT_EQ(read->selection, (RuntimeListenSelection{"kokoro", std::nullopt}));
}

TEST(RuntimeCatalogReader, AcceptedAndRefusedDocuments) {
    // A complete entry with empty texts and lists, and without the two optional keys, inline tags
    // and style controls. It is valid by itself, so a case that adds to it fails only because of
    // what was added.
    const std::string model_before =
        R"({"id":"a","provider_id":"p","label":"","description":"","source_label":"",)"
        R"("capabilities":{"supports_basic_tts":true,"supports_voice_cloning":false,)"
        R"("supports_instruction_prompt":false,"supports_streaming":false},)"
        R"("readiness":{"status":"","runtime_label":"","issues":[]},"supported_languages":[]})";
    // The cases separate rules that are easy to mix up. An absent optional key is fine, but null
    // is refused for style_controls and supports_inline_tags, while a licence and the selected ids
    // may be null. Two models may share an id, but one object may not repeat a known key. Keys are
    // matched by exact case, so "Selection" does not count as "selection". One bad model entry
    // refuses the whole document, not just that entry.
    const struct {
        const char* name;
        std::string body;
        bool accepted;
        // Null when only the refusal matters and the wording is left open.
        const char* failure_names;  // a word the failure holds, when refused
    } cases[] = {
        {"empty lists and an empty selection", R"({"providers":[],"models":[],"selection":{}})",
         true, nullptr},
        {"white space after the value", document() + " \n\t\r ", true, nullptr},
        {"empty texts and a repeated model id",
         R"({"providers":[],"models":[)" + model_before + "," + model_before +
             R"(],"selection":{"selected_provider_id":null,"selected_model_id":null}})",
         true, nullptr},
        {"null licence", document("", R"(,"supports_inline_tags":true)", "null"), true, nullptr},
        {"unknown nested keys", document(R"(,"more":[{"a":[[]]},{"b":{"c":{}}}])"), true, nullptr},
        {"selection null", R"({"providers":[],"models":[],"selection":null})", false, nullptr},
        {"selection missing", R"({"providers":[],"models":[]})", false, "selection"},
        {"style controls null", document(R"(,"style_controls":null)"), false, nullptr},
        {"inline tags null", document("", R"(,"supports_inline_tags":null)"), false, nullptr},
        {"numeric licence", document("", R"(,"supports_inline_tags":true)", "3"), false, nullptr},
        {"capitalised key", R"({"Providers":[],"providers":[],"models":[],"Selection":{}})", false,
         "selection"},
        {"second models key", R"({"providers":[],"models":[],"models":[],"selection":{}})", false,
         "models"},
        {"second id in one entry", document(R"(,"id":"again")"), false, "id"},
        {"one numeric model id",
         R"({"providers":[],"models":[)" + model_before + R"(,{"id":5}],"selection":{}})", false,
         nullptr},
        {"trailing text", document() + " x", false, nullptr},
        {"an empty body", "", false, nullptr},
    };
    for (const auto& c : cases) {
        const auto read = parse_runtime_listen_catalog(c.body);
        // Not fatal, so one failing case does not hide those after it; the name tells which case
        // failed.
        EXPECT_EQ(read.has_value(), c.accepted) << c.name;
        // The message is read only when there is an error, and only for cases that name a word.
        // The check looks for the word anywhere in the message, which leaves the rest of the
        // wording free.
        if (!read && c.failure_names) {
            EXPECT_NE(read.error().find(c.failure_names), std::string::npos)
                << c.name << ": " << read.error();
        }
    }
}

TEST(RuntimeCatalogReader, OptionalKeysTakeTheirDefaults) {
    // Two empty extras drop both style_controls and supports_inline_tags from the document.
    const auto read = parse_runtime_listen_catalog(document("", ""));
    ASSERT_TRUE(read) << read.error();
    EXPECT_FALSE(read->models[0].capabilities.supports_inline_tags);
    EXPECT_TRUE(read->models[0].style_controls.empty());
    // Here the licence key is missing, whereas the earlier table had it as null; both are
    // accepted.
    const auto without_licence = parse_runtime_listen_catalog(
        R"({"providers":[{"id":"x","label":"","description":"","source_label":"","provider":)"
        R"({"id":"x","label":"","engine_family":"","supported_platforms":[]}}],"models":[],)"
        R"("selection":{"selected_model_id":"m"}})");
    ASSERT_TRUE(without_licence) << without_licence.error();
    EXPECT_EQ(without_licence->providers[0].provider.license_label, std::nullopt);
    // The selected model "m" is kept although the model list is empty, so the reader does not
    // check a selection against the lists. That is left to whoever uses the result.
    EXPECT_EQ(without_licence->selection, (RuntimeListenSelection{std::nullopt, "m"}));
}

}  // namespace
}  // namespace wim_dax::tts::catalog
