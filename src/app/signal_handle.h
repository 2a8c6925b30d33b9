#pragma once

// Remote control of the running application from outside its windows: the two user signals,
// a second launch of the program and the tray's start item all end as an input for the
// transcription coordinator (a cancel or a shown main window for some second launches).
//
//   SIGUSR1  dictation with refinement ("transcribe_with_post_process")
//   SIGUSR2  plain dictation ("transcribe")

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/app.h"
#include "platform/signals/signal_source.h"
#include "platform/threads/thread.h"

namespace wim_dax::app {

// The signal thread, held as application state; releasing it stops the thread.
class SignalListener {
public:
    SignalListener(std::shared_ptr<signals::SignalSource> source, threads::Thread thread,
                   std::shared_ptr<std::atomic<bool>> failed);
    ~SignalListener();
    SignalListener(const SignalListener&) = delete;
    SignalListener& operator=(const SignalListener&) = delete;

private:
    friend void stop_signal_handler(SignalListener& listener);

    std::shared_ptr<signals::SignalSource> source_;
    std::mutex join_mutex_;
    std::optional<threads::Thread> thread_;      // taken by the first stop
    std::shared_ptr<std::atomic<bool>> failed_;  // the thread ended with an exception
};

// The source for SIGUSR1 and SIGUSR2 from now on; a signal that comes before the listener starts
// waits for it. None, with a warning, when they cannot be taken.
std::shared_ptr<signals::SignalSource> take_remote_control_signals();

// Setup's step: starts the listener over `taken` (taking the signals now when none) and
// registers it. Without a source the application goes on without signal control.
void register_signal_remote_control(const shell::AppHandle& app,
                                    std::shared_ptr<signals::SignalSource> taken = nullptr);

std::shared_ptr<SignalListener> start_signal_handler(const shell::AppHandle& app,
                                                     std::shared_ptr<signals::SignalSource> source);

// The thread body: takes the pending signals in increasing number until the source closes.
void signal_thread_main(const shell::AppHandle& app, signals::SignalSource& source);

// Closes the source and joins the thread; a second stop returns at once.
void stop_signal_handler(SignalListener& listener);

// What a second launch's arguments ask of the running instance (the working directory is not
// used): the first of --toggle-transcription, --toggle-post-process, --start-transcription,
// --stop-transcription, --cancel and the binding flags (cli/cli_args/binding_flags.h), else to
// show the main window. The start and stop pair is
// a held key's press and release: a start launched no later than the last stop (a key repeat
// that arrives late, `launched_at` in clock ticks since boot, 0 when unknown) is dropped.
void handle_instance_request(const shell::AppHandle& app, const std::vector<std::string>& args,
                             const std::string& cwd, std::uint64_t launched_at = 0);

// The tray's start-recording item.
void send_coordinator_input(const shell::AppHandle& app);

}  // namespace wim_dax::app
