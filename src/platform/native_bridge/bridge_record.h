#pragma once

// The records of the bridge functions: zero-filled with malloc, every text a strdup'ed copy.

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace wim_dax::platform::native_bridge {

// A heap copy of the text for a record; null only when memory runs out.
char* copy_bridge_text(std::string_view text);

// A zero-filled record, never null: without memory for a few bytes the process ends here
// rather than hand a null record to a caller that never expects one.
template <typename Record>
Record* new_bridge_record() {
    void* memory = std::malloc(sizeof(Record));
    if (memory == nullptr) {
        std::abort();
    }
    std::memset(memory, 0, sizeof(Record));
    return static_cast<Record*>(memory);
}

// A record with status 0 and this error.
template <typename Record>
Record* failure_record(std::string_view message) {
    Record* record = new_bridge_record<Record>();
    record->error = copy_bridge_text(message);
    return record;
}

// Frees the named pointer fields, then the record; null does nothing.
template <typename Record, typename... Fields>
void release_bridge_record(Record* record, Fields... fields) {
    if (record == nullptr) {
        return;
    }
    (std::free(record->*fields), ...);
    std::free(record);
}

}  // namespace wim_dax::platform::native_bridge
