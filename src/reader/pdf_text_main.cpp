// wim_dax_pdf_text: prints the text of one PDF's pages, joined by blank lines, for the Reader.
// Poppler runs here rather than in the application, so that a document that makes it loop or
// grow without end is stopped by the caller's time limit and takes only this process with it.
#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <string>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include "reader/builtin_readers.h"

namespace {

// Poppler's complaints about a damaged file are not the caller's output.
void ignore_poppler_message(const std::string&, void*) {}

// Address space enough for any real document; the sanitizers reserve far more for themselves.
void limit_memory() {
#if !defined(__SANITIZE_ADDRESS__)
    const rlim_t bytes = wim_dax::reader::kHelperAddressSpaceLimit;
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
#endif
}

int fail(const char* message) {
    std::fputs(message, stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return fail("usage: wim_dax_pdf_text FILE.pdf");
    }
    limit_memory();
    poppler::set_debug_error_function(ignore_poppler_message, nullptr);
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(argv[1]));
    if (!document) {
        return fail("poppler could not load the document");
    }
    if (document->is_locked()) {
        return fail("the document is locked by a password");
    }
    std::size_t written = 0;
    const int pages = document->pages();
    for (int index = 0; index < pages && written < wim_dax::reader::kPdfTextByteLimit; ++index) {
        std::unique_ptr<poppler::page> page(document->create_page(index));
        if (!page) {
            continue;
        }
        const auto bytes = page->text().to_utf8();
        if (written > 0) {
            std::fputs("\n\n", stdout);
            written += 2;
        }
        const std::size_t take =
            std::min(bytes.size(), wim_dax::reader::kPdfTextByteLimit - written);
        std::fwrite(bytes.data(), 1, take, stdout);
        written += take;
    }
    return std::fflush(stdout) == 0 ? 0 : fail("the text could not be written");
}
