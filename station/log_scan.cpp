#include "station/log_scan.h"

#include <fstream>
#include <vector>

#include "rules/log_entry.h"

namespace kalvane {

LogScan ScanLogFile(const std::string& path,
                    const std::function<void(std::string_view line, std::int64_t number)>& line) {
    LogScan scan;
    std::ifstream file(path, std::ios::binary);
    if (!file) return scan;
    scan.opened = true;
    std::vector<char> buffer(std::size_t{256} * 1024);
    std::string pending;    // the start of a line that the last chunk cut
    bool skipping = false;  // the current line is too long: drop it up to its LF
    const auto finish = [&](std::string_view text) {
        ++scan.lines;
        // A CR may end the longest line: one byte more is allowed before LF.
        if (skipping || text.size() > kLongestLogLine + 1) {
            ++scan.tooLong;
            skipping = false;
        } else {
            line(text, scan.lines);
        }
    };
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::string_view chunk(buffer.data(), static_cast<std::size_t>(file.gcount()));
        std::size_t start = 0;
        for (std::size_t end = chunk.find('\n'); end != std::string_view::npos;
             end = chunk.find('\n', start)) {
            const std::string_view piece = chunk.substr(start, end - start);
            if (pending.empty() || skipping) {
                finish(piece);
            } else {
                pending.append(piece);
                finish(pending);
            }
            pending.clear();
            start = end + 1;
        }
        if (!skipping) pending.append(chunk.substr(start));
        if (pending.size() > kLongestLogLine + 1) {
            skipping = true;
            pending.clear();
        }
    }
    if (!pending.empty() || skipping) finish(pending);
    return scan;
}

}  // namespace kalvane
