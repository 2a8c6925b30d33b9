#include "platform/kv_store/store_members.h"

#include "platform/json/json_text.h"
#include "platform/json/json_text_source.h"

namespace wim_dax::kv_store {

std::expected<LoadedMembers, std::string> read_store_members(std::string_view text,
                                                             const MemberBudget& budget) {
    json::JsonTextSource source(text);
    const auto kind = source.peek();
    if (!kind) {
        return std::unexpected(kind.error());
    }
    if (*kind != json::JsonSource::Kind::Object) {
        return std::unexpected("it does not hold a JSON object");
    }
    LoadedMembers loaded;
    std::size_t own_left = budget.own_bytes;
    std::size_t foreign_left = budget.foreign_bytes;
    auto read = json::for_each_member(source, [&](std::string key) -> json::ReadResult<void> {
        const bool own = budget.own.contains(key);
        std::size_t& left = own ? own_left : foreign_left;
        // Measured while skipped, so that a member beyond the budget is never built.
        auto mark = source.mark_and_skip();
        if (!mark) {
            return std::unexpected(mark.error());
        }
        const std::size_t size = source.offset() - mark->offset;
        if (size > left) {
            ++loaded.dropped;
            loaded.own_dropped += own ? 1 : 0;
            loaded.dropped_bytes += size;
            if (loaded.dropped_keys.size() < kDroppedKeysNamed) {
                loaded.dropped_keys.push_back(std::move(key));
            }
            return {};
        }
        left -= size;
        auto value = json::read_json_value(*source.replay(*mark));
        if (!value) {
            return std::unexpected(value.error());
        }
        loaded.members[std::move(key)] = std::move(*value);
        return {};
    });
    if (!read) {
        return std::unexpected(read.error());
    }
    if (auto finished = source.finish(); !finished) {
        return std::unexpected(finished.error());
    }
    return loaded;
}

}  // namespace wim_dax::kv_store
