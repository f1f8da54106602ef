/*
 * Keeps one state per location and moves it on by listings, Finished and the clock passed in.
 * Listed first updates the boards already known, then takes in new locations, and returns the
 * actions in that order. A board told to Begin stays in Programming until the caller reports
 * Finished.
 */
#include "rules/board_watch.h"

#include <algorithm>

namespace kalvane {

std::vector<WatchAction> BoardWatch::Listed(const std::vector<std::uint32_t>& locations, Millis now) {
    std::vector<WatchAction> actions;
    const auto isListed = [&](std::uint32_t location) {
        return std::find(locations.begin(), locations.end(), location) != locations.end();
    };
    for (auto at = boards_.begin(); at != boards_.end();) {
        const std::uint32_t location = at->first;
        Board& board = at->second;
        const bool listed = isListed(location);
        switch (board.state) {
            case State::Settling:
                if (!listed) {
                    at = boards_.erase(at);
                    continue;
                }
                // With a settle time of 1000 ms, a board first listed at 5000 begins at the first
                // listing from 6000 on.
                if (beginning_ && now - board.since >= timing_.settle) {
                    board.state = State::Programming;
                    actions.push_back({WatchAction::Kind::Begin, location});
                }
                break;
            case State::Programming:
                break;
            case State::Finished:
                if (listed) {
                    board.listed = true;
                } else if (board.listed) {
                    // Each disappearance restarts the cool-down: with 3000 ms, a board unlisted at
                    // 10000, back at 12000 and gone at 12500 is Removed no earlier than 15500.
                    board.listed = false;
                    board.since = now;
                }
                if (!board.listed && now - board.since >= timing_.coolDown) {
                    actions.push_back({WatchAction::Kind::Removed, location});
                    at = boards_.erase(at);
                    continue;
                }
                break;
            case State::Unmapped:
                if (!listed) {
                    at = boards_.erase(at);
                    continue;
                }
                break;
        }
        ++at;
    }
    if (!admitting_ || !beginning_) return actions;
    for (const std::uint32_t location : locations) {
        // Also skips a location repeated within one listing, since its first occurrence has just
        // been stored.
        if (boards_.count(location) != 0) continue;
        if (!mapped_(location)) {
            boards_[location] = Board{State::Unmapped, now};
            actions.push_back({WatchAction::Kind::Unmapped, location});
            continue;
        }
        boards_[location] = Board{State::Settling, now};
        // Without a settle time the board begins in this same listing instead of waiting for the
        // next.
        if (timing_.settle <= Millis(0)) {
            boards_[location].state = State::Programming;
            actions.push_back({WatchAction::Kind::Begin, location});
        }
    }
    return actions;
}

void BoardWatch::Finished(std::uint32_t location, bool again, Millis now) {
    const auto at = boards_.find(location);
    if (at == boards_.end() || at->second.state != State::Programming) return;
    // After StopBeginning a board put back to Settling could never begin and would keep Active
    // true, so it ends as Finished.
    if (again && beginning_) {
        at->second = Board{State::Settling, now};
        return;
    }
    // Counts as listed until a listing misses it, so the cool-down of a board pulled during
    // programming starts at that listing.
    at->second = Board{State::Finished, now, true};
}

void BoardWatch::StopBeginning() {
    beginning_ = false;
    for (auto at = boards_.begin(); at != boards_.end();) {
        if (at->second.state == State::Settling) {
            at = boards_.erase(at);
        } else {
            ++at;
        }
    }
}

bool BoardWatch::Active() const {
    return std::any_of(boards_.begin(), boards_.end(), [](const auto& entry) {
        return entry.second.state == State::Settling || entry.second.state == State::Programming;
    });
}

// Boards in Programming, Unmapped or Finished and still listed wait on no clock and give no time;
// the result may already have passed.
std::optional<BoardWatch::Millis> BoardWatch::NextDue() const {
    std::optional<Millis> due;
    for (const auto& [location, board] : boards_) {
        std::optional<Millis> ends;
        if (board.state == State::Settling) ends = board.since + timing_.settle;
        if (board.state == State::Finished && !board.listed) ends = board.since + timing_.coolDown;
        if (ends && (!due || *ends < *due)) due = ends;
    }
    return due;
}

}  // namespace kalvane
