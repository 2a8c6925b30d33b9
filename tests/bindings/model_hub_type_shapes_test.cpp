// The text-recognition model catalogue on its tables: every key of an entry, the nulls, the
// value sets and the descriptions.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bindings/json/json_writer.h"
#include "bindings/table_text.h"
#include "bindings/type_shapes.h"
#include "screen_context/ocr_models/ocr_models_record_fields.h"

namespace wim_dax::bindings {
namespace {

using screen_context::OcrBackendKind;
using screen_context::ocr_models::OcrCatalogSourceKind;
using screen_context::ocr_models::OcrModelDescriptor;
using test::read_text;

// The text described for these names is compared as a whole with model_hub_type_shapes.txt, so
// this list and that golden file have to change together.
constexpr std::string_view kOcrTypeNames[] = {
    "OcrModelCatalog",
    "OcrModelDescriptor",
    "OcrCatalogSourceKind",
    "OcrBackendKind",
};

TEST(ModelHubTypeShapes, OcrEntryCarriesSeventeenKeysWithNulls) {
    const auto written = write_json_value(OcrModelDescriptor{});
    ASSERT_TRUE(written);
    EXPECT_EQ(written->size(), 17u);
    EXPECT_EQ((*written)["install_path"], nullptr);
    EXPECT_EQ((*written)["storage_location"], nullptr);
    // A missing storage location takes its default; a missing install path reads as null.
    auto lean = *written;
    // The erasures work on a copy, because the untouched document in written is what the round
    // trip is compared with further down.
    lean.erase("storage_location");
    lean.erase("install_path");
    const auto read = read_text<OcrModelDescriptor>(lean.dump());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->install_path, std::nullopt);
    // Reading and writing again must bring both erased keys back as explicit nulls; a writer that
    // dropped empty optionals would fail here.
    EXPECT_EQ(write_json_value(*read), written);
    // The two optional keys are still absent at this point, so an error naming runnable also shows
    // that their absence is not what is reported.
    lean.erase("runnable");
    const auto missing = read_text<OcrModelDescriptor>(lean.dump());
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("missing field `runnable`")) << missing.error();
}

TEST(ModelHubTypeShapes, OcrValueSetsTravelInSnakeCase) {
    // The counts are fixed so that adding or removing a value fails here until the expectation is
    // changed on purpose.
    EXPECT_EQ(EnumNames<OcrBackendKind>::names.size(), 5u);
    EXPECT_EQ(EnumNames<OcrCatalogSourceKind>::names.size(), 2u);
    EXPECT_EQ(read_text<OcrCatalogSourceKind>("\"hugging_face\""),
              OcrCatalogSourceKind::HuggingFace);
    // The enumerator's C++ spelling is refused: the match is on the snake case name, with no
    // fallback.
    const auto refused = read_text<OcrCatalogSourceKind>("\"HuggingFace\"");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("unknown variant `HuggingFace`")) << refused.error();
    EXPECT_EQ(*write_json_text(OcrBackendKind::TessdataPack), "\"tessdata_pack\"");
}

TEST(ModelHubTypeShapes, DescriptionsEqualTheWrittenTables) {
    EXPECT_EQ(test::described_text(kOcrTypeNames), test::golden_text("model_hub_type_shapes.txt"));
}

}  // namespace
}  // namespace wim_dax::bindings
