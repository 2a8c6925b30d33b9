#include "stand_in_runtime.h"

#include <signal.h>

#include <cerrno>
#include <fstream>

#include "support/build_paths.h"

namespace wim_dax::screen_context::test {

namespace fs = std::filesystem;

fs::path install_stand_in_runtime(const fs::path& root) {
    fs::create_directories(root / "ocr_runtime");
    fs::copy_file(OCR_RUNTIME_STAND_IN, root / "ocr_runtime" / "__main__.py",
                  fs::copy_options::overwrite_existing);
    return root;
}

fs::path use_stand_in_runtime(wim_dax::test::TempHome& home) {
    const fs::path root = install_stand_in_runtime(home.root() / "runtime");
    home.set_env("OCR_RUNTIME_ROOT", root.string());
    home.set_env("OCR_RUNTIME_PYTHON", kSystemPython);
    return root;
}

void write_script(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << body;
    fs::permissions(path, fs::perms::owner_all);
}

bool process_gone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace wim_dax::screen_context::test
