/*
 * Checks how enumerations and model records look as JSON, and how the type table describes them.
 * The first tests send values through the writer and read them back with read_text. The later ones
 * start from type_index, fill a TypeRegistry with descriptions and compare those with a golden
 * text or inspect them field by field. Each of these tests makes its own registry, so entries left
 * by one cannot satisfy another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "app/storage/model_storage_record_fields.h"
#include "bindings/json/json_reader.h"
#include "bindings/json/json_writer.h"
#include "bindings/table_description.h"
#include "bindings/table_text.h"
#include "bindings/type_index.h"
#include "models/model_platform_record_fields.h"
#include "platform/json/json_text_source.h"
#include "settings/record_fields.h"

namespace wim_dax::bindings {
namespace {

template <typename T>
json::ReadResult<T> read_text(const std::string& text) {
    json::JsonTextSource source(text);
    auto read = read_json<T>(source);
    // A value alone is not enough: the source must also finish without error, and its error then
    // replaces the value. After a failed read finish() is not called, so the first error is the
    // one reported.
    if (read) {
        if (auto finished = source.finish(); !finished) {
            return std::unexpected(finished.error());
        }
    }
    return read;
}

// Each enumeration travels under its wire name both ways, and a differently spelt name is
// refused.
template <typename E>
void expect_wire_name(E value, const std::string& name, const std::string& refused) {
    const std::string quoted = "\"" + name + "\"";
    EXPECT_EQ(*write_json_text(value), quoted);
    EXPECT_EQ(read_text<E>(quoted), value) << name;
    const auto wrong = read_text<E>("\"" + refused + "\"");
    ASSERT_FALSE(wrong) << refused;
    EXPECT_TRUE(wrong.error().starts_with("unknown variant `" + refused + "`")) << wrong.error();
}

TEST(CoreTypeShapes, EnumerationsKeepTheirWireNames) {
    // The refused spelling is a near miss, such as the C++ name or another word split. There is no
    // single rule to derive names from: digits join the word in days3, and EngineType keeps its
    // capitals where the others are lowercase.
    expect_wire_name(settings::ModelUnloadTimeout::Sec5, "sec5", "Sec5");
    expect_wire_name(settings::PasteMethod::CtrlShiftV, "ctrl_shift_v", "CtrlShiftV");
    expect_wire_name(settings::PostProcessCleanupLevel::Raw, "raw", "Raw");
    expect_wire_name(settings::RecordingRetentionPeriod::Days3, "days3", "days_3");
    expect_wire_name(settings::OverlayPosition::None, "none", "None");
    expect_wire_name(settings::KeyboardImplementation::Shell, "shell", "Shell");
    expect_wire_name(models::EngineType::GigaAM, "GigaAM", "giga_am");
    expect_wire_name(models::EngineType::AppleSpeechStreaming, "AppleSpeechStreaming",
                     "apple_speech_streaming");
    expect_wire_name(models::ModelStorageLocation::External, "external", "External");
    // Pins the size of the name table and its last entry, so adding or moving a name shows up
    // here.
    EXPECT_EQ(EnumNames<settings::ModelUnloadTimeout>::names.size(), 8u);
    EXPECT_EQ(EnumNames<settings::ModelUnloadTimeout>::names.back(), "sec5");
}

TEST(CoreTypeShapes, ModelRecordsReadMissingNullablesAsNull) {
    // Leaves out sha256 and storage_location altogether, while url is given as null; all three
    // must end up as null when written.
    const std::string model =
        R"({"id":"tiny","name":"Tiny","description":"d","filename":"t.bin","url":null,)"
        R"("size_mb":75,"is_downloaded":false,"is_downloading":false,"partial_size":0,)"
        R"("is_directory":false,"engine_type":"Whisper","accuracy_score":0.6,)"
        R"("speed_score":0.9,"supports_translation":true,"is_recommended":false,)"
        R"("supported_languages":["en"],"is_custom":false})";
    const auto read = read_text<models::ModelInfo>(model);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->sha256, std::nullopt);
    EXPECT_EQ(read->storage_location, std::nullopt);
    // Written back, every key is present and the scores keep their shortest form.
    EXPECT_EQ(*write_json_text(*read),
              R"({"id":"tiny","name":"Tiny","description":"d","filename":"t.bin","url":null,)"
              R"("sha256":null,"size_mb":75,"is_downloaded":false,"is_downloading":false,)"
              R"("partial_size":0,"is_directory":false,"engine_type":"Whisper",)"
              R"("accuracy_score":0.6,"speed_score":0.9,"supports_translation":true,)"
              R"("is_recommended":false,"supported_languages":["en"],"is_custom":false,)"
              R"("storage_location":null})");
    // Comparing dumps also checks key order. A value that sorted its keys would begin with
    // accuracy_score and not with id.
    EXPECT_EQ((*write_json_value(*read)).dump(), *write_json_text(*read));

    const auto status = read_text<app::ExternalModelStorageStatus>(
        R"({"enabled":true,"auto_detect":false,"connected":false,"model_count":2})");
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->configured_path, std::nullopt);
    EXPECT_EQ(status->model_count, 2u);
    // More than one required key is missing; the message names auto_detect, the first of them in
    // the order in which the record is written.
    const auto missing = read_text<app::ExternalModelStorageStatus>(R"({"enabled":true})");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("missing field `auto_detect`")) << missing.error();
}

// The descriptions made from the owners' tables against the record tables written down by hand.
TEST(CoreTypeShapes, DescriptionsEqualTheWrittenTables) {
    // The texts are joined in this order, so the golden file must list its entries the same way. A
    // name added in the middle needs its entry at the same place there.
    const char* const names[] = {
        "ActiveAppContext",
        "AudioDevice",
        "CapabilityFlags",
        "CatalogModelDescriptor",
        "CatalogSourceKind",
        "ContextImpactMetadata",
        "DomainCatalog",
        "EngineType",
        "ImplementationChangeResult",
        "ModelDomain",
        "ModelInfo",
        "ModelPlatformOverview",
        "ModelPlatformSelectionState",
        "PostProcessEdits",
        "PostProcessResult",
        "ProviderDescriptor",
        "ResolvedWriteRule",
        "RuntimeRequirement",
        "TtsDeliverySupport",
        "TtsExpressivenessMode",
    };
    // One registry serves all the names, and describing a record can bring in the types of its
    // fields. Each text is therefore looked up by key and not taken by walking the registry, which
    // keeps the order fixed and leaves out types that are not listed.
    TypeRegistry registry;
    std::string text;
    for (const char* name : names) {
        const auto* table = type_index().find(name);
        // Stops before the null pointer is dereferenced when a name is not in the index.
        ASSERT_NE(table, nullptr) << name;
        ASSERT_TRUE(describe_type(*table, registry, type_index())) << name;
        text += test::entry_text(*registry.find(type_key(*table)));
    }
    EXPECT_EQ(text, test::golden_text("core_type_shapes.txt"));
}

TEST(CoreTypeShapes, OverviewDescribesItsCatalogOnceForThreeFields) {
    TypeRegistry registry;
    ASSERT_TRUE(type_index().reference("ModelPlatformOverview", registry));
    // Counts entries by name through the projection. Three fields use the type, so describing it
    // again for each would give 3.
    const auto catalogs =
        std::ranges::count(registry.entries(), std::string("DomainCatalog"), &NamedTypeEntry::name);
    EXPECT_EQ(catalogs, 1);
    const auto* overview = registry.find("wim_dax::model_platform::ModelPlatformOverview");
    ASSERT_NE(overview, nullptr);
    const auto& fields = std::get<RecordShape>(overview->body->value).fields;
    // Makes the indexing below valid. The loop covers the first three fields, and the fourth is
    // only counted.
    ASSERT_EQ(fields.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        // A field holds the key of its type, not a copy of the description; std::get throws if it
        // holds any other form.
        EXPECT_EQ(std::get<NamedReference>((*fields[i].ty)->value).key,
                  "wim_dax::model_platform::DomainCatalog");
    }

    // Only id, min and the default value are set, so the rest of the text shows the record's own
    // defaults, such as "style" and "slider". The float 1.1f goes out as 1.1 inside its kind and
    // value pair.
    models::TtsAdvancedControlDescriptor control{.id = "speed", .min = 0.5f};
    control.default_value = settings::TtsStyleControlValue{1.1f};
    EXPECT_EQ(*write_json_text(control),
              R"({"id":"speed","group":"style","label":"","description":null,"kind":"slider",)"
              R"("min":0.5,"max":null,"step":null,"unit":null,"options":[],)"
              R"("default_value":{"kind":"number","value":1.1}})");
}

}  // namespace
}  // namespace wim_dax::bindings
