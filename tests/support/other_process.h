// Another program run as a child process, its standard output read line by
// line: another front holding a lock, for the tests of the platform layer.
// Each platform starts and kills it with its own calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

class OtherProcess {
public:
    // Starts `program` with `arguments`, its standard output going to this
    // object; its standard error is this process's.
    OtherProcess(const std::string& program, const std::vector<std::string>& arguments);
    // Kills it when it still runs.
    ~OtherProcess();
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    bool Started() const;
    // The next line it writes, without its line end; the empty text when it
    // ends before it writes one.
    std::string ReadLine();
    // True when it writes nothing (and does not end) for `time`.
    bool Silent(std::chrono::milliseconds time);
    // Ends it at once, as a crash would (SIGKILL, TerminateProcess), and
    // waits until it has ended.
    void Kill();

private:
    // File descriptor and pid on POSIX, HANDLEs on Windows; -1 when none.
    std::intptr_t output_ = -1;
    std::intptr_t process_ = -1;
};

}  // namespace test_support
