#pragma once

// Facts about the operating system, for the pages and the diagnostics.

#include <string>

namespace wim_dax::os_info {

struct OsDetails {
    std::string family;   // "linux"
    std::string version;  // the kernel release
    std::string arch;     // "x86_64"
    std::string hostname;
    std::string locale;  // "en-US"; empty when none is set
};

class OsInfo {
public:
    virtual ~OsInfo() = default;
    virtual OsDetails details() const = 0;
};

// Read from uname and the locale variables; needs no desktop.
class SystemOsInfo final : public OsInfo {
public:
    OsDetails details() const override;
};

}  // namespace wim_dax::os_info
