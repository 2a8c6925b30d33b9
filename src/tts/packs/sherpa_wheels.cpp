/*
 * Installs the speech runtime from two pinned Python wheels, which pip downloads and this code
 * checks, unpacks and rearranges itself. All work happens in a staging folder beside the target:
 * fetch and verify both wheels, unpack them into one tree, pick out the program and its libraries,
 * then move the result into place. No wheel is unpacked before both digests have matched. The
 * install object owns the staging folder and removes it on every way out, while cancellation is
 * checked between the download steps and passed on to pip.
 */
#include "tts/packs/sherpa_wheels.h"

#include <sys/utsname.h>

#include <vector>

#include <fmt/core.h>

#include "models/archive_extraction.h"
#include "models/file_digest.h"
#include "models/hf_file_transfer.h"
#include "models/program_output.h"
#include "platform/posix/volume_space.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;
using Result = std::expected<void, std::string>;

// File name, size and digest belong together and to the version that is asked of pip. Moving to
// another release means changing all of them, along with the versioned path below.
constexpr SherpaWheel kWheels[] = {
    {"sherpa-onnx-bin", "sherpa_onnx_bin-1.12.20-py3-none-manylinux2014_x86_64.whl", 20891891,
     "efe5f54aa231bbda3730ff31bbca98fdcecef5eb6c159fc237ed3cfed9e3a8b9"},
    {"sherpa-onnx-core", "sherpa_onnx_core-1.12.20-py3-none-manylinux2014_x86_64.whl", 7488274,
     "ab7ae69c20c657dc7beeec3907e594f995723365d479ca1c85b75b08561adca7"},
};

// Where the two needed parts lie once the wheels are unpacked; the first path contains the
// version.
constexpr std::string_view kProgramInWheel =
    "sherpa_onnx_bin-1.12.20.data/data/bin/sherpa-onnx-offline-tts";
constexpr std::string_view kLibrariesInWheel = "sherpa_onnx/lib";
constexpr std::string_view kProgram = "sherpa-onnx-offline-tts";
constexpr std::size_t kDigestBuffer = 64 * 1024;

Result cancelled() {
    return std::unexpected(std::string(models::kDownloadCancelled));
}

// pip's own complaint goes to its standard error, which is not kept: a disk without room for the
// wheel is told from the space left on it.
std::optional<std::string> no_room_for(const SherpaWheel& wheel, const fs::path& folder) {
    const std::int64_t free = posix::available_space(folder.c_str());
    // A negative result means the free space is unknown, and the download is then tried anyway.
    // Otherwise the check compares bytes, and megabytes serve the message alone: 20891891 bytes
    // are shown as 19.9 MB.
    if (free < 0 || static_cast<std::uint64_t>(free) >= wheel.size) {
        return std::nullopt;
    }
    constexpr double kMegabyte = 1024.0 * 1024.0;
    return fmt::format(
        "The disk is full: {} for the Sherpa-ONNX runtime needs {:.1f} MB in {}, which has {:.1f} "
        "MB free. Free some space and try again.",
        wheel.file, static_cast<double>(wheel.size) / kMegabyte, folder.string(),
        static_cast<double>(free) / kMegabyte);
}

// pip only downloads: the user's index settings apply, nothing is installed into any Python,
// and no package is built or run. `folder` is made by pip inside `staging`.
Result fetch_wheel(const SherpaWheel& wheel, const fs::path& staging, const fs::path& folder,
                   const models::CancelFlag& cancel) {
    // Measured on `staging`, which exists already, whereas `folder` may not exist before pip has
    // made it.
    if (auto full = no_room_for(wheel, staging)) {
        return std::unexpected(std::move(*full));
    }
    auto limits = models::kInstallerLimits;
    // The limits borrow a plain pointer to the flag, so `cancel` has to stay alive until the
    // program has ended.
    limits.cancel = cancel.get();
    const auto ran =
        models::run_program({"python3", "-m", "pip", "download", "--disable-pip-version-check",
                             "--no-input", "--no-deps", "--only-binary=:all:", "--dest",
                             folder.string(), fmt::format("{}=={}", wheel.package, kSherpaVersion)},
                            limits);
    if (!ran || ran->exit_status != 0) {
        // Space may have run out during the download, so it is measured again before the failure
        // is put down to the network or the index.
        if (auto full = no_room_for(wheel, staging)) {
            return std::unexpected(std::move(*full));
        }
        return std::unexpected(fmt::format(
            "pip could not download {} {} for the Sherpa-ONNX runtime; check the network and "
            "pip's package index settings.",
            wheel.package, kSherpaVersion));
    }
    std::error_code error;
    // A zero exit status is not enough: the digest belongs to one exact file, and a wheel
    // delivered under another name could not be matched to it.
    if (!fs::is_regular_file(folder / wheel.file, error)) {
        return std::unexpected(fmt::format(
            "pip did not deliver {} for the Sherpa-ONNX runtime; the runtime is pinned to that "
            "file.",
            wheel.file));
    }
    return {};
}

// Run before any download, so that a missing Python or pip gets its own message and not the one
// about network and index settings.
Result check_pip() {
    const auto ran =
        models::run_program({"python3", "-m", "pip", "--version"}, models::ProgramLimits{});
    if (!ran || ran->exit_status != 0) {
        return std::unexpected(std::string(
            "The Sherpa-ONNX runtime is fetched with Python's pip, which is not installed; "
            "install python3-pip."));
    }
    return {};
}

// Compares the file's SHA-256 with the pinned one. A file that cannot be read fails with the
// reader's message, a different digest with both values.
Result verify_wheel(const SherpaWheel& wheel, const fs::path& file) {
    auto actual = models::sha256_file_hex(file, kDigestBuffer);
    if (!actual) {
        return std::unexpected(actual.error().message);
    }
    if (!models::digests_match(wheel.sha256, *actual)) {
        return std::unexpected(
            fmt::format("SHA-256 mismatch for the Sherpa-ONNX runtime file {}: expected {}, got {}",
                        wheel.file, wheel.sha256, *actual));
    }
    return {};
}

// Called once per wheel with the same `folder`, so the contents of both end up in one tree, where
// the layout step finds the program and the libraries.
Result unpack_wheel(const fs::path& wheel, const fs::path& folder) {
    auto unpacked = models::unpack_archive(wheel, folder, models::ArchiveKind::Zip);
    if (!unpacked) {
        return std::unexpected(fmt::format("Failed to unpack {}: {} {}", wheel.filename().string(),
                                           unpacked.error().entry, unpacked.error().detail));
    }
    return {};
}

// `bin/` with the program alone and `lib/` with the shared libraries it loads.
Result lay_out(const fs::path& unpacked, const fs::path& runtime) {
    std::error_code error;
    fs::create_directories(runtime / "bin", error);
    // Each step runs only if the one before left no error, so the message at the end carries the
    // first failure. `bin` has to exist before the program can be renamed into it.
    if (!error) {
        fs::rename(unpacked / kLibrariesInWheel, runtime / "lib", error);
    }
    if (!error) {
        fs::rename(unpacked / kProgramInWheel, runtime / "bin" / kProgram, error);
    }
    if (!error) {
        // Sets the mode to 0755 outright, so the program can be run whatever mode the unpacked
        // file had.
        fs::permissions(runtime / "bin" / kProgram,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        error);
    }
    if (error) {
        return std::unexpected("The Sherpa-ONNX wheels do not hold the offline speech program: " +
                               error.message());
    }
    return {};
}

// One install attempt, tied to the lifetime of its staging folder. Staging is a hidden sibling of
// the target, such as `.staging-sherpa-onnx-linux-x64`, which keeps the final move within one
// parent folder. The name is fixed, so two attempts for the same target must not overlap; the
// runtime's caller holds a lock for that.
class WheelInstall {
public:
    WheelInstall(const fs::path& runtime_dir, const SherpaStepReport& report,
                 const models::CancelFlag& cancel)
        : runtime_dir_(runtime_dir),
          staging_(runtime_dir.parent_path() / (".staging-" + runtime_dir.filename().string())),
          report_(report),
          cancel_(cancel) {}

    // Runs after success too, when the finished runtime has been moved out and the wheels and
    // unpacked remains are left. Errors are ignored, as a destructor has no way to return them.
    ~WheelInstall() {
        std::error_code ignored;
        fs::remove_all(staging_, ignored);
    }
    // A copy would delete the same staging folder when destroyed, under an install still in
    // progress.
    WheelInstall(const WheelInstall&) = delete;
    WheelInstall& operator=(const WheelInstall&) = delete;

    Result run();

private:
    void report(std::string_view stage, std::optional<std::string> file = std::nullopt,
                std::optional<std::size_t> index = std::nullopt) const {
        // The callback may be empty, and the steps then go unreported. The count is that of the
        // wheels, also for stages that concern no single file.
        if (report_) {
            report_(stage, std::move(file), index, std::size(kWheels));
        }
    }
    Result fetch_all();

    fs::path runtime_dir_;
    fs::path staging_;
    // Both are references to the caller's objects, which must outlive this one.
    const SherpaStepReport& report_;
    const models::CancelFlag& cancel_;
};

// Downloads and verifies the wheels one after another, so a bad first file ends the install before
// the second is requested.
Result WheelInstall::fetch_all() {
    const auto wheels = staging_ / "wheels";
    for (std::size_t i = 0; i < std::size(kWheels); ++i) {
        const auto& wheel = kWheels[i];
        if (models::is_cancelled(cancel_)) {
            return cancelled();
        }
        // The reported index starts at 1, so the first wheel reads as 1 of 2.
        report("downloading", std::string(wheel.file), i + 1);
        if (auto fetched = fetch_wheel(wheel, staging_, wheels, cancel_); !fetched) {
            // A cancelled pip run comes back as an ordinary download failure; the flag tells the
            // two apart, so the user does not read about network settings after cancelling.
            return models::is_cancelled(cancel_) ? cancelled() : fetched;
        }
        report("verifying", std::string(wheel.file), i + 1);
        if (auto verified = verify_wheel(wheel, wheels / wheel.file); !verified) {
            return verified;
        }
    }
    return {};
}

Result WheelInstall::run() {
    report("preparing");
    std::error_code error;
    // Clears what an interrupted earlier run may have left. Old unpacked files would otherwise mix
    // with the new ones, and a filled `lib` would make the rename in the layout step fail.
    fs::remove_all(staging_, error);
    fs::create_directories(staging_, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to create the Sherpa-ONNX staging folder: {}", error.message()));
    }
    if (auto pip = check_pip(); !pip) {
        return pip;
    }
    if (auto fetched = fetch_all(); !fetched) {
        return fetched;
    }
    // The last look at the flag: from here on unpacking, layout and the move run through without
    // checking it again.
    if (models::is_cancelled(cancel_)) {
        return cancelled();
    }
    report("installing");
    const auto unpacked = staging_ / "unpacked";
    for (const auto& wheel : kWheels) {
        if (auto done = unpack_wheel(staging_ / "wheels" / wheel.file, unpacked); !done) {
            return done;
        }
    }
    // Built apart from `unpacked`, so only the program and its libraries reach the target and the
    // rest of the wheels goes with the staging folder.
    const auto runtime = staging_ / "runtime";
    if (auto laid = lay_out(unpacked, runtime); !laid) {
        return laid;
    }
    // The target is replaced as the last step, so a failure before this point leaves an existing
    // runtime folder as it was.
    return models::install_staging_dir(runtime, runtime_dir_,
                                       "Failed to move the Sherpa-ONNX runtime into place ({} -> "
                                       "{}): {}");
}

}  // namespace

// The view refers to a constant table and stays valid for the whole run of the program.
std::span<const SherpaWheel> sherpa_wheels() {
    return kWheels;
}

// Gives a reason on a machine such as `aarch64` and nothing on `x86_64`. If the system call itself
// fails, the machine is unknown and the install is not held back.
std::optional<std::string> sherpa_runtime_unavailable_reason() {
    utsname machine{};
    if (uname(&machine) == 0 && std::string_view(machine.machine) != "x86_64") {
        return fmt::format(
            "The Sherpa-ONNX runtime is published for x86-64 Linux only; this machine is {}.",
            machine.machine);
    }
    return std::nullopt;
}

std::expected<void, std::string> install_sherpa_wheels(const fs::path& runtime_dir,
                                                       const SherpaStepReport& report,
                                                       const models::CancelFlag& cancel) {
    // Asked before the install object exists, so an unsupported machine gets its answer without
    // any folder being touched.
    if (auto reason = sherpa_runtime_unavailable_reason()) {
        return std::unexpected(std::move(*reason));
    }
    // The temporary object lives until the result has been made, so staging is cleaned up before
    // the caller sees the outcome.
    return WheelInstall(runtime_dir, report, cancel).run();
}

}  // namespace wim_dax::tts
