/*
 * Programs boards as they appear on the bus, each through a child process of its own, in one
 * single-threaded loop. RunWatch reads the slot map and binds the driver; Watcher::Run then lists
 * the bus, hands each listing to BoardWatch and carries out the actions it returns. Worker output
 * is gathered as it arrives, and when a worker ends, its lines and exit status become a
 * BoardReport that is written as an event, counted under its slot and told back to BoardWatch. The
 * state of the loop belongs to the one Watcher and is touched by no other thread, so it needs no
 * locks.
 */
#include "station/watch_command.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "ftdi/ftd2xxEx.h"
#include "platform/worker_process.h"
#include "rules/board_watch.h"
#include "rules/slot_map.h"
#include "station/board_report.h"
#include "station/exit_codes.h"

namespace kalvane {
namespace {

using Json = nlohmann::ordered_json;
using Millis = std::chrono::milliseconds;

// How often the bus is listed. D2XX tells no arrival on Linux, so the
// watcher looks, and sleeps in between.
constexpr Millis kListEvery{250};
// How often a board whose worker did nothing (busy, not found) is tried
// before it counts as failed.
constexpr int kTriesPerBoard = 5;

// Holds final outcomes only: an attempt that will be repeated adds to no field.
struct SlotCounts {
    int programmed = 0;
    int failed = 0;
    int skipped = 0;
};

// One board's worker and what it has written so far.
struct Worker {
    platform::WorkerProcess process;
    std::uint32_t location;
    std::string pending;  // output not yet ended by a line break
    std::vector<std::string> lines;
};

// Keeps references to the options and the event lines, so both must outlive it. Run is meant for
// one call, since the stopping flag, the counts and the worst exit code are not reset.
class Watcher {
public:
    Watcher(const StationOptions& options, std::string programPath, EventLines& lines,
            std::vector<FixtureSlot> slots)
        : options_(options),
          programPath_(std::move(programPath)),
          lines_(lines),
          slots_(std::move(slots)),
          watch_(WatchTiming{options.settle, options.coolDown},
                 [this](std::uint32_t location) { return slots_.empty() || SlotAt(slots_, location); }),
          start_(std::chrono::steady_clock::now()) {
        // Creates an entry for each mapped slot up front, so that a slot that never saw a board
        // still gets its I_SLOT line, with zeros.
        for (const FixtureSlot& slot : slots_) counts_[slot.name];
    }

    int Run() {
        platform::StopSignals stops;
        // Zero makes the first pass list the bus at once.
        Millis nextList{0};
        bool firstListing = true;
        for (;;) {
            const std::optional<Millis> due = watch_.NextDue();
            // The bus is listed at the regular interval, or earlier when BoardWatch has something
            // due. Once stopping, it is not listed at all.
            if (!stopping_ && (Now() >= nextList || (due && Now() >= *due))) {
                const std::vector<std::uint32_t> listed = ListedLocations();
                // Comes before the actions, so a count left by a board that has gone is dropped
                // before a new board can begin at that location.
                ForgetTriesOfBoardsGone(listed);
                for (const WatchAction& action : watch_.Listed(listed, Now())) Act(action);
                // With the once option, just the boards of the first listing are admitted; the
                // loop goes on until BoardWatch has none of them active.
                if (options_.once && firstListing) watch_.StopAdmitting();
                firstListing = false;
                nextList = Now() + kListEvery;
            }
            // Tested before the wait, so the loop does not sleep when nothing is left to do.
            // Running workers keep it alive, also while stopping.
            if (workers_.empty() && (stopping_ || (options_.once && !watch_.Active()))) break;

            // While stopping no listing is due, so the wait is ended by worker output or after a
            // second.
            Millis wake = stopping_ ? Now() + Millis(1000) : nextList;
            if (const std::optional<Millis> next = watch_.NextDue(); next && !stopping_)
                wake = std::min(wake, *next);
            // The stop handle takes index 0, which puts worker i at index i + 1 of both handles
            // and ready.
            std::vector<int> handles{stops.Handle()};
            for (const auto& worker : workers_) handles.push_back(worker->process.OutputHandle());
            // Handling output can take the clock past the wake time; the lower bound then turns
            // the wait into a plain check.
            const std::vector<bool> ready =
                platform::WaitForInput(handles, std::max(Millis(0), wake - Now()));
            // The signal is taken even when already stopping, but a second one changes nothing.
            if (const std::optional<std::string> signal = stops.Take(); signal && !stopping_) Stop(*signal);
            // Runs backwards because Read may erase worker i, which shifts those after it. With
            // three workers, erasing number 1 moves number 2, already handled, and leaves number 0
            // matching its ready entry.
            for (std::size_t i = workers_.size(); i-- > 0;) {
                if (ready[i + 1]) Read(i);
            }
        }
        return Summary();
    }

private:
    Millis Now() const {
        return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start_);
    }

    // Without a slot map the location text serves as the slot name, in the events as well as in
    // the counts.
    std::string SlotName(std::uint32_t location) const {
        return SlotAt(slots_, location).value_or(LocationText(location));
    }

    Json Where(std::uint32_t location) const {
        return Json{{"slot", SlotName(location)}, {"location", LocationText(location)}};
    }

    std::vector<std::uint32_t> ListedLocations() const {
        std::vector<std::uint32_t> locations;
        for (const AttachedChip& chip : AttachedChips()) locations.push_back(chip.node.LocId);
        return locations;
    }

    // A board tried again that has left its slot is forgotten with its tries.
    void ForgetTriesOfBoardsGone(const std::vector<std::uint32_t>& listed) {
        for (auto at = tries_.begin(); at != tries_.end();) {
            const bool running = std::any_of(workers_.begin(), workers_.end(), [&](const auto& worker) {
                return worker->location == at->first;
            });
            // A running worker keeps its board's count even if the listing does not show the
            // board.
            if (running || std::find(listed.begin(), listed.end(), at->first) != listed.end()) {
                ++at;
            } else {
                at = tries_.erase(at);
            }
        }
    }

    void Act(const WatchAction& action) {
        switch (action.kind) {
            case WatchAction::Kind::Unmapped:
                lines_.Write({"W_UNMAPPED", kExitDone, "",
                              Json{{"slot", nullptr}, {"location", LocationText(action.location)}}});
                break;
            case WatchAction::Kind::Removed:
                lines_.Write({"I_BOARD_REMOVED", kExitDone, "", Where(action.location)});
                break;
            case WatchAction::Kind::Begin:
                Begin(action.location);
                break;
        }
    }

    void Begin(std::uint32_t location) {
        std::vector<std::string> arguments{"program", "--location", LocationText(location), "--json"};
        if (options_.settingsPath) arguments.insert(arguments.end(), {"-I", *options_.settingsPath});
        if (options_.rework) arguments.emplace_back("--rework");
        std::string error;
        std::optional<platform::WorkerProcess> process =
            platform::WorkerProcess::Start(programPath_, arguments, error);
        // Written whether or not the worker started, so that a failure event still follows a begin
        // event for the same board.
        lines_.Write({"I_BOARD_BEGIN", kExitDone, "", Where(location)});
        if (!process) {
            Json fields = Where(location);
            fields["notice"] = "E_WORKER_START";
            fields["error"] = error;
            BoardReport report;
            report.exitCode = kExitSetup;
            report.notice = "E_WORKER_START";
            Record(location, report);
            lines_.Write({"E_BOARD_FAILED", kExitSetup, "", fields});
            // No worker exists that could end later and reach Finish, so the board is closed with
            // BoardWatch here.
            watch_.Finished(location, false, Now());
            return;
        }
        workers_.push_back(std::make_unique<Worker>(Worker{std::move(*process), location, "", {}}));
    }

    // Takes what the worker has written, splits it into lines and, once the output has ended,
    // settles the board. The worker is erased then, so its index is no longer valid after the
    // call.
    void Read(std::size_t index) {
        Worker& worker = *workers_[index];
        const bool open = worker.process.ReadAvailable(worker.pending);
        // Moves complete lines out and keeps the rest: "a", a line break and "b" give the line "a"
        // and leave "b" pending for the next read.
        for (std::size_t end = worker.pending.find('\n'); end != std::string::npos;
             end = worker.pending.find('\n')) {
            worker.lines.push_back(worker.pending.substr(0, end));
            worker.pending.erase(0, end + 1);
        }
        if (open) return;
        // A last line without a line break still counts as output.
        if (!worker.pending.empty()) worker.lines.push_back(worker.pending);
        const platform::WorkerProcess::Ending ending = worker.process.Wait();
        const BoardReport report = ReportOfWorker(worker.lines, ending.exitStatus, ending.signal);
        // Copied because the erase below destroys the worker that the reference points to.
        const std::uint32_t location = worker.location;
        workers_.erase(workers_.begin() + static_cast<std::ptrdiff_t>(index));
        Finish(location, report);
    }

    void Finish(std::uint32_t location, const BoardReport& report) {
        Json fields = Where(location);
        switch (report.result) {
            case BoardReport::Result::Done:
                fields["serial"] = report.serial;
                fields["chip_id"] = report.chipId;
                fields["user_area"] = report.userArea;
                fields["notice"] = report.notice;
                lines_.Write({"I_BOARD_DONE", report.exitCode, "", fields});
                break;
            case BoardReport::Result::Skipped:
                fields["reason"] = report.reason;
                fields["notice"] = report.notice;
                lines_.Write({"I_BOARD_SKIPPED", report.exitCode, "", fields});
                break;
            case BoardReport::Result::Again:
                // The count starts at 0, so attempts one to four return here and the fifth falls
                // through to the failure. The early return skips Record, which keeps repeated
                // attempts out of the counts and the worst exit code.
                if (++tries_[location] < kTriesPerBoard) {
                    fields["notice"] = report.notice;
                    lines_.Write({"W_BOARD_AGAIN", kExitDone, "", fields});
                    watch_.Finished(location, true, Now());
                    return;
                }
                fields["serial"] = nullptr;
                fields["status"] = nullptr;
                fields["notice"] = report.notice;
                lines_.Write({"E_BOARD_FAILED", report.exitCode, "", fields});
                break;
            case BoardReport::Result::Failed:
                fields["serial"] = report.serial;
                fields["status"] = report.status;
                fields["notice"] = report.notice;
                lines_.Write({"E_BOARD_FAILED", report.exitCode, "", fields});
                break;
        }
        // The board is settled, so the next one at this location starts with a fresh count.
        tries_.erase(location);
        Record(location, report);
        watch_.Finished(location, false, Now());
        // A board programmed without its record stops the line: no board
        // begins until someone has looked.
        if (report.exitCode == kExitUnrecorded && !stopping_) Stop("", "unrecorded");
    }

    void Record(std::uint32_t location, const BoardReport& report) {
        SlotCounts& counts = counts_[SlotName(location)];
        if (report.result == BoardReport::Result::Done) ++counts.programmed;
        // Covers Failed and also Again, which gets here only when the tries are used up.
        if (report.result != BoardReport::Result::Done && report.result != BoardReport::Result::Skipped)
            ++counts.failed;
        if (report.result == BoardReport::Result::Skipped) ++counts.skipped;
        worst_ = WorseExit(worst_, report.exitCode);
    }

    // `signal` the stop signal's name, or empty when `reason` stops it.
    void Stop(const std::string& signal, const char* reason = "signal") {
        // Set first: it ends the listing in Run, lets the loop finish once the workers are gone,
        // and keeps Stop from being called twice.
        stopping_ = true;
        watch_.StopBeginning();
        // The workers are in process groups of their own: the signal reached
        // this process alone, and each board in flight is finished and
        // recorded by its worker before the watcher ends.
        lines_.Write({"W_STOPPING", kExitDone, "",
                      Json{{"reason", reason},
                           {"signal", signal.empty() ? Json(nullptr) : Json(signal)},
                           {"in_flight", workers_.size()}}});
    }

    int Summary() {
        SlotCounts total;
        // The map is ordered by slot name, and so are the I_SLOT lines.
        for (const auto& [slot, counts] : counts_) {
            lines_.Write({"I_SLOT", kExitDone, "",
                          Json{{"slot", slot},
                               {"programmed", counts.programmed},
                               {"failed", counts.failed},
                               {"skipped", counts.skipped}}});
            total.programmed += counts.programmed;
            total.failed += counts.failed;
            total.skipped += counts.skipped;
        }
        lines_.Write({"RESULT", worst_, "",
                      Json{{"command", "watch"},
                           {"programmed", total.programmed},
                           {"failed", total.failed},
                           {"skipped", total.skipped}}});
        return worst_;
    }

    const StationOptions& options_;
    const std::string programPath_;
    EventLines& lines_;
    const std::vector<FixtureSlot> slots_;
    BoardWatch watch_;
    // Times are counted from here on the steady clock, so a change of the system time does not
    // disturb the intervals.
    const std::chrono::steady_clock::time_point start_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::map<std::string, SlotCounts> counts_;
    std::map<std::uint32_t, int> tries_;  // of the board at each location, while it is tried again
    bool stopping_ = false;
    int worst_ = kExitDone;
};

}  // namespace

// The slot map is checked before the driver is bound, and either failure returns before any worker
// starts. Without a slot map the list stays empty, which admits a board at any location.
int RunWatch(const StationOptions& options, const std::string& programPath, EventLines& lines) {
    std::vector<FixtureSlot> slots;
    if (options.slotsPath) {
        std::ifstream file(*options.slotsPath, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        // A file that did not open leaves the stream false, and the fixed error text takes the
        // place of a parse.
        const SlotMapReading reading = file ? ParseSlotMap(text.str()) : SlotMapReading{{}, "cannot be read"};
        if (!reading.error.empty()) {
            lines.Write({"E_SLOT_MAP", kExitSetup, "",
                         Json{{"slots", *options.slotsPath}, {"error", reading.error}}});
            return kExitSetup;
        }
        slots = reading.slots;
    }
    if (LoadFtd2xx() != FTD2XX_BOUND) {
        lines.Write({"E_DRIVER_MISSING", kExitSetup, "The D2XX library cannot be bound.", Json::object()});
        return kExitSetup;
    }
    return Watcher(options, programPath, lines, std::move(slots)).Run();
}

}  // namespace kalvane
