#include "http_api/routes/reader_document_list_route.h"

#include <string>

#include "http_api/record_response.h"
#include "http_api/route_state.h"
#include "http_api/token_guard.h"
#include "platform/tasks/task_runtime.h"
#include "reader/reader_library_commands.h"
#include "reader/reader_record_fields.h"

namespace wim_dax::http_api {

// The same listing the Reader page runs, on the runtime's blocking pool.
ApiResponse reader_document_list_route(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    const auto documents =
        reader::list_reader_documents(request.state.managers().runtime.lock().get());
    if (!documents) {
        return api_error(500, documents.error());
    }
    return record_response(*documents);
}

}  // namespace wim_dax::http_api
