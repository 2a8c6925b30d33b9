#pragma once

// A multipart/form-data body: text fields and one file part.

#include <string>
#include <vector>

namespace wim_dax::http {

struct FormField {
    std::string name;
    std::string value;
};

struct FormFile {
    std::string field;
    std::string file_name;
    std::string content_type;
    std::string bytes;
};

struct MultipartForm {
    std::string content_type;  // "multipart/form-data; boundary=..."
    std::string body;
};

// Where the file part goes among the fields; some servers expect it first.
enum class FilePart { AfterFields, BeforeFields };

// The fields in order, with the file after or before them. The boundary is random and never
// occurs in any part.
MultipartForm multipart_form(const std::vector<FormField>& fields, const FormFile& file,
                             FilePart place = FilePart::AfterFields);

}  // namespace wim_dax::http
