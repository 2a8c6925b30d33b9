/*
 * Runs a headless sway in a fresh folder under /tmp and points the test's environment at it. start
 * writes the configuration, picks the user to run as, launches sway and polls until its sockets
 * are there; only then does it set the variables and open the virtual keyboard. The queries run
 * swaymsg on the session's own IPC socket, and the destructor stops the compositor before it
 * removes the folder.
 */
#include "support/sway_session.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/input_synthesis/virtual_keyboard_input_synthesis.h"

namespace wim_dax::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// command -v is built into the shell, hence sh. The name is pasted into the command line unquoted,
// so it must be a plain word.
bool on_path(const std::string& program) {
    return run_process({"sh", "-c", "command -v " + program}).exit_code == 0;
}

// The uid and gid of the compositor's user, made when missing.
std::expected<std::pair<uid_t, gid_t>, std::string> sway_user() {
    if (const passwd* user = ::getpwnam(kSwayUser))
        return std::pair{user->pw_uid, user->pw_gid};
    // The second lookup decides, not useradd's exit code: if another test made the user in the
    // meantime, useradd fails but the user is there.
    const auto made = run_process({"useradd", "-m", kSwayUser});
    if (const passwd* user = ::getpwnam(kSwayUser))
        return std::pair{user->pw_uid, user->pw_gid};
    return std::unexpected("the user " + std::string(kSwayUser) +
                           " that runs sway could not be made: " + made.output);
}

// The compositor's IPC socket, sway-ipc.UID.PID.sock, once it is there.
fs::path ipc_socket_in(const fs::path& dir) {
    std::error_code error;
    // With the error code a folder that cannot be read yields no entries instead of throwing, and
    // the caller sees an empty path.
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("sway-ipc.") && name.ends_with(".sock"))
            return entry.path();
    }
    return {};
}

// In sway-ipc.1000.4242.sock, ".sock" starts at 18 and the last dot before it is at 13, so the
// four characters from 14 give 4242. The name must have this form, as ipc_socket_in's matches do:
// stol throws when it finds no number.
pid_t pid_of_ipc_socket(const fs::path& socket) {
    const std::string name = socket.filename().string();  // sway-ipc.UID.PID.sock
    const auto end = name.rfind(".sock");
    const auto start = name.rfind('.', end - 1) + 1;
    return static_cast<pid_t>(std::stol(name.substr(start, end - start)));
}

}  // namespace

std::expected<std::unique_ptr<SwaySession>, std::string> SwaySession::start(TempHome& home,
                                                                            SwayOptions options) {
    if (!on_path("sway"))
        return std::unexpected(std::string("sway is not installed (Debian's sway package)"));
    if (options.xwayland && (!on_path("Xwayland") || !on_path("xhost")))
        return std::unexpected(std::string(
            "Xwayland or xhost is not installed (Debian's xwayland and x11-xserver-utils)"));
    // Made before the folder, so that an early return below destroys the session and its
    // destructor removes what was created.
    auto session = std::unique_ptr<SwaySession>(new SwaySession());
    // Outside the home: the compositor's user must reach it.
    char pattern[] = "/tmp/wim-dax-sway-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array and names the
    // folder only after the call.
    if (::mkdtemp(pattern) == nullptr)
        return std::unexpected(std::string("no runtime folder for sway"));
    session->runtime_dir_ = pattern;
    const fs::path x_display_file = session->runtime_dir_ / "x-display";
    std::ofstream config(session->runtime_dir_ / "config");
    config << "output HEADLESS-1 resolution 1280x800\n";
    if (options.xwayland) {
        // sway gives its programs the X display of its Xwayland, which lets in only the
        // compositor's user until told otherwise. In a user namespace the test's root is no
        // user Xwayland knows: any local client then.
        const char* allowed =
            ::geteuid() == 0 && !options.config.empty() ? "+local:" : "+si:localuser:root";
        // "force" starts Xwayland at once rather than at the first X11 client. The display name is
        // written to a .part file and moved into place, so the polling below never reads a
        // half-written one. If xhost fails the file does not appear and start gives up at its
        // deadline.
        config << "xwayland force\nexec sh -c 'xhost " << allowed << " && echo \"$DISPLAY\" > "
               << x_display_file.string() << ".part && mv " << x_display_file.string() << ".part "
               << x_display_file.string() << "'\n";
    } else {
        config << "xwayland disable\n";
    }
    for (const std::string& line : options.config)
        config << line << "\n";
    // Flushes the lines to disk before sway reads them.
    config.close();
    // The display variables of a surrounding desktop are removed so that sway does not attach to
    // it. The WLR settings make it run without a screen, input devices or a GPU.
    std::vector<std::string> command = {"env",
                                        "-u",
                                        "WAYLAND_DISPLAY",
                                        "-u",
                                        "DISPLAY",
                                        "XDG_RUNTIME_DIR=" + session->runtime_dir_.string(),
                                        "WLR_BACKENDS=headless",
                                        "WLR_LIBINPUT_NO_DEVICES=1",
                                        "WLR_RENDERER=pixman",
                                        "sway",
                                        "-c",
                                        (session->runtime_dir_ / "config").string()};
    // Root has two ways, each put in front of the whole env command. With config lines, a user
    // namespace shows root as id 1000, and the files stay root's own, so nothing is handed over.
    // Without them a real second user runs sway and must own the folder and the configuration. Any
    // other user runs the command as it is.
    if (::geteuid() == 0 && !options.config.empty()) {
        command.insert(command.begin(),
                       {"unshare", "--user", "--map-user=1000", "--map-group=1000"});
    } else if (::geteuid() == 0) {
        auto user = sway_user();
        if (!user)
            return std::unexpected(user.error());
        for (const fs::path& path : {session->runtime_dir_, session->runtime_dir_ / "config"}) {
            if (::chown(path.c_str(), user->first, user->second) != 0)
                return std::unexpected("could not hand " + path.string() + " to " + kSwayUser);
        }
        command.insert(command.begin(), {"runuser", "-u", kSwayUser, "--"});
    }
    fs::permissions(session->runtime_dir_, fs::perms::owner_all);
    session->launcher_ = std::make_unique<BackgroundProcess>(command);
    const fs::path socket = session->runtime_dir_ / "wayland-1";
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // The sockets and the X display file appear at different moments, so all that are needed must
    // exist. A launcher that has already ended stops the wait before the 60 seconds are up.
    while (!fs::exists(socket) || ipc_socket_in(session->runtime_dir_).empty() ||
           (options.xwayland && !fs::exists(x_display_file))) {
        if (std::chrono::steady_clock::now() > deadline || session->launcher_->wait(0ms))
            return std::unexpected("sway did not start: " + session->launcher_->output());
        std::this_thread::sleep_for(50ms);
    }
    session->socket_ = socket.string();
    session->ipc_socket_ = ipc_socket_in(session->runtime_dir_).string();
    // The launched process may be a wrapper, so sway's own pid comes from its socket's name.
    // Neither wrapper opens a pid namespace, so the test can signal that number.
    session->sway_pid_ = pid_of_ipc_socket(session->ipc_socket_);
    // A full path in WAYLAND_DISPLAY lets clients connect without sharing sway's XDG_RUNTIME_DIR.
    home.set_env("WAYLAND_DISPLAY", session->socket_);
    home.set_env("SWAYSOCK", session->ipc_socket_);
    home.set_env("XDG_SESSION_TYPE", "wayland");
    home.set_env("XDG_CURRENT_DESKTOP", "sway");
    home.unset_env("DISPLAY");
    if (!options.config.empty())
        home.set_env("XDG_RUNTIME_DIR", session->runtime_dir_.string());
    if (options.xwayland) {
        std::ifstream(x_display_file) >> session->x_display_;
        if (!session->x_display_.starts_with(":"))
            return std::unexpected(std::string("sway named no X display of its Xwayland"));
    }
    if (!options.user_keyboard)
        return session;
    // open() is given no socket, so this has to follow the environment changes above.
    auto keyboard = input_synthesis::VirtualKeyboardInputSynthesis::open();
    if (!keyboard)
        return std::unexpected("the user's keyboard could not be made: " + keyboard.error());
    session->keyboard_ = std::move(*keyboard);
    return session;
}

// The keyboard goes first, while its compositor still runs, and the folder last, when sway no
// longer uses it.
SwaySession::~SwaySession() {
    keyboard_.reset();
    // The guard matters: the pid is -1 until sway is up, and kill(-1) would signal every process
    // the test may reach.
    if (sway_pid_ > 0) {
        ::kill(sway_pid_, SIGTERM);
        if (!wait_until_ended(sway_pid_, 5s))
            ::kill(sway_pid_, SIGKILL);
    }
    if (launcher_)
        launcher_->wait(5s);
    // The error code keeps a failed removal from throwing out of the destructor, which would end
    // the test program.
    std::error_code error;
    fs::remove_all(runtime_dir_, error);
}

ProcessResult SwaySession::swaymsg(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv = {"swaymsg", "-s", ipc_socket_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_process(argv);
}

std::string SwaySession::focused_app_id() const {
    const auto tree = swaymsg({"-t", "get_tree", "-r"});
    if (tree.exit_code != 0)
        return {};
    // Parsing without exceptions turns bad output into a discarded value. It is no object, so the
    // loop skips it and the result is empty.
    const auto parsed = nlohmann::json::parse(tree.output, nullptr, false);
    // A depth-first walk with its own stack; the pointers refer into `parsed`, which must outlive
    // the loop.
    std::vector<const nlohmann::json*> nodes = {&parsed};
    while (!nodes.empty()) {
        const nlohmann::json* node = nodes.back();
        nodes.pop_back();
        if (!node->is_object())
            continue;
        if (node->value("focused", false)) {
            // For X11 windows app_id is null, so the window class is used instead. A focused
            // workspace has neither, and the walk goes on.
            if (node->contains("app_id") && (*node)["app_id"].is_string())
                return (*node)["app_id"].get<std::string>();
            const auto x11_class =
                node->value(nlohmann::json::json_pointer("/window_properties/class"), "");
            if (!x11_class.empty())
                return x11_class;
        }
        // sway lists floating windows apart from the tiled ones; without the second list a focused
        // dialog would be missed.
        for (const char* children : {"nodes", "floating_nodes"}) {
            if (node->contains(children))
                for (const auto& child : (*node)[children])
                    nodes.push_back(&child);
        }
    }
    return {};
}

// Each look starts a swaymsg process, and a failed one counts as no focus. A limit of zero returns
// false without looking, and an empty app_id matches when no window has the focus.
bool SwaySession::wait_for_focus(const std::string& app_id, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (focused_app_id() == app_id)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

}  // namespace wim_dax::test
