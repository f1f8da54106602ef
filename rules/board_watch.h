// What a gang fixture's watcher does with each listing of the bus: which
// board to program, which to report as left alone, which slot has emptied.
// Pure: the caller lists the bus, runs the programming and tells the time.
//
// A board is known by its location (a dual or quad chip by its first
// channel's), never by its place in a list. Its life in a slot:
//   - listed: it settles; listed steadily for the settle time, it begins
//     (Begin). Gone before that, it is forgotten without a word.
//   - programming: listings do not matter until the caller says Finished;
//     a board pulled meanwhile fails in its programming, not here.
//   - finished: the slot keeps its result. The board may leave the bus and
//     come back with a new identity (a re-enumeration), or stay listed
//     under its old one: neither is a new board. Only when the location
//     has been unlisted for the whole cool-down is the slot empty again
//     (Removed), and a board listed after that is a new board.
//   - a finish "again" (the programming did nothing and may be tried once
//     more: the settings were held by another station) settles anew.
// A location the fixture does not map is reported once (Unmapped) while it
// stays listed, and never programmed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace kalvane {

struct WatchTiming {
    std::chrono::milliseconds settle{1000};
    std::chrono::milliseconds coolDown{3000};
};

struct WatchAction {
    enum class Kind { Begin, Unmapped, Removed } kind;
    std::uint32_t location;
};

class BoardWatch {
public:
    using Millis = std::chrono::milliseconds;

    // `mapped` tells whether a location is one of the fixture's slots.
    BoardWatch(WatchTiming timing, std::function<bool(std::uint32_t)> mapped)
        : timing_(timing), mapped_(std::move(mapped)) {}

    // What to do now that the bus lists `locations` at `now` (a steady
    // clock's time, never going back).
    std::vector<WatchAction> Listed(const std::vector<std::uint32_t>& locations, Millis now);

    // The programming of the board at `location` ended; `again` when it
    // did nothing and may be tried again.
    void Finished(std::uint32_t location, bool again, Millis now);

    // No board begins from now on (a stop, or a run that programs only the
    // boards it found first); boards settling are forgotten.
    void StopBeginning();
    // New locations are ignored from now on; the boards known go on.
    void StopAdmitting() { admitting_ = false; }

    // True while a board settles or is programmed.
    bool Active() const;
    // The earliest time a settle or cool-down ends, if any runs.
    std::optional<Millis> NextDue() const;

private:
    enum class State { Settling, Programming, Finished, Unmapped };
    struct Board {
        State state;
        Millis since;        // settling: listed from; finished: unlisted from
        bool listed = true;  // finished: listed at the last listing
    };

    WatchTiming timing_;
    std::function<bool(std::uint32_t)> mapped_;
    std::map<std::uint32_t, Board> boards_;
    bool beginning_ = true;
    bool admitting_ = true;
};

}  // namespace kalvane
