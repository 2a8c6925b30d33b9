#pragma once

#include <optional>

#include "platform/bridge/event_sink.h"
#include "text_rules/write_rule_records.h"

namespace wim_dax::text_rules {

// "write-rule-matched" with the resolved rule, or "write-rule-cleared" with null when no rule
// applies. A failed emit is logged, not returned.
void emit_write_rule_match(platform::EventSink& events,
                           const std::optional<ResolvedWriteRule>& resolved);

}  // namespace wim_dax::text_rules
