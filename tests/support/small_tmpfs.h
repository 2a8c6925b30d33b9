#pragma once

// A small tmpfs of the test's own over a folder, to run the program on a disk that fills up;
// only root may mount it. Detached again when the object goes, even while files stay open.

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <string>

namespace wim_dax::test {

class SmallTmpfs {
public:
    // Mounts `megabytes` of tmpfs over `folder` (made when missing), for its owner alone.
    static std::expected<SmallTmpfs, std::string> mount(const std::filesystem::path& folder,
                                                        int megabytes) {
        std::filesystem::create_directories(folder);
        const std::string options = "size=" + std::to_string(megabytes) + "m,mode=0700";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            return std::unexpected(std::string(std::strerror(errno)));
        return SmallTmpfs(folder);
    }
    SmallTmpfs(SmallTmpfs&& other) noexcept : folder_(std::move(other.folder_)) {
        other.folder_.clear();
    }
    SmallTmpfs& operator=(SmallTmpfs&&) = delete;
    ~SmallTmpfs() {
        if (!folder_.empty())
            (void)::umount2(folder_.c_str(), MNT_DETACH);
    }

    // Takes every free block with a file of its own.
    void fill() const {
        struct statvfs space {};
        if (::statvfs(folder_.c_str(), &space) != 0)
            return;
        std::ofstream filler(filler_path(), std::ios::binary);
        const std::string block(64 * 1024, 'x');
        for (auto left = space.f_bavail * space.f_frsize; left > 0 && filler;
             left -= std::min<std::uint64_t>(left, block.size()))
            filler.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    // Gives the space back.
    void free() const { std::filesystem::remove(filler_path()); }

private:
    explicit SmallTmpfs(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::filesystem::path filler_path() const { return folder_ / "filler"; }

    std::filesystem::path folder_;
};

}  // namespace wim_dax::test
