#pragma once

// The Reader library as its page sees it: the stored entries, and removing one document with
// its caches while the user's own file stays untouched.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "reader/reader_document.h"

namespace wim_dax::tasks {
class TaskRuntime;
}

namespace wim_dax::reader {

// Blocking. A library that is missing or does not read lists as empty.
std::expected<std::vector<ReaderStoredDocument>, std::string> list_reader_documents_job();

// Blocking.
std::expected<void, std::string> remove_reader_document_job(std::string_view id);

// The jobs on the runtime's blocking pool (on the caller's thread without one).
std::expected<std::vector<ReaderStoredDocument>, std::string> list_reader_documents(
    tasks::TaskRuntime* runtime);
std::expected<void, std::string> remove_reader_document(tasks::TaskRuntime* runtime,
                                                        std::string id);

}  // namespace wim_dax::reader
