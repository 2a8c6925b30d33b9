/*
 * Reads settings out of JSON, from parsed values or from text, with failures handed back as
 * strings. Records are filled through the field lists in `RecordTraits`; log levels, style values
 * and tunings have their own readers here, which the `WiderReader` specialisations at the end
 * call. The stored record is first read as a whole. If that fails, its members are tried one by
 * one, the bad ones are replaced by defaults and the result is read again, so that one bad value
 * does not cost the user the rest.
 */
#include "settings/settings_reader.h"

#include <array>

#include <fmt/core.h>

#include "bindings/json/json_reader.h"
#include "platform/json/json_text_source.h"
#include "platform/json/json_value_source.h"
#include "platform/text/trim.h"
#include "settings/app_settings.h"
#include "settings/record_fields.h"
#include "settings/settings_writer.h"

namespace wim_dax::settings {

// The older tuning layout in which every tuning is read: every key optional, `rate` for the
// tempo, and some values also taken from the overrides.
struct TtsVoiceTuningSettingsCompat {
    // Optional, so that `convert_tuning` can tell a key that was left out from one that holds the
    // default value.
    std::optional<float> tempo_rate;
    std::optional<float> expressiveness;
    std::optional<float> exaggeration;
    std::optional<float> randomness;
    std::optional<float> guidance;
    std::optional<float> stability;
    std::optional<float> repetition_penalty;
    std::optional<std::string> style_instructions;
    std::optional<float> rate;
    std::map<std::string, TtsStyleControlValue> advanced_overrides;
};

}  // namespace wim_dax::settings

namespace wim_dax::bindings {

// A member missing from this list is not filled from the file. The specialisation has to come
// before the first `read_record` of the type.
template <>
struct RecordTraits<settings::TtsVoiceTuningSettingsCompat> {
    static constexpr std::string_view name = "TtsVoiceTuningSettingsCompat";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"tempo_rate"}, r.tempo_rate);
        f(FieldInfo{"expressiveness"}, r.expressiveness);
        f(FieldInfo{"exaggeration"}, r.exaggeration);
        f(FieldInfo{"randomness"}, r.randomness);
        f(FieldInfo{"guidance"}, r.guidance);
        f(FieldInfo{"stability"}, r.stability);
        f(FieldInfo{"repetition_penalty"}, r.repetition_penalty);
        f(FieldInfo{"style_instructions"}, r.style_instructions);
        f(FieldInfo{"rate"}, r.rate);
        f(FieldInfo{"advanced_overrides"}, r.advanced_overrides);
    }
};

}  // namespace wim_dax::bindings

namespace wim_dax::settings {

// The one-element record around the settings in the regression settings file.
struct SettingsEnvelope {
    AppSettings settings;
};

}  // namespace wim_dax::settings

namespace wim_dax::bindings {

// `Required` turns an object without `settings` into an error; otherwise it would pass as a record
// of default settings.
template <>
struct RecordTraits<settings::SettingsEnvelope> {
    static constexpr std::string_view name = "SettingsEnvelope";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"settings", Presence::Required}, r.settings);
    }
};

}  // namespace wim_dax::bindings

namespace wim_dax::settings {
namespace {

using bindings::json_read::Done;
using bindings::json_read::kElement;
using bindings::json_read::read_record;
using bindings::json_read::read_value;
using json::expect_kind;
using json::for_each_member;
using json::JsonNumber;
using json::JsonSource;
using Kind = JsonSource::Kind;

// Takes a level name or a whole number from 1 to 5. `peek` decides between them before anything is
// consumed, so that the matching `take_` call still finds the value.
Done read_log_level(JsonSource& source, LogLevel& out) {
    constexpr std::string_view expected = "a string or integer representing log level";
    auto kind = source.peek();
    if (!kind) {
        return std::unexpected(kind.error());
    }
    if (*kind == Kind::String) {
        auto name = source.take_string();
        if (!name) {
            return std::unexpected(name.error());
        }
        auto level = log_level_from_name(*name);
        if (!level) {
            return std::unexpected(source.error(level.error()));
        }
        out = *level;
        return {};
    }
    if (*kind != Kind::Number) {
        return std::unexpected(source.invalid_type(expected));
    }
    auto number = source.take_number();
    if (!number) {
        return std::unexpected(number.error());
    }
    // A negative or fractional number such as -1 or 2.5 stops here as a wrong type, while 0 or 9
    // gets past and is refused as a wrong value.
    if (number->type != JsonNumber::Type::Unsigned) {
        return std::unexpected(source.error(fmt::format("invalid type: {}, expected {}",
                                                        json::describe_number(*number), expected)));
    }
    if (number->unsigned_value < 1 || number->unsigned_value > 5) {
        return std::unexpected(source.error(
            fmt::format("invalid value: integer `{}`, expected 1-5", number->unsigned_value)));
    }
    // The file counts from 1 and the enum from 0: 1 becomes 0 and 5 becomes 4. The range check has
    // to come first, since 0 - 1 would wrap round in an unsigned type.
    out = static_cast<LogLevel>(number->unsigned_value - 1);
    return {};
}

// The content of a style control value once its kind is known.
Done read_style_content(JsonSource& source, std::size_t kind, TtsStyleControlValue& out) {
    // `out.value` is set even after a failed read, so callers go by the returned result and not by
    // `out`. A number is kept as a float, which is the type `convert_tuning` looks for in the
    // overrides.
    switch (static_cast<TtsStyleControlValue::Kind>(kind)) {
        case TtsStyleControlValue::Kind::Number: {
            float number = 0;
            auto read = read_value(source, number, kElement);
            out.value = number;
            return read;
        }
        case TtsStyleControlValue::Kind::Boolean: {
            bool flag = false;
            auto read = read_value(source, flag, kElement);
            out.value = flag;
            return read;
        }
        case TtsStyleControlValue::Kind::Text:
            break;
    }
    std::string text;
    auto read = read_value(source, text, kElement);
    out.value = std::move(text);
    return read;
}

// The position of a name here is cast to `TtsStyleControlValue::Kind`, so the order must follow
// that enum; with two names swapped, numbers would be read as booleans, for example.
constexpr std::array<std::string_view, 3> kStyleKinds{"number", "boolean", "text"};
constexpr std::string_view kStyleExpectation = "adjacently tagged enum TtsStyleControlValue";

Done read_style_object(JsonSource& source, TtsStyleControlValue& out) {
    std::optional<std::size_t> kind;
    std::optional<JsonSource::Mark> early_value;
    // Kept apart from `early_value`, which stays empty when `kind` came first; a second `value`
    // must be noticed in both orders.
    bool have_value = false;
    auto read = for_each_member(source, [&](const std::string& key) -> Done {
        if (key == "kind") {
            if (kind) {
                return std::unexpected(source.error("duplicate field `kind`"));
            }
            auto index = source.read_unit_variant(kStyleKinds);
            if (!index) {
                return std::unexpected(index.error());
            }
            kind = *index;
            if (!early_value) {
                return {};
            }
            // The content came before its kind: read it now from where it stood.
            auto replayed = source.replay(*early_value);
            return read_style_content(*replayed, *kind, out);
        }
        if (key != "value") {
            return source.skip_value();
        }
        if (have_value) {
            return std::unexpected(source.error("duplicate field `value`"));
        }
        have_value = true;
        if (kind) {
            return read_style_content(source, *kind, out);
        }
        auto mark = source.mark_and_skip();
        if (!mark) {
            return std::unexpected(mark.error());
        }
        early_value = *mark;
        return {};
    });
    if (!read) {
        return read;
    }
    if (!kind) {
        return std::unexpected(source.error("missing field `kind`"));
    }
    if (!have_value) {
        return std::unexpected(source.error("missing field `value`"));
    }
    return {};
}

// Reads the two-element form, such as ["number", 0.8]. The name must come first here, so the
// content can be read straight away without a mark.
Done read_style_array(JsonSource& source, TtsStyleControlValue& out) {
    if (auto begun = source.begin_array(); !begun) {
        return begun;
    }
    // Closes the array before making the error, and drops the outcome of that closing, so that the
    // caller hears of the length: 0 for [], 1 for ["text"].
    const auto short_array = [&](std::size_t length) -> Done {
        (void)source.end_array();
        return std::unexpected(
            source.error(fmt::format("invalid length {}, expected {}", length, kStyleExpectation)));
    };
    auto more = source.next_element();
    if (!more) {
        return std::unexpected(more.error());
    }
    if (!*more) {
        return short_array(0);
    }
    if (auto tag = expect_kind(source, Kind::String, "variant identifier"); !tag) {
        return tag;
    }
    auto name = source.take_string();
    if (!name) {
        return std::unexpected(name.error());
    }
    std::size_t kind = kStyleKinds.size();
    for (std::size_t i = 0; i < kStyleKinds.size(); ++i) {
        if (kStyleKinds[i] == *name) {
            kind = i;
        }
    }
    if (kind == kStyleKinds.size()) {
        return std::unexpected(source.error(json::unknown_variant_message(*name, kStyleKinds)));
    }
    more = source.next_element();
    if (!more) {
        return std::unexpected(more.error());
    }
    if (!*more) {
        return short_array(1);
    }
    if (auto read = read_style_content(source, kind, out); !read) {
        return read;
    }
    return source.end_array();
}

Done read_style_value(JsonSource& source, TtsStyleControlValue& out) {
    auto kind = source.peek();
    if (!kind) {
        return std::unexpected(kind.error());
    }
    if (*kind == Kind::Object) {
        return read_style_object(source, out);
    }
    if (*kind == Kind::Array) {
        return read_style_array(source, out);
    }
    return std::unexpected(source.invalid_type(kStyleExpectation));
}

// The first source of each tuning value that is set, else its default.
TtsVoiceTuningSettings convert_tuning(TtsVoiceTuningSettingsCompat compat) {
    // A reference into `compat`, used by both lookups below, so the map may be moved out only
    // after the last of them.
    const auto& overrides = compat.advanced_overrides;
    // An entry of another kind counts as absent: a `speed` stored as text falls through to the
    // default instead of failing the read.
    const auto number_entry = [&](const char* key) -> std::optional<float> {
        const auto found = overrides.find(key);
        if (found == overrides.end() || !std::holds_alternative<float>(found->second.value)) {
            return std::nullopt;
        }
        return std::get<float>(found->second.value);
    };
    const auto text_entry = [&](const char* key) -> std::optional<std::string> {
        const auto found = overrides.find(key);
        if (found == overrides.end() || !std::holds_alternative<std::string>(found->second.value)) {
            return std::nullopt;
        }
        return std::get<std::string>(found->second.value);
    };
    TtsVoiceTuningSettings tuning;
    // The current key wins, then `rate`, then the `speed` override. With no `tempo_rate`, a `rate`
    // of 1.2 and a `speed` of 1.5, the tempo is 1.2.
    tuning.tempo_rate = compat.tempo_rate.or_else([&] { return compat.rate; })
                            .or_else([&] { return number_entry("speed"); })
                            .value_or(1.0f);
    tuning.expressiveness = compat.expressiveness.value_or(0.5f);
    tuning.exaggeration =
        compat.exaggeration.or_else([&] { return number_entry("exaggeration"); }).value_or(0.5f);
    tuning.randomness =
        compat.randomness.or_else([&] { return number_entry("temperature"); }).value_or(0.7f);
    tuning.guidance =
        compat.guidance.or_else([&] { return number_entry("cfg_weight"); }).value_or(0.5f);
    tuning.stability = compat.stability.value_or(0.5f);
    tuning.repetition_penalty =
        compat.repetition_penalty.or_else([&] { return number_entry("repetition_penalty"); })
            .value_or(1.2f);
    // The choice is made before the trimming, so a `style_instructions` of spaces still keeps the
    // override from being asked.
    tuning.style_instructions = text::non_empty_trimmed(
        compat.style_instructions.or_else([&] { return text_entry("style_instructions"); }));
    // The overrides are handed on whole, with the entries used above still among them.
    tuning.advanced_overrides = std::move(compat.advanced_overrides);
    return tuning;
}

Done read_tuning(JsonSource& source, TtsVoiceTuningSettings& out) {
    TtsVoiceTuningSettingsCompat compat;
    if (auto read = read_record(source, compat); !read) {
        return read;
    }
    // Assigned only after a full read, so a failure leaves `out` as it was.
    out = convert_tuning(std::move(compat));
    return {};
}

}  // namespace

std::expected<AppSettings, std::string> deserialize_app_settings(const nlohmann::json& value) {
    json::JsonValueSource source(value);
    AppSettings settings;
    if (auto read = read_record(source, settings); !read) {
        return std::unexpected(read.error());
    }
    return settings;
}

// If one member holds a log level of 9, say, the first read fails, the loop names that member, its
// default takes its place, and the second read gives settings in which the other members keep
// their stored values. `unread` tells the caller what was replaced and is empty when the first
// read succeeded.
std::expected<StoredSettings, std::string> read_stored_settings_fields(
    const nlohmann::json& value) {
    auto whole = deserialize_app_settings(value);
    if (whole || !value.is_object()) {
        if (!whole) {
            return std::unexpected(whole.error());
        }
        return StoredSettings{.settings = std::move(*whole), .unread = {}};
    }
    // Each member alone tells which ones hold what their field cannot take.
    const auto& infos = bindings::field_infos<AppSettings>();
    std::vector<UnreadField> unread;
    AppSettings scratch;
    for (const auto& [key, member] : value.items()) {
        // The number of fields stands for a key no field has. Such members are passed over and
        // stay in the record.
        const std::size_t index = bindings::json_read::match_key<AppSettings>(key);
        if (index == infos.size()) {
            continue;
        }
        json::JsonValueSource source(member);
        if (auto read = bindings::json_read::read_field(source, scratch, index); !read) {
            // The field's own key is noted, whichever spelling the file used, since the repair and
            // the notices go by that key.
            unread.push_back({std::string(infos[index].key), read.error()});
        }
    }
    // The loop sees just the members that are there, so a required field that is missing, for one,
    // leaves the list empty. With nothing to replace, the first error is the answer.
    if (unread.empty()) {
        return std::unexpected(whole.error());  // a fault of the whole record
    }
    const auto defaults = default_settings_json_value();
    if (!defaults) {
        return std::unexpected(defaults.error());
    }
    nlohmann::json repaired = value;
    for (const auto& field : unread) {
        const std::size_t index = bindings::json_read::match_key<AppSettings>(field.key);
        // Both spellings go before the default is put in. A leftover alias would bring the
        // unreadable value back into the second read, or stand beside the key as a second source
        // for the same field.
        repaired.erase(std::string(infos[index].key));
        if (!infos[index].alias.empty()) {
            repaired.erase(std::string(infos[index].alias));
        }
        if (const auto found = defaults->find(field.key); found != defaults->end()) {
            repaired[field.key] = *found;
        }
    }
    auto settings = deserialize_app_settings(repaired);
    // A fault of the whole record can remain beside the replaced fields, so the second read may
    // fail as well.
    if (!settings) {
        return std::unexpected(settings.error());
    }
    return StoredSettings{.settings = std::move(*settings), .unread = std::move(unread)};
}

std::expected<AppSettings, std::string> parse_settings_envelope(std::string_view text) {
    json::JsonTextSource source(text);
    SettingsEnvelope envelope;
    if (auto read = read_record(source, envelope); !read) {
        return std::unexpected(read.error());
    }
    if (auto finished = source.finish(); !finished) {
        return std::unexpected(finished.error());
    }
    // The move is spelled out because a member of a local is not moved on return by itself.
    return std::move(envelope.settings);
}

// For a single value rather than the whole settings. The body stands in this file, so other files
// can use it just for the types instantiated below.
template <typename T>
std::expected<T, std::string> read_settings_value(const nlohmann::json& value) {
    json::JsonValueSource source(value);
    T out{};
    if (auto read = read_value(source, out, kElement); !read) {
        return std::unexpected(read.error());
    }
    return out;
}

// A further type needs its own line here; without one, a call from another file compiles but does
// not link.
template std::expected<ShortcutBinding, std::string> read_settings_value(const nlohmann::json&);
template std::expected<PostProcessProvider, std::string> read_settings_value(const nlohmann::json&);
template std::expected<LLMPrompt, std::string> read_settings_value(const nlohmann::json&);
template std::expected<DictionaryEntry, std::string> read_settings_value(const nlohmann::json&);
template std::expected<ToneDefinition, std::string> read_settings_value(const nlohmann::json&);
template std::expected<WriteRuleMatchers, std::string> read_settings_value(const nlohmann::json&);
template std::expected<WriteRuleOverrides, std::string> read_settings_value(const nlohmann::json&);
template std::expected<WriteRule, std::string> read_settings_value(const nlohmann::json&);
template std::expected<Snippet, std::string> read_settings_value(const nlohmann::json&);
template std::expected<WatchFolderConfig, std::string> read_settings_value(const nlohmann::json&);
template std::expected<TtsVoicePreset, std::string> read_settings_value(const nlohmann::json&);
template std::expected<TtsVoicePresetInput, std::string> read_settings_value(const nlohmann::json&);
template std::expected<TtsVoiceTuningSettings, std::string> read_settings_value(
    const nlohmann::json&);
template std::expected<TtsStyleControlValue, std::string> read_settings_value(
    const nlohmann::json&);
template std::expected<LogLevel, std::string> read_settings_value(const nlohmann::json&);
template std::expected<ModelUnloadTimeout, std::string> read_settings_value(const nlohmann::json&);
template std::expected<WatchFolderOutputFormat, std::string> read_settings_value(
    const nlohmann::json&);

}  // namespace wim_dax::settings

namespace wim_dax::bindings {

// Defined in this file because `read_log_level` and the other two readers sit in an unnamed
// namespace that no other file can reach.
json::ReadResult<void> WiderReader<settings::LogLevel>::read(json::JsonSource& source,
                                                             settings::LogLevel& out) {
    return settings::read_log_level(source, out);
}

json::ReadResult<void> WiderReader<settings::TtsStyleControlValue>::read(
    json::JsonSource& source, settings::TtsStyleControlValue& out) {
    return settings::read_style_value(source, out);
}

json::ReadResult<void> WiderReader<settings::TtsVoiceTuningSettings>::read(
    json::JsonSource& source, settings::TtsVoiceTuningSettings& out) {
    return settings::read_tuning(source, out);
}

}  // namespace wim_dax::bindings
