/*
 * Turns DOCX, EPUB and plain text files into text for the Reader, and answers cheap questions
 * about size and type beforehand. Both package readers open the ZIP archive, compare the declared
 * sizes of its XML with kXmlSizeLimit before unpacking it, and pass the XML to
 * extract_document_xml_text. Failures come back as messages, except that a missing EPUB title is
 * tolerated and the yes-or-no checks answer false for a file they cannot open.
 */
#include "reader/builtin_readers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "reader/document_xml_text.h"
#include "reader/reader_text.h"
#include "reader/zip_archive.h"

namespace wim_dax::reader {
namespace {

// Goes by the extension alone, ignoring ASCII case: "text/ch1.XHTML" counts, "toc.ncx" does not.
bool is_content_document(std::string_view name) {
    std::string lower(name);
    std::ranges::transform(lower, lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower.ends_with(".xhtml") || lower.ends_with(".html") || lower.ends_with(".htm");
}

std::expected<ZipArchive, std::string> open_package(const file_access::FileSource& source,
                                                    std::string_view kind) {
    auto fd = open_for_reading(source.read_path());
    if (!fd) {
        return std::unexpected(fmt::format("Failed to open {}: {}", kind, fd.error()));
    }
    auto archive = ZipArchive::open(*fd);
    if (!archive) {
        return std::unexpected(fmt::format("Failed to read {}: {}", kind, archive.error()));
    }
    return archive;
}

// Where the first start tag of that qualified name begins; npos when there is none.
std::size_t find_start_tag(std::string_view xml, std::string_view name) {
    const std::string open = fmt::format("<{}", name);
    for (auto at = xml.find(open); at != std::string_view::npos; at = xml.find(open, at + 1)) {
        const auto after = at + open.size();
        // The character after the name must end it, so a search for "dc:title" passes over
        // "<dc:titles>". A tag written "<dc:title/>" is passed over too.
        if (after < xml.size() && (is_xml_space(xml[after]) || xml[after] == '>')) {
            return at;
        }
    }
    return std::string_view::npos;
}

// The raw content of the first element of that qualified name, or none.
std::optional<std::string_view> element_content(std::string_view xml, std::string_view name) {
    const auto at = find_start_tag(xml, name);
    const auto start = xml.find('>', std::min(at, xml.size()));
    // A slash just before the bracket marks an element with attributes but no content, such as
    // <dc:title id="a"/>.
    if (start == std::string_view::npos || xml[start - 1] == '/') {
        return std::nullopt;
    }
    const auto end = xml.find(fmt::format("</{}>", name), start);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    // In "<b>hi</b>" start is 2 and end is 5, so two characters are taken from position 3: "hi".
    return xml.substr(start + 1, end - start - 1);
}

// The raw value of an attribute of the first start tag of that qualified name, or none.
std::optional<std::string_view> attribute_value(std::string_view xml, std::string_view element,
                                                std::string_view name) {
    const auto at = find_start_tag(xml, element);
    // substr throws when its position lies past the end, so npos is clamped to the size. The tag
    // is then empty and the loop below finds nothing.
    const auto tag = xml.substr(std::min(at, xml.size()));
    const auto close = tag.find('>');
    const std::string key = fmt::format("{}=", name);
    for (auto found = tag.find(key); found != std::string_view::npos && found < close;
         found = tag.find(key, found + 1)) {
        const auto quote_at = found + key.size();
        // White space must come before the name, so "full-path=" does not match inside
        // "old-full-path=". The tag begins with '<', so there is a character before the match.
        if (!is_xml_space(tag[found - 1]) || quote_at >= tag.size() ||
            (tag[quote_at] != '"' && tag[quote_at] != '\'')) {
            continue;
        }
        const auto end = tag.find(tag[quote_at], quote_at + 1);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        return tag.substr(quote_at + 1, end - quote_at - 1);
    }
    return std::nullopt;
}

// An entry's text when it declares no more than the XML size limit, else none.
std::optional<std::string> bounded_entry(const ZipArchive& archive, const std::string& name) {
    // The size check reads what the archive declares, so an oversized entry is turned down before
    // read_text unpacks it.
    const auto declared = archive.declared_size(name);
    if (!declared || *declared > kXmlSizeLimit) {
        return std::nullopt;
    }
    auto text = archive.read_text(name);
    return text ? std::optional(std::move(*text)) : std::nullopt;
}

// The dc:title of the package document the container names. A book without one, or whose
// package cannot be read, is still read for its text.
std::optional<std::string> epub_title(const ZipArchive& archive) {
    // The container's rootfile element gives the package's path within the archive, and the
    // package holds the title. A break anywhere in that chain means no title, not an error.
    const auto container = bounded_entry(archive, "META-INF/container.xml");
    const auto package_path =
        container ? attribute_value(*container, "rootfile", "full-path") : std::nullopt;
    if (!package_path) {
        return std::nullopt;
    }
    const auto package = bounded_entry(archive, std::string(*package_path));
    const auto title = package ? element_content(*package, "dc:title") : std::nullopt;
    if (!title) {
        return std::nullopt;
    }
    // The content is still raw XML, so the extractor resolves its references and drops nested
    // tags. It accepts bare text without a root element.
    const auto text = extract_document_xml_text(*title, true);
    return text ? book_title(*text) : std::nullopt;
}

}  // namespace

std::expected<std::string, std::string> read_docx_text(const file_access::FileSource& source) {
    auto archive = open_package(source, "DOCX");
    if (!archive) {
        return std::unexpected(archive.error());
    }
    const std::string body = "word/document.xml";
    const auto declared = archive->declared_size(body);
    if (!declared) {
        return std::unexpected("DOCX is missing word/document.xml: " + declared.error());
    }
    if (*declared > kXmlSizeLimit) {
        // Shifting right by 20 divides by 1,048,576, so the limit of 67,108,864 bytes is shown as
        // 64 MB.
        return std::unexpected(fmt::format(
            "DOCX body is too large to read safely; the limit is {} MB.", kXmlSizeLimit >> 20));
    }
    auto xml = archive->read_text(body);
    if (!xml) {
        return std::unexpected("Failed to read DOCX body: " + xml.error());
    }
    auto text = extract_document_xml_text(*xml, false);
    if (!text) {
        return std::unexpected(text.error());
    }
    return cap_reader_text(std::move(*text));
}

std::expected<EpubBook, std::string> read_epub_book(const file_access::FileSource& source) {
    auto archive = open_package(source, "EPUB");
    if (!archive) {
        return std::unexpected(archive.error());
    }
    // Names are gathered first because archive order may differ from reading order. Byte order
    // puts "ch10.xhtml" before "ch2.xhtml".
    std::vector<std::string> names;
    const std::uint64_t count = archive->entry_count();
    for (std::uint64_t index = 0; index < count; ++index) {
        auto name = archive->name_at(index);
        if (name && is_content_document(*name)) {
            names.push_back(std::move(*name));
        }
    }
    // Byte order of the stored names is the reading order; the spine is not consulted.
    std::ranges::stable_sort(names);
    EpubBook book{.title = epub_title(*archive)};
    auto& chapters = book.chapters;
    std::size_t characters = 0;  // of the chapters joined by blank lines
    std::uint64_t total = 0;
    for (const auto& name : names) {
        const auto declared = archive->declared_size(name);
        if (!declared) {
            return std::unexpected(
                fmt::format("Failed to read EPUB entry '{}': {}", name, declared.error()));
        }
        // The sum sticks at one past the limit instead of overflowing. With 60,000,000 bytes
        // counted, 7,108,864 remain, so an entry declaring 10,000,000 sets the total to
        // kXmlSizeLimit + 1.
        total = *declared > kXmlSizeLimit - std::min(total, kXmlSizeLimit) ? kXmlSizeLimit + 1
                                                                           : total + *declared;
        // Going over the limit ends the book early and keeps the chapters read so far, whereas an
        // unreadable entry fails the whole call.
        if (total > kXmlSizeLimit) {
            break;
        }
        auto xml = archive->read_text(name);
        if (!xml) {
            return std::unexpected(
                fmt::format("Failed to decode EPUB entry '{}': {}", name, xml.error()));
        }
        auto text = extract_document_xml_text(*xml, true);
        if (!text) {
            return std::unexpected(text.error());
        }
        const auto trimmed = text::trim(*text);
        if (trimmed.empty()) {
            continue;
        }
        // The two characters are the blank line that will join this chapter to the one before:
        // chapters of 10 and 5 characters count as 17.
        characters += chapters.empty() ? 0 : 2;
        // The separator can push the count past the limit. The inner min then leaves room for zero
        // characters instead of letting the unsigned subtraction wrap.
        const auto kept = text::utf8_first_chars(
            trimmed, kReaderTextLimit - std::min(characters, kReaderTextLimit));
        if (!kept.empty()) {
            chapters.emplace_back(kept);
            characters += text::char_count(kept);
        }
        if (characters >= kReaderTextLimit) {
            break;
        }
    }
    return book;
}

bool docx_xml_over_limit(const file_access::FileSource& source) {
    auto archive = open_package(source, "DOCX");
    if (!archive) {
        return false;
    }
    const auto declared = archive->declared_size("word/document.xml");
    return declared && *declared > kXmlSizeLimit;
}

bool epub_xml_over_limit(const file_access::FileSource& source) {
    auto archive = open_package(source, "EPUB");
    if (!archive) {
        return false;
    }
    std::uint64_t total = 0;
    const std::uint64_t count = archive->entry_count();
    // Stops as soon as the limit is passed, since further entries cannot change the answer.
    for (std::uint64_t index = 0; index < count && total <= kXmlSizeLimit; ++index) {
        auto name = archive->name_at(index);
        if (!name || !is_content_document(*name)) {
            continue;
        }
        const auto declared = archive->declared_size(*name);
        // Capping each size at one past the limit keeps the sum far from overflow while still
        // letting a single huge entry exceed the limit. An entry without a readable size adds
        // nothing.
        total += declared ? std::min(*declared, kXmlSizeLimit + 1) : 0;
    }
    return total > kXmlSizeLimit;
}

bool has_pdf_header(const file_access::FileSource& source) {
    const int fd = ::open(source.read_path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::string head(1024, '\0');
    const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
    ::close(fd);
    // The marker may stand anywhere in the bytes read, so leading junk is tolerated. Testing got
    // first keeps a failed read's -1 out of the cast to an unsigned size.
    return got > 0 && std::string_view(head.data(), static_cast<std::size_t>(got)).find("%PDF-") !=
                          std::string_view::npos;
}

std::expected<std::string, std::string> read_text_document(const file_access::FileSource& source) {
    const std::filesystem::path path = source.path();
    const auto failure = [&](std::string_view error) {
        return std::unexpected(fmt::format("Failed to read '{}': {}", path_text(path), error));
    };
    // open takes a C string that ends at the first NUL, so such a path would name a different,
    // shorter one.
    if (path.native().find('\0') != std::string::npos) {
        return failure("the path contains a NUL character");
    }
    const int fd = ::open(source.read_path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return failure(std::strerror(errno));
    }
    // At most kPlainTextReadLimit bytes are read, and a longer file is cut there without an error.
    std::string bytes(kPlainTextReadLimit, '\0');
    std::size_t filled = 0;
    // One read may return fewer bytes than asked for, so reading goes on until the buffer is full
    // or the file ends.
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // close may overwrite errno, so the read's error is saved first.
            const int error = errno;
            ::close(fd);
            return failure(std::strerror(error));
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(filled);
    // The cut can fall inside a multi-byte character, in which case otherwise valid text also
    // takes the lossy path.
    if (text::is_valid_utf8(bytes)) {
        return bytes;
    }
    return text::utf8_lossy(bytes);
}

}  // namespace wim_dax::reader
