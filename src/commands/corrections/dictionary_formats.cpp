/*
 * Turns parsed JSON and property lists into dictionary entries, each a pair of original and
 * corrected text. Both readers try a mapping as a single record first, matching its normalized
 * field names against the alias tables, and only then search known container keys, calling
 * themselves on what they find. Terms are cleaned on the way, and whatever gives no complete pair
 * is skipped without an error. Removing duplicates is a separate step that the readers do not take
 * themselves.
 */
#include "commands/corrections/dictionary_formats.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/json/shortest_float.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"

namespace wim_dax::commands::corrections {
namespace {

using FieldMap = std::unordered_map<std::string, std::string>;

// Order is priority: the first alias present decides. Aliases must be written in normalized form,
// lower case without spaces, hyphens or underscores, or they can never match; "Source Term" is
// found as "sourceterm".
constexpr auto kOriginalAliases =
    std::to_array<std::string_view>({"original", "spoken", "shortcut", "replace", "from", "trigger",
                                     "input", "source", "sourceterm", "term"});
constexpr auto kCorrectedAliases =
    std::to_array<std::string_view>({"corrected", "written", "phrase", "with", "to", "replacement",
                                     "output", "word", "target", "targetterm", "translation"});
// Unlike the aliases, container keys are looked up exactly as spelled, so case and underscores
// count.
constexpr auto kJsonContainers = std::to_array<std::string_view>(
    {"corrections", "dictionary", "entries", "replacements", "items", "personal_dictionary"});
constexpr auto kPlistContainers =
    std::to_array<std::string_view>({"NSUserDictionaryReplacementItems", "NSUserReplacementItems",
                                     "replacements", "entries", "dictionary", "items"});

// Removes every leading and trailing c, not just one pair; a text made only of c becomes empty.
std::string_view strip_both_ends(std::string_view text, char c) {
    while (!text.empty() && text.front() == c) {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == c) {
        text.remove_suffix(1);
    }
    return text;
}

// The first alias present; a blank value there means none, without trying later aliases.
template <std::size_t N>
std::optional<std::string> first_alias(const FieldMap& fields,
                                       const std::array<std::string_view, N>& aliases) {
    for (const std::string_view alias : aliases) {
        const auto found = fields.find(std::string(alias));
        if (found == fields.end()) {
            continue;
        }
        const std::string_view value = text::trim(found->second);
        return value.empty() ? std::nullopt : std::optional<std::string>(value);
    }
    return std::nullopt;
}

// The corrected text is required, the original is not. {"word": "Kubernetes"} gives Kubernetes for
// both sides, and a blank original falls back the same way, but a record with only an original
// gives nothing.
std::optional<DictionaryImportEntry> entry_from_record(const FieldMap& fields) {
    const auto corrected = first_alias(fields, kCorrectedAliases);
    if (!corrected) {
        return std::nullopt;
    }
    const auto original = first_alias(fields, kOriginalAliases);
    return dictionary_entry_from_pair(original.value_or(*corrected), *corrected);
}

// Numbers and booleans are taken as their JSON text, so 42 becomes "42". Null, arrays and objects
// have no text, and their field is left out of the record.
std::optional<std::string> json_field_text(const nlohmann::json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number() || value.is_boolean()) {
        return value.dump();
    }
    return std::nullopt;
}

std::optional<DictionaryImportEntry> json_record(const nlohmann::json& object) {
    FieldMap fields;
    for (const auto& [key, value] : object.items()) {
        if (auto text = json_field_text(value)) {
            // Keys that normalize alike overwrite each other. The object iterates in sorted key
            // order, so with both "From" and "from" present the value of "from" stays.
            fields.insert_or_assign(normalize_dictionary_field_name(key), std::move(*text));
        }
    }
    return entry_from_record(fields);
}

void append(std::vector<DictionaryImportEntry>& to, std::vector<DictionaryImportEntry> more) {
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

std::vector<DictionaryImportEntry> json_object_entries(const nlohmann::json& object) {
    // A record wins over everything else: an object with a usable "word" field gives that one
    // entry, even if it also has an "entries" list.
    if (auto single = json_record(object)) {
        return {std::move(*single)};
    }
    std::vector<DictionaryImportEntry> entries;
    // All containers present are gathered, in the table's order. A container may itself be an
    // object: {"dictionary": {"teh": "the"}} comes back through the plain mapping below as teh and
    // the.
    for (const std::string_view key : kJsonContainers) {
        if (const auto found = object.find(std::string(key)); found != object.end()) {
            append(entries, dictionary_entries_from_json(*found));
        }
    }
    if (!entries.empty()) {
        return entries;
    }
    // A plain mapping of spoken to written forms.
    for (const auto& [key, value] : object.items()) {
        if (value.is_string()) {
            const std::string name = clean_dictionary_term(key);
            const std::string text = clean_dictionary_term(value.get<std::string>());
            if (!name.empty() && !text.empty()) {
                entries.push_back({name, text});
            }
        }
    }
    return entries;
}

// Drops a trailing ".0" so that a whole number reads as one: "42.0" becomes "42", while "1.5"
// stays.
std::string plist_real_text(double value) {
    std::string text = json::format_shortest(value);
    if (text.ends_with(".0")) {
        text.resize(text.size() - 2);
    }
    return text;
}

// Owns a string that libplist allocated for the caller, and frees it on every way out of the
// scope. Freeing null does nothing, so an unfilled one is fine.
struct PlistString {
    char* text = nullptr;
    ~PlistString() { std::free(text); }
};

std::optional<std::string> plist_field_text(plist_t value) {
    switch (plist_get_node_type(value)) {
        case PLIST_STRING: {
            PlistString s;
            plist_get_string_val(value, &s.text);
            return std::string(s.text != nullptr ? s.text : "");
        }
        // A stored value with all 64 bits set therefore comes out as "-1".
        case PLIST_UINT: {
            std::uint64_t number = 0;
            plist_get_uint_val(value, &number);
            // The reader keeps signed integers in these 64 bits.
            return std::to_string(static_cast<std::int64_t>(number));
        }
        case PLIST_REAL: {
            double number = 0;
            plist_get_real_val(value, &number);
            return plist_real_text(number);
        }
        case PLIST_BOOLEAN: {
            std::uint8_t flag = 0;
            plist_get_bool_val(value, &flag);
            return flag != 0 ? "true" : "false";
        }
        default:
            return std::nullopt;
    }
}

std::optional<DictionaryImportEntry> plist_record(plist_t dict) {
    FieldMap fields;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(dict, &iter);
    while (true) {
        PlistString key;
        plist_t value = nullptr;
        plist_dict_next_item(dict, iter, &key.text, &value);
        // A null value marks the end of the dictionary. The value is declared anew in each round,
        // so one left from the round before cannot hide the end.
        if (value == nullptr) {
            break;
        }
        if (auto text = plist_field_text(value)) {
            fields.insert_or_assign(normalize_dictionary_field_name(key.text), std::move(*text));
        }
    }
    // The iterator belongs to the caller; the values read through it still belong to the
    // dictionary and are not freed.
    std::free(iter);
    return entry_from_record(fields);
}

}  // namespace

// The second trim is needed because removing quotes can uncover spaces: "'teh '" loses its double
// quotes, then its single quotes, and then the space that was inside them.
std::string clean_dictionary_term(std::string_view term) {
    std::string_view text = text::trim(term);
    text = strip_both_ends(text, '"');
    text = strip_both_ends(text, '\'');
    return std::string(text::trim(text));
}

// Brings different spellings of a field to the one form used in the alias tables: "Target-Term"
// and "target_term" both become "targetterm".
std::string normalize_dictionary_field_name(std::string_view name) {
    const std::string lower = text::to_lower(strip_both_ends(text::trim(name), '"'));
    std::string out;
    std::ranges::copy_if(lower, std::back_inserter(out),
                         [](char c) { return c != ' ' && c != '-' && c != '_'; });
    return out;
}

std::optional<DictionaryImportEntry> dictionary_entry_from_pair(std::string_view original,
                                                                std::string_view corrected) {
    std::string from = clean_dictionary_term(original);
    std::string to = clean_dictionary_term(corrected);
    // Checked after cleaning, so a term of nothing but quotes or spaces is refused too.
    if (from.empty() || to.empty()) {
        return std::nullopt;
    }
    return DictionaryImportEntry{std::move(from), std::move(to), false};
}

// Keeps the first of each set of equal entries, in the given order and with its own spelling. Case
// is ignored, so Teh/The after teh/the is dropped, but two entries that differ in exact_only both
// stay.
std::vector<DictionaryImportEntry> dedupe_dictionary_entries(
    const std::vector<DictionaryImportEntry>& entries) {
    std::unordered_set<std::string> seen;
    std::vector<DictionaryImportEntry> kept;
    for (const DictionaryImportEntry& entry : entries) {
        // The NUL cannot occur in either text, so the key is unambiguous.
        std::string key = text::to_lower(entry.original) + '\0' + text::to_lower(entry.corrected) +
                          '\0' + (entry.exact_only ? '1' : '0');
        if (seen.insert(std::move(key)).second) {
            kept.push_back(entry);
        }
    }
    return kept;
}

std::vector<DictionaryImportEntry> dictionary_entries_from_json(const nlohmann::json& value) {
    if (value.is_object()) {
        return json_object_entries(value);
    }
    std::vector<DictionaryImportEntry> entries;
    if (!value.is_array()) {
        return entries;
    }
    // Objects in an array are tried as single records only; their container keys are not searched.
    // Nested arrays, numbers and nulls are skipped.
    for (const nlohmann::json& element : value) {
        std::optional<DictionaryImportEntry> entry;
        if (element.is_string()) {
            // A bare string is a word without a misspelling, so it stands on both sides of the
            // pair.
            entry =
                dictionary_entry_from_pair(element.get<std::string>(), element.get<std::string>());
        } else if (element.is_object()) {
            entry = json_record(element);
        }
        if (entry) {
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

// Accepts null and answers with an empty list. The nodes stay the caller's; nothing read from them
// is freed here.
std::vector<DictionaryImportEntry> dictionary_entries_from_plist(plist_t value) {
    std::vector<DictionaryImportEntry> entries;
    if (value == nullptr) {
        return entries;
    }
    if (plist_get_node_type(value) == PLIST_ARRAY) {
        for (std::uint32_t i = 0; i < plist_array_get_size(value); ++i) {
            plist_t element = plist_array_get_item(value, i);
            // Only dictionaries count as elements here; a bare string in the array is skipped,
            // unlike in the JSON reader.
            if (plist_get_node_type(element) != PLIST_DICT) {
                continue;
            }
            if (auto entry = plist_record(element)) {
                entries.push_back(std::move(*entry));
            }
        }
        return entries;
    }
    if (plist_get_node_type(value) != PLIST_DICT) {
        return entries;
    }
    // As with JSON, a record comes before containers: "replace" with "omw" and "with" with "On my
    // way" makes one entry. There is no plain mapping to fall back on, so a dictionary with
    // neither gives an empty list.
    if (auto single = plist_record(value)) {
        return {std::move(*single)};
    }
    for (const std::string_view key : kPlistContainers) {
        if (plist_t found = plist_dict_get_item(value, std::string(key).c_str())) {
            append(entries, dictionary_entries_from_plist(found));
        }
    }
    return entries;
}

}  // namespace wim_dax::commands::corrections
