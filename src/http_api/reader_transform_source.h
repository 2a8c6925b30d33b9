#pragma once

// Where the transform route finds the Reader's transform services. The application registers
// them after the local API's state is made, so they are looked up at every request.

#include <memory>

#include "reader/reader_transforms.h"

namespace wim_dax::http_api {

class ReaderTransformSource {
public:
    virtual ~ReaderTransformSource() = default;

    // None while the application holds no transform services.
    virtual std::shared_ptr<const reader::ReaderTransformServices> reader_transform_services() = 0;
};

}  // namespace wim_dax::http_api
