#pragma once

// What the running application could not start, as the health route reports it; the
// application implements it over its start-up report.

#include <string>
#include <vector>

namespace wim_dax::http_api {

class MissingServices {
public:
    virtual ~MissingServices() = default;

    // One sentence per service that is missing, in the order they failed; empty when none is.
    virtual std::vector<std::string> missing() const = 0;
};

}  // namespace wim_dax::http_api
