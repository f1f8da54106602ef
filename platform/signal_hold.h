// Holding back the signals that end a program while it writes its record:
// the device is programmed, and its log line and stored counter must follow
// before the program may end. A jig's `timeout` (TERM), a Ctrl-C (INT) or a
// closed terminal (HUP) in between would leave a programmed device without
// its line.
#pragma once

namespace platform {

// While at least one SignalHold lives, in any thread, SIGTERM, SIGINT and
// SIGHUP do not end the process (Windows: the console's Ctrl-C, Ctrl-Break,
// close, logoff and shutdown events). When the last one ends, each such
// signal that arrived meanwhile takes effect as it would have then: with the
// default action the process ends by that signal (a jig sees 128+N, or
// STATUS_CONTROL_C_EXIT on Windows), an ignored one stays ignored, a handler
// installed before the hold is called. Signals outside a hold are not
// touched.
//
// POSIX: the first hold sets a handler that notes the three signals for the
// whole process (so a signal is held whichever thread it lands on), the last
// one puts the earlier actions back and raises each noted signal again on
// the releasing thread (unblocked for the moment), so that the process ends
// before the destructor returns. Calls that the signal interrupts meanwhile
// are restarted (SA_RESTART). A hold does not stop SIGKILL: an operator can
// always end the program.
// Windows: a console control handler (SetConsoleCtrlHandler), registered at
// the first hold and left in place, keeps each event waiting on its own
// thread while a hold lives and then hands it to the next handler (the
// system's ends the process, shortly after the destructor returns). The
// system ends a process that keeps a close event waiting past about 5
// seconds (logoff and shutdown: 20): a hold must stay short. A window
// without a console gets no such events; ending a session reaches it
// through its window's messages instead.
//
// Holds nest and may overlap between threads. Not for use in a signal
// handler.
class SignalHold {
public:
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;
};

}  // namespace platform
