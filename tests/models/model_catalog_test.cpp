/*
 * Checks the built-in model table and the rules that decide each row's address, digest and
 * recommendation. The rows are built anew from the options passed in and from the environment, so
 * a test sets its variables first and then asks for the table. Rows are looked up by id and
 * compared field by field or through their JSON text. The later tests follow the order in which a
 * download address is chosen: the model's own variable, the mirror base, the pinned hub
 * checkpoint, the default repository.
 */
#include "models/model_catalog.h"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "models/hub_checkpoint_source.h"
#include "models/model_info.h"
#include "models/model_sources.h"
#include "models/pinned_hub_source.h"
#include "support/temp_home.h"

namespace wim_dax::models {
namespace {

// Returns a reference into rows, so the vector must live as long as the result is used; a
// temporary vector serves only within the same statement. The id must exist in the table. EXPECT
// is used because ASSERT needs a function that returns void.
const ModelInfo& row(const std::vector<ModelInfo>& rows, std::string_view id) {
    const auto found = std::ranges::find(rows, id, &ModelInfo::id);
    EXPECT_NE(found, rows.end()) << id;
    return *found;
}

// Gives nine archive ids a digest of 64 characters, the length of a SHA-256 in hex.
// RowFactsOfTheTable compares this number with how many rows take theirs.
ArchiveDigests nine_digests() {
    ArchiveDigests digests;
    for (const char* id :
         {"breeze-asr", "parakeet-tdt-0.6b-v2", "parakeet-tdt-0.6b-v3", "moonshine-base",
          "moonshine-tiny-streaming-en", "moonshine-small-streaming-en",
          "moonshine-medium-streaming-en", "sense-voice-int8", "gigaam-v3-e2e-ctc"}) {
        digests[id] = std::string(64, 'a');
    }
    return digests;
}

TEST(ModelCatalog, EveryRowHasItsOwnIdAndItsKeysInOrder) {
    test::TempHome home;
    const auto rows = builtin_models({});
    ASSERT_FALSE(rows.empty());
    std::set<std::string> ids;
    for (const auto& model : rows) {
        ids.insert(model.id);
        const auto json = serialize_model_info(model);
        std::vector<std::string> keys;
        // The expected keys are not in alphabetical order, so this holds only while
        // serialize_model_info returns a JSON type that keeps insertion order. The default
        // nlohmann::json would sort them.
        for (const auto& item : json.items()) {
            keys.push_back(item.key());
        }
        EXPECT_EQ(keys,
                  (std::vector<std::string>{
                      "id", "name", "description", "filename", "url", "sha256", "size_mb",
                      "is_downloaded", "is_downloading", "partial_size", "is_directory",
                      "engine_type", "accuracy_score", "speed_score", "supports_translation",
                      "is_recommended", "supported_languages", "is_custom", "storage_location"}))
            << model.id;
        EXPECT_FALSE(model.supported_languages.empty()) << model.id;
        EXPECT_FALSE(model.is_custom);
        EXPECT_EQ(json.dump(), serialize_model_info(model).dump()) << "the same text twice";
    }
    // A set drops duplicates, so a repeated id would make it smaller than the table.
    EXPECT_EQ(ids.size(), rows.size()) << "no two rows share an id";
}

TEST(ModelCatalog, WritesNullsAndShortestScores) {
    test::TempHome home;
    const auto rows = builtin_models({});
    const auto tiny = serialize_model_info(row(rows, "tiny")).dump();
    // Absent values are written as null and not left out, which keeps the key list the same for
    // all rows.
    EXPECT_NE(tiny.find(R"("sha256":null)"), std::string::npos) << tiny;
    EXPECT_NE(tiny.find(R"("storage_location":null)"), std::string::npos);
    // The scores are floats. Widened to double, 0.45 would print as 0.4499999..., so the writer
    // has to produce the shortest text that stands for the float.
    EXPECT_NE(tiny.find(R"("accuracy_score":0.45,"speed_score":0.98)"), std::string::npos) << tiny;
    EXPECT_NE(tiny.find(R"("engine_type":"Whisper")"), std::string::npos);

    const auto unscored = serialize_model_info(row(rows, "mlx-parakeet-tdt-1.1b")).dump();
    // A score of zero keeps its decimal point, so a reader sees a fractional number here too.
    EXPECT_NE(unscored.find(R"("accuracy_score":0.0,"speed_score":0.0)"), std::string::npos);

    const auto apple = serialize_model_info(row(rows, "apple-speech-analyzer")).dump();
    // The system recogniser has nothing to download, hence no address, no digest and size 0.
    EXPECT_NE(apple.find(R"("url":null,"sha256":null,"size_mb":0)"), std::string::npos) << apple;

    // A copy, because row returns a const reference into the table. The location is written as a
    // lower-case word.
    ModelInfo located = row(rows, "tiny");
    located.storage_location = ModelStorageLocation::External;
    EXPECT_EQ(serialize_model_info(located)["storage_location"], "external");
}

TEST(ModelCatalog, RowFactsOfTheTable) {
    test::TempHome home;
    const auto rows = builtin_models({.digests = nine_digests()});

    std::vector<std::string> unscored, digested;
    for (const auto& model : rows) {
        // A row counts as unscored only when both scores are exactly zero, the value that stands
        // for no rating.
        if (model.accuracy_score == 0.0f && model.speed_score == 0.0f) {
            unscored.push_back(model.id);
        }
        if (model.sha256) {
            digested.push_back(model.id);
        }
    }
    // These totals cover the whole table, so adding or removing an unscored row or an archive row
    // means changing them.
    EXPECT_EQ(unscored.size(), 4u);
    EXPECT_EQ(digested.size(), 7u)
        << "only the archive-base rows carry a digest; the hub rows have one per file";

    // The multilingual Whisper rows translate, among them the quantised medium. Turbo and the
    // English-only rows do not, although they belong to the same family.
    for (const char* id : {"tiny", "base", "small", "medium", "whisper-medium-q4_1", "large"}) {
        EXPECT_TRUE(row(rows, id).supports_translation) << id;
    }
    for (const char* id : {"turbo", "tiny.en", "breeze-asr", "parakeet-tdt-0.6b-v3"}) {
        EXPECT_FALSE(row(rows, id).supports_translation) << id;
    }
    // A single model file against a model that unpacks into a folder.
    EXPECT_FALSE(row(rows, "breeze-asr").is_directory);
    EXPECT_TRUE(row(rows, "gigaam-v3-e2e-ctc").is_directory);
    // For these rows filename is a relative path made of an engine folder and the hub repository
    // id, not a plain file name.
    EXPECT_EQ(row(rows, "mlx-qwen3-asr").filename, "MLX/mlx-community/Qwen3-ASR-1.7B-8bit");
    EXPECT_EQ(row(rows, "gemma4-e2b-audio-mlx").filename,
              "GemmaMLX/mlx-community/gemma-4-e2b-it-4bit");
    // The hf-snapshot scheme marks a whole repository to fetch and is not an address that could be
    // opened over HTTP.
    EXPECT_EQ(row(rows, "higgs-audio-v3-stt").url, "hf-snapshot://bosonai/higgs-audio-v3-stt");
    EXPECT_EQ(row(rows, "parakeet-tdt-0.6b-v3").supported_languages, european_languages());
    // The built-in recogniser hears every language of multilingual Whisper.
    for (const char* id : {"apple-speech-analyzer", "apple-speech-progressive"}) {
        EXPECT_EQ(row(rows, id).supported_languages, row(rows, "base").supported_languages) << id;
    }
    // The streaming engine shares its provider id with the plain one, so the id alone does not
    // tell the two apart.
    EXPECT_EQ(provider_id(EngineType::AppleSpeech), "stt_apple_speech");
    EXPECT_EQ(provider_id(EngineType::AppleSpeechStreaming), "stt_apple_speech");
}

TEST(ModelCatalog, RecommendedRowsAreOnesThatRunHere) {
    test::TempHome home;
    constexpr std::uint64_t kGiB = 1ull << 30;
    // The limit is 4 GiB and includes the limit itself: exactly 4 GiB still gets small, one byte
    // less gets base. Zero means unknown and falls to the smaller model. System speech adds its
    // own row in front and does not change the Whisper choice.
    const struct {
        bool system_speech;
        std::uint64_t memory;
        std::vector<std::string> recommended;
    } cases[] = {
        {true, 16 * kGiB, {"apple-speech-analyzer", "small"}},
        {true, 4 * kGiB, {"apple-speech-analyzer", "small"}},
        {true, 4 * kGiB - 1, {"apple-speech-analyzer", "base"}},
        {false, 8 * kGiB, {"small"}},
        {false, 0, {"base"}},  // memory unknown
    };
    for (const auto& c : cases) {
        std::vector<std::string> recommended;
        for (const auto& model : builtin_models(
                 {.apple_speech_available = c.system_speech, .total_memory_bytes = c.memory})) {
            if (model.is_recommended) {
                recommended.push_back(model.id);
            }
        }
        // Compared as lists, so the order of the rows in the table matters as well.
        EXPECT_EQ(recommended, c.recommended) << c.system_speech << " " << c.memory;
    }
    // Reads the real machine, so the test needs more than 1 GiB of memory; a result of 0 would
    // mean that the amount could not be found.
    EXPECT_GT(system_memory_bytes(), kGiB) << "read from this computer";
}

TEST(ModelCatalog, AppleSpeechRowsFollowTheAvailabilityAnswer) {
    test::TempHome home;
    // The system rows have no file to look for, so the availability answer alone marks them as
    // downloaded. The tiny row depends on a file, and the temporary home has none.
    for (const bool available : {false, true}) {
        const auto rows = builtin_models({.apple_speech_available = available});
        EXPECT_EQ(row(rows, "apple-speech-analyzer").is_downloaded, available);
        EXPECT_EQ(row(rows, "apple-speech-progressive").is_downloaded, available);
        EXPECT_FALSE(row(rows, "tiny").is_downloaded);
    }
}

TEST(ModelCatalog, SourcesWithoutKnownAddressesHaveNoUrl) {
    test::TempHome home;
    const auto rows = builtin_models({});
    // The quantised row has no published file of its own to point at, so it shows the page of the
    // medium checkpoint it is made from.
    EXPECT_EQ(row(rows, "whisper-medium-q4_1").url,
              pinned_hub_page_url(hub_checkpoint_source("medium")->checkpoint))
        << "made from OpenAI's Medium";
    EXPECT_FALSE(row(rows, "parakeet-tdt-0.6b-v2").url) << "the hub here does not serve it";
    const auto v3 = pinned_hub_page_url(hub_checkpoint_source("parakeet-tdt-0.6b-v3")->checkpoint);
    EXPECT_EQ(row(rows, "parakeet-tdt-0.6b-v3").url, v3) << "made from NVIDIA's checkpoint";
    EXPECT_EQ(row(rows, "tiny").url,
              pinned_hub_page_url(hub_checkpoint_source("tiny")->checkpoint));
    EXPECT_EQ(row(rows, "large").url,
              std::string(kDefaultWhisperBaseUrl) + "/ggml-large-v3-q5_0.bin");

    // Both bases end in slashes, which must vanish before the path is joined. The table built
    // earlier keeps its old addresses, so it has to be built again to see the variables.
    home.set_env("WIM_DAX_STT_MODELS_BASE_URL", "http://mirror.test/base//");
    home.set_env("WIM_DAX_WHISPER_MODELS_BASE_URL", "http://mirror.test/whisper/");
    const auto mirrored = builtin_models({});
    // A mirror base leaves this row alone, while v2 below gains an address that it lacks without a
    // mirror.
    EXPECT_EQ(row(mirrored, "parakeet-tdt-0.6b-v3").url, v3) << "no mirror has its made file";
    EXPECT_EQ(row(mirrored, "parakeet-tdt-0.6b-v2").url,
              "http://mirror.test/base/stt/parakeet/parakeet-v2-int8.tar.gz");
    EXPECT_EQ(row(mirrored, "breeze-asr").url,
              "http://mirror.test/base/stt/breeze/breeze-asr-q5_k.bin");
}

TEST(ModelSources, EnvironmentOverridesFollowTheirRules) {
    // Without a mirror the rows the hub serves are made from OpenAI's checkpoint; the address of
    // the ggml file is whisper.cpp's repository all the same.
    const std::string small_checkpoint =
        pinned_hub_page_url(hub_checkpoint_source("small")->checkpoint);
    const std::string small_file =
        "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-small.bin";
    // Each case names two results: row is the address shown in the table, file the one
    // whisper_model_url returns. They differ only where the table points to a hub checkpoint. A
    // blank per-model address is ignored, but an empty base counts as set and leaves just "/" and
    // the file name. The byte 0xff cannot occur in UTF-8, so that value is treated as absent.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> env;
        const char* id;
        std::string row;
        std::string file;
    } cases[] = {
        {"blank per-model address is ignored",
         {{"WIM_DAX_STT_MODEL_URL_SMALL", "  \t"}},
         "small",
         small_checkpoint,
         small_file},
        {"per-model address is trimmed and used whole",
         {{"WIM_DAX_STT_MODEL_URL_TURBO", "  http://x.test/any.bin "}},
         "turbo",
         "http://x.test/any.bin",
         "http://x.test/any.bin"},
        {"base loses every trailing slash",
         {{"WIM_DAX_WHISPER_MODELS_BASE_URL", "http://m.test/w///"}},
         "medium",
         "http://m.test/w/ggml-medium.bin",
         "http://m.test/w/ggml-medium.bin"},
        {"empty base gives a bare path",
         {{"WIM_DAX_WHISPER_MODELS_BASE_URL", ""}},
         "large",
         "/ggml-large-v3-q5_0.bin",
         "/ggml-large-v3-q5_0.bin"},
        {"invalid UTF-8 counts as unset",
         {{"WIM_DAX_STT_MODEL_URL_SMALL", "http://\xff.test/a"}},
         "small",
         small_checkpoint,
         small_file},
    };
    // Supplies the file name that whisper_model_url needs. The lookup with at throws for an
    // unknown id, so a case for another model needs an entry here too.
    const std::map<std::string, std::string> files{{"small", "ggml-small.bin"},
                                                   {"turbo", "ggml-large-v3-turbo.bin"},
                                                   {"medium", "ggml-medium.bin"},
                                                   {"large", "ggml-large-v3-q5_0.bin"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created inside the loop, so the variables of one case do not reach the next.
        test::TempHome home;
        for (const auto& [name, value] : c.env) {
            home.set_env(name, value);
        }
        const auto rows = builtin_models({});
        EXPECT_EQ(row(rows, c.id).url, c.row);
        EXPECT_EQ(whisper_model_url(c.id, files.at(c.id)), c.file);
    }
}

// Every Whisper file row against its own variable, the mirror base, both and neither.
TEST(ModelSources, EveryWhisperRowHonoursItsMirror) {
    // The variable name is the id in capitals with dots and hyphens turned into underscores:
    // tiny.en gives TINY_EN. An underscore that is already there stays, as in WHISPER_MEDIUM_Q4_1.
    const struct {
        const char* id;
        const char* file;
        const char* own_variable;
    } rows[] = {
        {"tiny", "ggml-tiny.bin", "WIM_DAX_STT_MODEL_URL_TINY"},
        {"tiny.en", "ggml-tiny.en.bin", "WIM_DAX_STT_MODEL_URL_TINY_EN"},
        {"base", "ggml-base.bin", "WIM_DAX_STT_MODEL_URL_BASE"},
        {"base.en", "ggml-base.en.bin", "WIM_DAX_STT_MODEL_URL_BASE_EN"},
        {"small", "ggml-small.bin", "WIM_DAX_STT_MODEL_URL_SMALL"},
        {"small.en", "ggml-small.en.bin", "WIM_DAX_STT_MODEL_URL_SMALL_EN"},
        {"medium", "ggml-medium.bin", "WIM_DAX_STT_MODEL_URL_MEDIUM"},
        {"medium.en", "ggml-medium.en.bin", "WIM_DAX_STT_MODEL_URL_MEDIUM_EN"},
        {"whisper-medium-q4_1", "whisper-medium-q4_1.bin",
         "WIM_DAX_STT_MODEL_URL_WHISPER_MEDIUM_Q4_1"},
        {"turbo", "ggml-large-v3-turbo.bin", "WIM_DAX_STT_MODEL_URL_TURBO"},
        {"large", "ggml-large-v3-q5_0.bin", "WIM_DAX_STT_MODEL_URL_LARGE"},
    };
    // An unscoped enum, so std::to_string can print it as a number in the trace: 0 for Neither up
    // to 3 for Both.
    enum Set { Neither, Base, Own, Both };
    for (const auto& r : rows) {
        for (const Set set : {Neither, Base, Own, Both}) {
            SCOPED_TRACE(std::string(r.id) + " with variables " + std::to_string(set));
            // The Neither pass depends on a clean environment, so the variables set here must be
            // gone when this object ends with the pass.
            test::TempHome home;
            if (set == Base || set == Both) {
                home.set_env("WIM_DAX_WHISPER_MODELS_BASE_URL", "http://mirror.test/w/");
            }
            if (set == Own || set == Both) {
                home.set_env(r.own_variable, "http://own.test/copy.bin");
            }
            // The branches repeat the order of precedence. With both variables set, the model's
            // own address wins over the mirror base.
            std::string expected;
            if (set == Own || set == Both) {
                expected = "http://own.test/copy.bin";
            } else if (set == Base) {
                // The base already ends in a slash, so the file name follows directly; the default
                // base further down has none and needs one added.
                expected = std::string("http://mirror.test/w/") + r.file;
            } else if (const auto* hub = hub_checkpoint_source(r.id)) {
                // Reached only when no variable is set and the hub has a checkpoint for the id, as
                // for tiny. For large the lookup gives null, and the default repository is used.
                expected = pinned_hub_page_url(hub->checkpoint);
            } else {
                expected = std::string(kDefaultWhisperBaseUrl) + "/" + r.file;
            }
            // The table is a temporary here, which is enough because the comparison ends within
            // this statement.
            EXPECT_EQ(row(builtin_models({}), r.id).url, expected);
        }
    }
}

}  // namespace
}  // namespace wim_dax::models
