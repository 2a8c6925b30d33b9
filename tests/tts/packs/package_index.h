#pragma once

// A package index on 127.0.0.1 that pip reads (its simple HTML pages), serving wheels the test
// makes, and the environment that sends pip there and nowhere else.

#include <string>
#include <vector>

#include "support/fake_http_server.h"
#include "support/temp_home.h"

namespace wim_dax::test {

struct FakeWheel {
    std::string package;                                       // e.g. "sherpa-onnx-bin"
    std::string file;                                          // the wheel's file name
    std::vector<std::pair<std::string, std::string>> members;  // name, content
};

class FakePackageIndex {
public:
    explicit FakePackageIndex(TempHome& home);

    // A valid wheel of the package's pinned version with the members given.
    void serve(const FakeWheel& wheel);
    // Requests for the files of the index (not its pages).
    std::size_t file_requests() const;

private:
    TempHome& home_;
    FakeHttpServer server_;
};

}  // namespace wim_dax::test
