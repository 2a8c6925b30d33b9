/*
 * Runs a separate program to get a PDF's text and hands back its output or its error message. The
 * program is found through an environment variable or beside the running executable. The PDF
 * reaches it as a path argument, with the source's descriptor as standard input.
 */
#include <cstdlib>
#include <system_error>

#include "reader/builtin_readers.h"
#include "reader/reader_helper_runner.h"

namespace wim_dax::reader {

namespace {

std::filesystem::path pdf_text_program() {
    // An empty variable counts as unset.
    if (const char* program = std::getenv("WIM_DAX_PDF_TEXT"); program && *program) {
        return program;
    }
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    // For an application at /opt/app/bin/main this gives /opt/app/bin/wim_dax_pdf_text; if the
    // link cannot be read, the bare program name is left.
    return (error ? std::filesystem::path() : self.parent_path()) / "wim_dax_pdf_text";
}

}  // namespace

std::expected<std::string, std::string> read_pdf_text(const file_access::FileSource& source,
                                                      std::uint64_t time_limit_seconds) {
    // Two bytes of page separator may follow the last byte the program keeps.
    auto text = run_reader_helper({.program = pdf_text_program(),
                                   .arguments = {source.child_read_path()},
                                   .stdin_fd = source.fd()},
                                  time_limit_seconds, kPdfTextByteLimit + 2);
    if (!text) {
        return std::unexpected(text.error().message);
    }
    return std::move(*text);
}

}  // namespace wim_dax::reader
