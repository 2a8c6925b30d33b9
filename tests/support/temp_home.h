#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::test {

// A per-test home: HOME and the XDG folders point into a fresh folder that is removed, and the
// environment restored, when the object goes away. Every WIM_DAX_ variable inherited from the
// developer's environment is cleared for the test's lifetime, and WIM_DAX_ASSET_SERVER_PORTS
// names four ports that were free, so that applications of tests running side by side do not
// meet on the asset server's ports.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path config_dir() const { return root_ / "config"; }
    std::filesystem::path data_dir() const { return root_ / "data"; }
    std::filesystem::path cache_dir() const { return root_ / "cache"; }
    std::filesystem::path state_dir() const { return root_ / "state"; }
    std::filesystem::path runtime_dir() const { return root_ / "run"; }

    // Points a WIM_DAX_ folder override at a new folder inside the home and returns it.
    std::filesystem::path override_dir(std::string_view variable);

    // Changes one variable until the home goes away.
    void set_env(std::string_view name, std::string_view value);
    void unset_env(std::string_view name);

private:
    void remember(const std::string& name);

    std::filesystem::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace wim_dax::test
