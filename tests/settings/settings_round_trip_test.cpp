/*
 * Checks that settings survive being written and read back, both for the defaults and for a copy
 * whose fields were altered. ChangeEverything walks a record through RecordTraits to make that
 * copy; the first test guards it, since a field left at its default could be dropped unseen. The
 * next tests send both records through the writers, as a JSON value and as text, and compare what
 * the readers return with as_written. The two written forms are also compared with each other,
 * floats by their 32-bit value.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/field/post_process_api_keys.h"
#include "settings/record_fields.h"
#include "settings/settings_reader.h"
#include "settings/settings_writer.h"

namespace wim_dax::settings {
namespace {

// Changes every value it is given, down to the members of nested records, so that a field the
// writers or readers drop shows up as a difference.
struct ChangeEverything {
    void operator()(bool& v) const { v = !v; }
    // Puts characters that JSON must escape next to a two-byte UTF-8 letter, so an escaping error
    // shows up as a difference.
    void operator()(std::string& v) const { v += "-\xC3\xA9\"\\\n\x1f!"; }
    void operator()(std::filesystem::path& v) const { v = "/home/me/\xC3\xA9 notes"; }
    // 1.0 becomes 0.8. A default of 0.6 would stay about where it is (0.6 * 0.5 + 0.3), as 0.25
    // would in the double version, so such a field would need another formula.
    void operator()(float& v) const { v = v * 0.5f + 0.3f; }
    void operator()(double& v) const { v = v * 0.5 + 0.125; }
    // No integer maps to itself here: 0 becomes -7 and -7 becomes 0.
    void operator()(std::int32_t& v) const { v = -v - 7; }
    template <typename U>
    requires std::is_unsigned_v<U> &&(!std::is_same_v<U, bool>)void operator()(U& v) const {
        // Narrow types are promoted to int for the sum, so the cast wraps them: a uint8_t of 254
        // becomes 1.
        v = static_cast<U>(v + 3);
    }
    template <SettingsEnum E>
    void operator()(E& v) const {
        // Steps to the next enumerator, and from the last to the first: with three names, 2
        // becomes (2 + 1) % 3 = 0. This needs values that run from 0 without gaps, and at least
        // two names.
        v = static_cast<E>((static_cast<std::size_t>(v) + 1) % EnumNames<E>::names.size());
    }
    void operator()(TtsStyleControlValue& v) const { v.value = std::string("bright"); }
    void operator()(TtsVoiceTuningSettings& tuning) const {
        RecordTraits<TtsVoiceTuningSettings>::fields(
            tuning, [&](const FieldInfo&, auto& member) { (*this)(member); });
    }
    template <typename T>
    void operator()(std::optional<T>& v) const {
        // An empty optional is filled first, so that the value inside is written and read as well.
        if (!v) {
            v.emplace();
        }
        (*this)(*v);
    }
    template <typename T>
    void operator()(std::vector<T>& v) const {
        for (auto& element : v) {
            (*this)(element);
        }
        // The appended element is altered too, so even an empty list ends up with content to
        // compare.
        T added{};
        (*this)(added);
        v.push_back(added);
    }
    template <typename T>
    void operator()(std::map<std::string, T>& v) const {
        for (auto& [key, value] : v) {
            (*this)(value);
        }
        T added{};
        (*this)(added);
        v["zz added"] = added;
    }
    template <SettingsRecord R>
    requires(!std::is_same_v<R, TtsVoiceTuningSettings>) void operator()(R& record) const {
        RecordTraits<R>::fields(record, [&](const FieldInfo&, auto& member) { (*this)(member); });
    }
};

AppSettings changed_settings() {
    AppSettings settings = default_settings();
    ChangeEverything{}(settings);
    return settings;
}

// What survives writing: the API keys are never written, so they read back as the defaults.
AppSettings as_written(AppSettings settings) {
    // Taken from AppSettings{} and not from default_settings(), because a member absent from the
    // JSON is read as the field's own default.
    settings::field::post_process_api_keys(settings) = AppSettings{}.post_process_api_keys;
    return settings;
}

TEST(SettingsRoundTrip, EveryFieldIsChangedByTheFixture) {
    const AppSettings before = default_settings();
    const AppSettings after = changed_settings();
    std::size_t index = 0;
    std::vector<std::string_view> unchanged;
    // Fields can differ in type, so they can't be paired by a plain loop. For each field the other
    // record is walked again, and the one at the same position is compared; if constexpr keeps
    // unlike types from being compiled against each other.
    RecordTraits<AppSettings>::fields(after, [&](const FieldInfo& info, const auto& member) {
        std::size_t at = 0;
        RecordTraits<AppSettings>::fields(before, [&](const FieldInfo&, const auto& other) {
            if constexpr (std::is_same_v<decltype(member), decltype(other)>) {
                if (at == index && member == other) {
                    unchanged.push_back(info.key);
                }
            }
            ++at;
        });
        ++index;
    });
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(unchanged.empty()) << unchanged.front();
}

TEST(SettingsRoundTrip, ValueFormReadsBackEqual) {
    for (const AppSettings& settings : {default_settings(), changed_settings()}) {
        const auto value = settings_to_json_value(settings);
        ASSERT_TRUE(value) << value.error();
        const auto read = deserialize_app_settings(*value);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, as_written(settings));
        // Through the stored text as well.
        const auto reparsed = deserialize_app_settings(nlohmann::json::parse(value->dump()));
        ASSERT_TRUE(reparsed) << reparsed.error();
        EXPECT_EQ(*reparsed, as_written(settings));
    }
}

TEST(SettingsRoundTrip, TextFormReadsBackEqual) {
    for (const AppSettings& settings : {default_settings(), changed_settings()}) {
        const auto text = settings.serialize();
        ASSERT_TRUE(text) << text.error();
        // The text form is the bare record, so it is wrapped in the "settings" member that the
        // envelope reader looks for.
        const auto read = parse_settings_envelope("{\"settings\":" + *text + "}");
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, as_written(settings));
        const auto parsed = parse_json_text(*text);
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(deserialize_app_settings(*parsed).value(), as_written(settings));
    }
}

// Equal, counting a stored float and a text float equal when they are the same 32-bit value.
bool same_up_to_f32(const nlohmann::json& stored, const nlohmann::json& text) {
    // A stored 0.8500000238418579 and a text 0.85 are different doubles but the same float, so
    // they count as equal.
    if (stored.is_number_float() && text.is_number()) {
        return static_cast<float>(stored.get<double>()) == static_cast<float>(text.get<double>());
    }
    // nlohmann has separate types for signed and unsigned integers, so a stored signed 5 and a
    // parsed, hence unsigned, 5 are different here although == would accept them.
    if (stored.type() != text.type() || stored.size() != text.size()) {
        return false;
    }
    if (stored.is_object()) {
        // The sizes already match, so finding each stored key in the text proves that the key sets
        // are equal.
        for (const auto& [key, member] : stored.items()) {
            if (!text.contains(key) || !same_up_to_f32(member, text[key])) {
                return false;
            }
        }
        return true;
    }
    if (stored.is_array()) {
        for (std::size_t i = 0; i < stored.size(); ++i) {
            if (!same_up_to_f32(stored[i], text[i])) {
                return false;
            }
        }
        return true;
    }
    return stored == text;
}

TEST(SettingsRoundTrip, BothFormsHoldTheSameMembersAndValues) {
    const AppSettings settings = changed_settings();
    const auto value = settings_to_json_value(settings).value();
    const auto text = nlohmann::json::parse(settings.serialize().value());
    std::set<std::string> written;
    for (const auto& info : field_infos<AppSettings>()) {
        if (info.written) {
            written.emplace(info.key);
        }
    }
    std::set<std::string> members;
    for (const auto& [key, member] : value.items()) {
        members.insert(key);
    }
    EXPECT_EQ(members, written) << "every written field of the table and nothing else";
    EXPECT_TRUE(same_up_to_f32(value, text));
}

TEST(SettingsRoundTrip, StoredTextIsTheStoredValueWithSortedMembers) {
    for (const AppSettings& settings : {default_settings(), changed_settings()}) {
        const auto text = stored_settings_text(settings);
        ASSERT_TRUE(text) << text.error();
        // Compared exactly, without the float tolerance above: this text has to carry the full
        // double.
        EXPECT_EQ(nlohmann::json::parse(*text), settings_to_json_value(settings).value());
        std::vector<std::string> keys;
        // ordered_json keeps the order of the text. Plain json sorts its keys while parsing and
        // would hide a wrong order.
        const auto ordered = nlohmann::ordered_json::parse(*text);
        for (const auto& [key, value] : ordered.items()) {
            keys.push_back(key);
        }
        EXPECT_TRUE(std::ranges::is_sorted(keys));
    }
    // The float 0.85 widened to double, with the digits that bring back that same double.
    EXPECT_NE(stored_settings_text(default_settings())->find("\"tts_volume\":0.8500000238418579"),
              std::string::npos);
}

}  // namespace
}  // namespace wim_dax::settings
