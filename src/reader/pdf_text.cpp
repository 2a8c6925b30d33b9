#include <memory>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include "reader/builtin_readers.h"

namespace wim_dax::reader {

namespace {

// A document poppler cannot read is a placeholder for the Reader, not a console message.
void ignore_poppler_message(const std::string&, void*) {}

}  // namespace

std::expected<std::string, std::string> read_pdf_text(const std::filesystem::path& path) {
    static const bool quiet = [] {
        poppler::set_debug_error_function(ignore_poppler_message, nullptr);
        return true;
    }();
    (void)quiet;
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.native()));
    if (!document) {
        return std::unexpected(std::string("poppler could not load the document"));
    }
    if (document->is_locked()) {
        return std::unexpected(std::string("the document is locked by a password"));
    }
    std::string text;
    const int pages = document->pages();
    for (int index = 0; index < pages; ++index) {
        std::unique_ptr<poppler::page> page(document->create_page(index));
        if (!page) {
            continue;
        }
        const auto bytes = page->text().to_utf8();
        if (!text.empty()) {
            text += "\n\n";
        }
        text.append(bytes.begin(), bytes.end());
    }
    return text;
}

}  // namespace wim_dax::reader
