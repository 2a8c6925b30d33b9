#include "bindings/signature_routines.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "app/storage/model_storage_record_fields.h"
#include "bindings/command_signature.h"
#include "history/subtitles_record_fields.h"
#include "settings/record_fields.h"

namespace wim_dax::bindings {
namespace {

using commands::router::Signature;
using Done = std::expected<void, std::string>;
template <typename T>
using Fallible = std::expected<T, std::string>;
using Text = std::string;
using NullableText = std::optional<Text>;

using Routine = std::expected<RowShapes, std::string> (*)(std::span<const std::string_view>);

template <typename S>
std::expected<RowShapes, std::string> shapes_of(std::span<const std::string_view> keys) {
    if (keys.size() != S::kArity) {
        return std::unexpected("the row names " + std::to_string(keys.size()) +
                               " argument keys for a routine of " + std::to_string(S::kArity));
    }
    return RowShapes{S::arguments_over(keys), S::result()};
}

constexpr std::array<std::pair<Signature, Routine>, 22> kRoutines{{
    {Signature::FlagSetter, shapes_of<CommandSignature<Done(bool)>>},
    {Signature::Float32Setter, shapes_of<CommandSignature<Done(float)>>},
    {Signature::TextSetter, shapes_of<CommandSignature<Done(Text)>>},
    {Signature::FilePathSetter, shapes_of<CommandSignature<Done(std::filesystem::path)>>},
    {Signature::NullableTextSetter, shapes_of<CommandSignature<Done(NullableText)>>},
    {Signature::TextListSetter, shapes_of<CommandSignature<Done(std::vector<Text>)>>},
    {Signature::Uint32Setter, shapes_of<CommandSignature<Done(std::uint32_t)>>},
    {Signature::TwoTextSetter, shapes_of<CommandSignature<Done(Text, Text)>>},
    {Signature::NoArguments, shapes_of<CommandSignature<Done()>>},
    {Signature::TextResult, shapes_of<CommandSignature<Fallible<Text>()>>},
    {Signature::TextOfText, shapes_of<CommandSignature<Fallible<Text>(Text)>>},
    {Signature::TextOfTwoTexts, shapes_of<CommandSignature<Fallible<Text>(Text, Text)>>},
    {Signature::TextOfTextAndBytes,
     shapes_of<CommandSignature<Fallible<Text>(Text, std::vector<std::uint8_t>)>>},
    {Signature::NullableTextResult, shapes_of<CommandSignature<Fallible<NullableText>()>>},
    {Signature::NullableTextOfText, shapes_of<CommandSignature<Fallible<NullableText>(Text)>>},
    {Signature::NullableTextOfNullableText,
     shapes_of<CommandSignature<Fallible<NullableText>(NullableText)>>},
    {Signature::FlagResult, shapes_of<CommandSignature<Fallible<bool>()>>},
    {Signature::FlagOfTwoTexts, shapes_of<CommandSignature<Fallible<bool>(Text, Text)>>},
    {Signature::SizeOfText, shapes_of<CommandSignature<Fallible<Size>(Text)>>},
    {Signature::StorageStatus,
     shapes_of<CommandSignature<Fallible<app::ExternalModelStorageStatus>()>>},
    {Signature::Settings, shapes_of<CommandSignature<Fallible<settings::AppSettings>()>>},
    {Signature::SubtitleExport, shapes_of<CommandSignature<Fallible<Size>(
                                    std::vector<history::TimedSegment>, std::filesystem::path)>>},
}};

std::vector<std::string_view> split_keys(std::string_view keys) {
    std::vector<std::string_view> list;
    while (!keys.empty()) {
        const auto end = keys.find("; ");
        list.push_back(keys.substr(0, end));
        keys = end == std::string_view::npos ? std::string_view{} : keys.substr(end + 2);
    }
    return list;
}

}  // namespace

std::expected<RowShapes, std::string> signature_shapes(Signature signature, std::string_view keys) {
    for (const auto& [named, routine] : kRoutines) {
        if (named == signature) {
            return routine(split_keys(keys));
        }
    }
    return std::unexpected(std::string("the row names no signature routine"));
}

}  // namespace wim_dax::bindings
