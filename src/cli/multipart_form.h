#pragma once

// A multipart/form-data body with one file part, for uploads to the local API.

#include <string>

namespace wim_dax::cli {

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

// The boundary is random and never occurs in the file's bytes.
MultipartForm multipart_form(const FormFile& file);

}  // namespace wim_dax::cli
