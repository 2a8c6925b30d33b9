/*
 * Announces the outcome of rule resolution as one of two named events, so a listener hears about a
 * cleared rule too.
 */
#include "text_rules/write_rule_events.h"

#include "platform/log/log.h"

namespace wim_dax::text_rules {

void emit_write_rule_match(platform::EventSink& events,
                           const std::optional<ResolvedWriteRule>& resolved) {
    const char* name = resolved ? "write-rule-matched" : "write-rule-cleared";
    // Without a rule the payload is JSON null, not an empty object.
    const nlohmann::json payload =
        resolved ? nlohmann::json(resolved_write_rule_json(*resolved)) : nlohmann::json();
    if (auto sent = events.emit(name, payload); !sent) {
        log::warn("wim_dax::actions::write_rules", "Failed to emit {}: {}", name, sent.error());
    }
}

}  // namespace wim_dax::text_rules
