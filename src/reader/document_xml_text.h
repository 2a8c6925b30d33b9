#pragma once

// The readable text of a DOCX body part or an EPUB content document, in one forward pass over
// the XML: paragraphs separated by one blank line, words by single spaces.

#include <expected>
#include <string>
#include <string_view>

namespace wim_dax::reader {

// `html` false reads a DOCX body, true an XHTML content document.
std::expected<std::string, std::string> extract_document_xml_text(std::string_view xml, bool html);

bool is_xml_space(char c);
bool is_skipped_element(std::string_view local_name);
// Whether an end tag or an empty element of this name ends a paragraph; start tags use the
// same table without br.
bool is_block_element(std::string_view local_name, bool html);

void push_paragraph_break(std::string& text);
void push_text_run(std::string& text, std::string_view run);

}  // namespace wim_dax::reader
