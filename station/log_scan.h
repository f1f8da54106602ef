// Streams a production log line by line with a fixed buffer, so that a log
// of any size is read in bounded memory. A line longer than kLongestLogLine
// is skipped whole, however long it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kalvane {

struct LogScan {
    bool opened = false;
    std::int64_t lines = 0;    // every line, the over-long ones included
    std::int64_t tooLong = 0;  // lines skipped for their length
};

// Calls `line` with each line of the file at `path` (without its LF) and its
// number from 1, in order; a last line without LF counts too.
LogScan ScanLogFile(const std::string& path,
                    const std::function<void(std::string_view line, std::int64_t number)>& line);

}  // namespace kalvane
