#include "text_rules/post_process_result.h"

#include "bindings/json/json_writer.h"
#include "text_rules/text_rules_record_fields.h"

namespace wim_dax::text_rules {

settings::PostProcessMode post_process_mode_for(settings::PostProcessCleanupLevel level) {
    using Level = settings::PostProcessCleanupLevel;
    return level == Level::Medium || level == Level::High ? settings::PostProcessMode::Intent
                                                          : settings::PostProcessMode::Literal;
}

nlohmann::ordered_json post_process_result_json(const PostProcessResult& result) {
    return *bindings::write_json_value(result);
}

}  // namespace wim_dax::text_rules
