// Worker processes and the signals that stop a supervisor: what the gang
// watcher needs to run one program per board and to hear a stop without
// polling.
//
// A worker runs another program with its standard output on a pipe that
// this process reads, its standard input on the null device and its
// standard error shared. It starts in a process group of its own, so that a
// terminal's Ctrl-C or a closed terminal reaches the supervisor alone, which
// decides what the worker's board needs (the worker itself holds those
// signals while it records a board; see signal_hold.h). The three stop
// signals start with their default actions in the worker; SIGPIPE starts
// ignored (and is ignored in this process from the first start on), so that
// a worker whose supervisor was killed loses its lines, not its board.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class WorkerProcess {
public:
    // Starts `program` with `arguments` (without the program's name) and
    // the environment of this process. nullopt, with the system's text in
    // `error`, when it cannot be started.
    static std::optional<WorkerProcess> Start(const std::string& program,
                                              const std::vector<std::string>& arguments, std::string& error);
    WorkerProcess(WorkerProcess&& other) noexcept;
    WorkerProcess& operator=(WorkerProcess&& other) noexcept;
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;
    // Closes the pipe; a worker still running is left to run.
    ~WorkerProcess();

    long Id() const { return pid_; }
    // The readable end of the pipe, for WaitForInput.
    int OutputHandle() const { return output_; }

    // Appends what the worker has written and is there to read now, without
    // waiting. False once its output has ended (it closed it or ended).
    bool ReadAvailable(std::string& into);

    // Waits until the worker has ended. How it ended: its exit status, or
    // the signal that ended it.
    struct Ending {
        int exitStatus = 0;
        std::optional<int> signal;
    };
    Ending Wait();

private:
    WorkerProcess(long pid, int output) : pid_(pid), output_(output) {}
    long pid_ = 0;
    int output_ = -1;
};

// The stop signals (INT, TERM, HUP), heard through a handle that becomes
// readable when one arrives, from the object's making until its end. Not a
// SignalHold: while it lives these signals do not end the process, and the
// program decides when to end. One at a time.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable while a stop signal waits to be taken.
    int Handle() const;
    // The stop signal that arrived since the last call, if any ("INT",
    // "TERM", "HUP").
    std::optional<std::string> Take();
};

// Waits until one of `handles` (output handles, the StopSignals handle) is
// readable or has ended, or `timeout` has passed; returns which are. A
// signal that interrupts the wait ends it early with none.
std::vector<bool> WaitForInput(const std::vector<int>& handles, std::chrono::milliseconds timeout);

}  // namespace platform
