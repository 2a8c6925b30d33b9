// Opens the document named by its argument as the running app would, with the data folder of
// its environment, and prints it as stored JSON; the error text and status 1 on failure.
#include <cstdio>

#include "reader/reader_document_cache.h"
#include "reader/reader_extraction.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: reader_document_dump PATH\n", stderr);
        return 2;
    }
    auto document = wim_dax::reader::read_reader_document(nullptr, argv[1]);
    if (!document) {
        std::fprintf(stderr, "%s\n", document.error().c_str());
        return 1;
    }
    auto text = wim_dax::reader::encode_reader_document(*document);
    if (!text) {
        std::fprintf(stderr, "%s\n", text.error().c_str());
        return 1;
    }
    std::printf("%s\n", text->c_str());
    return 0;
}
