/*
 * Checks how shape notation and type tables become registry entries, and how those entries come
 * out in the JSON dump. FixtureTypes resolves names against a few small tables and passes itself
 * on to describe_type, so the shapes in a table's rows can lead back to it and one parse_shape
 * call may register a whole graph of types. Tests that use a registry start from an empty one,
 * because the order and number of its entries are part of what they check.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "app/ui_catalogue/catalogue_json.h"
#include "app/ui_catalogue/shape_text.h"
#include "bindings/builtin_types.h"
#include "bindings/shape_notation.h"
#include "bindings/table_description.h"
#include "bindings/type_registry.h"
#include "bindings/type_table.h"

namespace wim_dax::bindings {
namespace {

using test::enum_body;
using test::field_named;
using test::record_body;
using test::shape_text;

// Outer reaches Inner, which reaches Leaf and refers back to Outer while Outer is still being
// described.
constexpr FieldRow kOuterFields[] = {
    {"first", "Inner"},
    {"items", "list<Leaf>"},
    {"name", "string"},
};
constexpr FieldRow kInnerFields[] = {
    {"leaf", "Leaf?"},
    {"back", "Outer?"},
};
// Green's docs contain a paragraph gap, so the stored form of an empty line can be checked next to
// that of a written one.
constexpr VariantRow kLeafVariants[] = {{"Green", "The first line.\n\nAfter a gap."}, {"Red"}};

// Each row shows a different outcome: plain gets no attributes, kept gets FieldDefault from its
// third column, tuning pairs a rename with an alias, and secret ends up without a type and marked
// SkipSerializing.
constexpr FieldRow kFlaggedFields[] = {
    {"plain", "uint8"},
    {"kept", "size", true},
    {.name = "tuning", .shape = "map<string, Leaf>", .rename = "tuning", .alias = "style"},
    {"secret", "", true},
};
// Number carries a payload and becomes a variant with one positional field; Empty carries none and
// becomes a unit variant.
constexpr VariantRow kTaggedVariants[] = {{"Number", {}, "float32"}, {"Empty"}};

// The readable field comes first, so the fault appears partway through the record.
constexpr FieldRow kBrokenFields[] = {{"fine", "bool"}, {"odd", "Missing"}};

// Names in the notation are the map's keys, while the registry key is built from the module path
// with "wim_dax::" in front: Inner is registered as "wim_dax::fixture::inner::Inner", and its
// entry's module_path stays "fixture::inner".
const std::map<std::string_view, TypeTable> kTables{
    {"Outer", {.name = "Outer", .module_path = "fixture", .fields = kOuterFields}},
    {"Inner", {.name = "Inner", .module_path = "fixture::inner", .fields = kInnerFields}},
    {"Leaf",
     {.name = "Leaf",
      .module_path = "fixture",
      .kind = TypeKind::Enum,
      .docs = "Colours.",
      .rename_all = RenameRule::SnakeCase,
      .variants = kLeafVariants}},
    {"Flagged",
     {.name = "Flagged",
      .module_path = "fixture",
      .rename_all = RenameRule::CamelCase,
      .fields = kFlaggedFields}},
    {"Tagged",
     {.name = "Tagged",
      .module_path = "fixture",
      .kind = TypeKind::Enum,
      .variants = kTaggedVariants,
      .tag = "kind",
      .content = "value"}},
    {"Broken", {.name = "Broken", .module_path = "fixture", .fields = kBrokenFields}},
};

// The fixture tables, counting how often each type's routine runs.
class FixtureTypes final : public NamedTypes {
public:
    std::expected<TypeShape, std::string> reference(std::string_view name,
                                                    TypeRegistry& registry) const override {
        const auto found = kTables.find(name);
        if (found == kTables.end()) {
            return std::unexpected("unknown shape `" + std::string(name) + "`");
        }
        // Only names that have a table are counted, and the count goes up even when the type is
        // already registered.
        ++lookups[std::string(name)];
        // Outer and Inner refer to each other, so describe_type has to answer for a key already in
        // the registry without walking its rows again; otherwise this call would never return.
        return describe_type(found->second, registry, *this);
    }
    // Mutable because reference is const in the interface but still has to count.
    mutable std::map<std::string, int> lookups;
};

// Keeps the order of registry.entries(), which the tests read as the order of registration.
std::vector<std::string> keys(const TypeRegistry& registry) {
    std::vector<std::string> list;
    for (const auto& entry : registry.entries()) {
        list.push_back(entry.key);
    }
    return list;
}

TEST(TypeRegistry, RegistersDepthFirstInTheOrderTheBodyMeetsThem) {
    TypeRegistry registry;
    FixtureTypes named;
    const auto outer = parse_shape("Outer", registry, named);
    ASSERT_TRUE(outer) << outer.error();

    // Outer takes its place before its fields are walked. Its first field brings Inner, whose leaf
    // brings Leaf and whose back finds Outer already present. Then items adds only list, since
    // Leaf is known, and name adds text.
    EXPECT_EQ(keys(registry),
              (std::vector<std::string>{"wim_dax::fixture::Outer", "wim_dax::fixture::inner::Inner",
                                        "wim_dax::fixture::Leaf", "list", "text"}));
    const auto* inner = record_body(registry, "wim_dax::fixture::inner::Inner");
    ASSERT_NE(inner, nullptr);
    // Outer had no finished body when this field was read, yet the field still refers to it by
    // name.
    EXPECT_EQ(shape_text(**field_named(*inner, "back")->ty), "Outer?");
    const auto* entry = registry.find("wim_dax::fixture::inner::Inner");
    EXPECT_EQ(entry->name, "Inner");
    EXPECT_EQ(entry->module_path, "fixture::inner");
}

TEST(TypeRegistry, AKeyMetAgainAddsNothingAndRefersToTheSameEntry) {
    TypeRegistry registry;
    FixtureTypes named;
    const auto first = parse_shape("Inner", registry, named);
    const auto size = registry.size();
    const auto again = parse_shape("list<Inner>?", registry, named);
    ASSERT_TRUE(first && again);

    // The second parse can add nothing because the first went from Inner through back to Outer,
    // whose items field had already registered list.
    EXPECT_EQ(registry.size(), size);
    EXPECT_EQ(named.lookups["Inner"], 3);  // twice from outside, once from Outer's body
    EXPECT_EQ(shape_text(*again), "list<Inner>?");
    // A reference to a table type carries just the key; its remaining members are empty, unlike
    // the built-in list below, which also carries its shape inline.
    const TypeShape reference{NamedReference{"wim_dax::fixture::inner::Inner", {}, {}}};
    EXPECT_EQ(*first, reference);
    const auto& body = *registry.find("wim_dax::fixture::Outer")->body;
    EXPECT_TRUE(std::holds_alternative<RecordShape>(body.value));  // filled, not a placeholder
}

TEST(TypeRegistry, TextPathListAndMapAreReferencedInlineAndResultByName) {
    TypeRegistry registry;
    const auto list = list_shape(registry, TypeShape{Primitive::Uint8});
    // Key and value are made in separate statements because the evaluation order of function
    // arguments is unspecified. Nested in the map_shape call, text and path could be registered
    // either way round, and the key order expected below would not be fixed.
    auto key = text_shape(registry);
    auto value = path_shape(registry);
    const auto map = map_shape(registry, std::move(key), std::move(value));
    const auto result = result_shape(registry, none_shape(), text_shape(registry));

    EXPECT_EQ(keys(registry), (std::vector<std::string>{"list", "text", "path", "map", "result"}));
    const auto& list_reference = std::get<NamedReference>(list.value);
    ASSERT_TRUE(list_reference.inline_shape);
    EXPECT_EQ(**list_reference.inline_shape, (TypeShape{ListShape{TypeShape{Primitive::Uint8}}}));
    EXPECT_EQ(shape_text(map), "map<string, path>");
    // The use site holds the inline shape of these four, so their entries need no body. result is
    // the opposite case: it has no inline shape, and its body is a record whose ok and err fields
    // are the generics T and E.
    for (const auto* key : {"text", "path", "list", "map"}) {
        EXPECT_FALSE(registry.find(key)->body) << key;
    }
    EXPECT_EQ(shape_text(result), "result<none, string>");
    EXPECT_FALSE(std::get<NamedReference>(result.value).inline_shape);
    const auto* body = record_body(registry, "result");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(shape_text(**field_named(*body, "ok")->ty), "T");
    EXPECT_EQ(shape_text(**field_named(*body, "err")->ty), "E");
    ASSERT_EQ(registry.find("result")->generics.size(), 2u);
    EXPECT_EQ(registry.find("map")->generics[1].name, "V");
}

TEST(TypeRegistry, TableRowsBecomeFieldsVariantsAndAttributes) {
    TypeRegistry registry;
    FixtureTypes named;
    ASSERT_TRUE(parse_shape("Flagged", registry, named));
    ASSERT_TRUE(parse_shape("Tagged", registry, named));

    const auto* flagged = record_body(registry, "wim_dax::fixture::Flagged");
    ASSERT_NE(flagged, nullptr);
    // The table's single rename_all is stored twice, once for each direction; the rename on tuning
    // below is split in the same way.
    EXPECT_EQ(flagged->attributes.at(AttributeKind::RenameAllSerialize),
              AttributeValue("camelCase"));
    EXPECT_EQ(flagged->attributes.at(AttributeKind::RenameAllDeserialize),
              AttributeValue("camelCase"));
    EXPECT_TRUE(field_named(*flagged, "plain")->attributes.empty());
    // Whole attribute maps are compared, here and below, so an unexpected extra attribute fails
    // the test as well as a missing one.
    EXPECT_EQ(field_named(*flagged, "kept")->attributes,
              (Attributes{{AttributeKind::FieldDefault, true}}));
    EXPECT_EQ(field_named(*flagged, "tuning")->attributes,
              (Attributes{{AttributeKind::RenameSerialize, "tuning"},
                          {AttributeKind::RenameDeserialize, "tuning"},
                          {AttributeKind::Aliases, std::vector<std::string>{"style"}}}));
    const auto* secret = field_named(*flagged, "secret");
    EXPECT_FALSE(secret->ty);
    EXPECT_EQ(secret->attributes, (Attributes{{AttributeKind::FieldDefault, true},
                                              {AttributeKind::SkipSerializing, true}}));

    const auto* tagged = enum_body(registry, "wim_dax::fixture::Tagged");
    ASSERT_NE(tagged, nullptr);
    EXPECT_EQ(tagged->attributes,
              (Attributes{{AttributeKind::Tag, "kind"}, {AttributeKind::Content, "value"}}));
    ASSERT_EQ(tagged->variants.size(), 2u);
    EXPECT_EQ(tagged->variants[0].kind, FieldKind::Positional);
    EXPECT_EQ(shape_text(**tagged->variants[0].fields.at(0).ty), "float32");
    EXPECT_EQ(tagged->variants[1].kind, FieldKind::Unit);
    EXPECT_TRUE(tagged->variants[1].fields.empty());

    const auto* leaf = registry.find("wim_dax::fixture::Leaf");
    EXPECT_EQ(leaf->docs, " Colours.");
    EXPECT_EQ(std::get<EnumShape>(leaf->body->value).variants[0].docs,
              " The first line.\n\n After a gap.");
}

TEST(TypeRegistry, ShapesThatDoNotReadAreFaultsNamingTheirPlace) {
    struct Case {
        std::string_view notation;
        std::string_view error;
    };
    // The prefix names the table that holds the bad row. A list or an optional around it adds
    // nothing, so "Broken" and "list<Broken>?" give the same text. The map fault quotes only what
    // stood between the angle brackets.
    const Case cases[] = {
        {"Nowhere", "unknown shape `Nowhere`"},
        {"map<string>", "a map needs a key and a value shape: `string`"},
        {"list<int7>", "unknown shape `int7`"},
        {"Broken", "Broken: unknown shape `Missing`"},
        {"list<Broken>?", "Broken: unknown shape `Missing`"},
    };
    for (const auto& c : cases) {
        // A new registry for each case keeps entries made by one parse from affecting the next.
        TypeRegistry registry;
        FixtureTypes named;
        const auto shape = parse_shape(c.notation, registry, named);
        ASSERT_FALSE(shape) << c.notation;
        EXPECT_EQ(shape.error(), c.error) << c.notation;
    }
}

TEST(TypeRegistry, PrimitivesKeepTheirOrderAndNames) {
    const std::vector<std::string_view> names{
        "int8",    "int16",    "int32",  "int64",   "int128", "signed size", "uint8",
        "uint16",  "uint32",   "uint64", "uint128", "size",   "float16",     "float32",
        "float64", "float128", "bool",   "char",    "string"};
    // Equal counts keep the casts below within the enumeration and make a newly added primitive
    // fail here until it is listed.
    ASSERT_EQ(names.size(), kPrimitiveCount);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(primitive_name(static_cast<Primitive>(i)), names[i]);
        EXPECT_EQ(primitive_named(names[i]), static_cast<Primitive>(i));
    }
    // The notation's word is "size"; the Rust spelling is not accepted as another name for it.
    EXPECT_FALSE(primitive_named("usize"));
}

TEST(TypeRegistry, DocTextsAreStoredWithOneLeadingBlankPerLine) {
    // The blank goes in front of lines that have text, while a gap between paragraphs stays bare:
    // "Paragraph.\n\nNext." becomes " Paragraph.\n\n Next.".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"One line.", " One line."},
        {"First\nsecond", " First\n second"},
        {"Paragraph.\n\nNext.", " Paragraph.\n\n Next."},
        {"`Info.plist`.  On other", " `Info.plist`.  On other"},
    };
    for (const auto& [quoted, stored] : cases) {
        EXPECT_EQ(stored_docs(quoted), stored) << quoted;
    }
}

TEST(TypeRegistry, TheDumpUsesTheModelsFieldNames) {
    TypeRegistry registry;
    FixtureTypes named;
    // Not const, because the shape is moved into the command's result below.
    auto shape = parse_shape("map<string, Leaf>", registry, named);
    ASSERT_TRUE(shape);
    const CommandDescription command{
        .name = "pick",
        .is_async = true,
        .arguments = {{"voice_id", TypeShape{Primitive::Int64}}},
        .result = result_shape(registry, std::move(*shape), text_shape(registry))};
    const auto dump =
        nlohmann::json::parse(app::ui_catalogue::catalogue_json({&command, 1}, registry));

    const auto& described = dump.at("commands").at(0);
    EXPECT_EQ(described.at("name"), "pick");
    EXPECT_EQ(described.at("is_async"), true);
    EXPECT_EQ(described.at("arguments").at(0),
              (nlohmann::json{{"name", "voice_id"}, {"ty", {{"primitive", "int64"}}}}));
    EXPECT_EQ(described.at("result").at("ref"), "result");
    // Each argument of a reference is written as a pair of generic name and shape, so index 1 is
    // the error side and its element 0 is the name.
    EXPECT_EQ(described.at("result").at("args").at(1).at(0), "E");
    EXPECT_EQ(described.at("docs"), "");
    EXPECT_TRUE(described.at("deprecation").is_null());
    const auto& types = dump.at("types");
    // Types appear in registration order: the map's key puts text at 0, Leaf follows at 1, and
    // result comes last because its shape was built after the map.
    ASSERT_EQ(types.size(), registry.size());
    EXPECT_EQ(types.at(1).at("key"), "wim_dax::fixture::Leaf");
    // This is the module path as the table gives it, without the "wim_dax::" that the key carries.
    EXPECT_EQ(types.at(1).at("namespace"), "fixture");
    EXPECT_EQ(types.at(1).at("body").at("enum").at("variants").at(1).at("name"), "Red");
    EXPECT_EQ(types.back().at("key"), "result");
    EXPECT_EQ(types.back().at("generics").at(0).at("name"), "T");
    EXPECT_EQ(types.back().at("body").at("record").at("fields").at(0).at("ty"),
              (nlohmann::json{{"generic", "T"}}));
}

}  // namespace
}  // namespace wim_dax::bindings
