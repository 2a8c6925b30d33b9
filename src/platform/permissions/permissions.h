#pragma once

// The privacy permissions some features need (accessibility, microphone, screen recording).
// This system asks for none of them: every check answers that access is allowed.

namespace wim_dax::permissions {

enum class Permission { Accessibility, Microphone, ScreenRecording, InputMonitoring };
enum class PermissionStatus { Granted, Denied, NotDetermined };

class PermissionChecks {
public:
    virtual ~PermissionChecks() = default;
    virtual PermissionStatus check(Permission permission) const = 0;
    // Asks the user where the system would; answers the status afterwards.
    virtual PermissionStatus request(Permission permission) = 0;
};

class AlwaysGranted final : public PermissionChecks {
public:
    PermissionStatus check(Permission) const override { return PermissionStatus::Granted; }
    PermissionStatus request(Permission) override { return PermissionStatus::Granted; }
};

}  // namespace wim_dax::permissions
