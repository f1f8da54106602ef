#include "station/board_report.h"

#include <csignal>

#include "station/exit_codes.h"

namespace kalvane {
namespace {

using Json = nlohmann::ordered_json;

int Rank(int exitCode) {
    static const int kFromBest[] = {kExitDone,    kExitRefused, kExitBusy,      kExitDevice,
                                    kExitDiffers, kExitUsage,   kExitSetup,     kExitDatabase,
                                    kExitSchema,  kExitFailed,  kExitUnrecorded};
    for (int rank = 0; rank < static_cast<int>(sizeof kFromBest / sizeof kFromBest[0]); ++rank) {
        if (kFromBest[rank] == exitCode) return rank;
    }
    return static_cast<int>(sizeof kFromBest / sizeof kFromBest[0]);  // unknown: worst of all
}

bool IsBoardInSeries(const std::string& code) {
    return code == "E_BOARD_HAS_SERIAL" || code == "E_ALREADY_PROGRAMMED";
}

}  // namespace

int WorseExit(int first, int second) {
    return Rank(second) > Rank(first) ? second : first;
}

BoardReport ReportOfWorker(const std::vector<std::string>& lines, int exitStatus, std::optional<int> signal) {
    BoardReport report;
    std::optional<Json> result;
    for (const std::string& line : lines) {
        const Json event = Json::parse(line, nullptr, false);
        if (!event.is_object() || !event.contains("code") || !event["code"].is_string()) continue;
        const std::string code = event["code"].get<std::string>();
        if (code == "RESULT") {
            result = event;
            continue;
        }
        if (code == "I_PROGRAMMED" && report.notice.empty()) report.notice = code;
        // The first error decides; a later one follows from it.
        if (code.rfind("E_", 0) == 0 && (report.notice.empty() || report.notice == "I_PROGRAMMED")) {
            report.notice = code;
            if (event.contains("status")) report.status = event["status"];
        }
    }
    if (!result || !result->contains("exit") || !(*result)["exit"].is_number_integer()) {
        bool heldStop = signal && (*signal == SIGINT || *signal == SIGTERM);
#ifdef SIGHUP
        heldStop = heldStop || (signal && *signal == SIGHUP);
#endif
        report.exitCode = heldStop ? kExitRefused : kExitUnrecorded;
        report.notice = heldStop ? "E_WORKER_STOPPED" : "E_WORKER_LOST";
        return report;
    }
    report.exitCode = (*result)["exit"].get<int>();
    // A worker whose status says other than its line says worse of the two.
    if (!signal && exitStatus != report.exitCode) report.exitCode = WorseExit(report.exitCode, exitStatus);
    const auto fact = [&](const char* key) { return result->contains(key) ? (*result)[key] : Json(nullptr); };
    switch (report.exitCode) {
        case kExitDone:
            report.result = BoardReport::Result::Done;
            report.notice = "I_PROGRAMMED";
            report.serial = fact("serial");
            report.chipId = fact("chip_id");
            report.userArea = fact("user_area");
            break;
        case kExitBusy:
        case kExitDevice:
            // Nothing written and no serial reserved: the settings were held
            // by another station, or the board was not found at its location
            // (pulled, or its listing raced another worker's). Tried again
            // while it stays listed.
            report.result = BoardReport::Result::Again;
            break;
        case kExitRefused:
            if (IsBoardInSeries(report.notice)) {
                report.result = BoardReport::Result::Skipped;
                report.reason = "already-programmed";
            }
            break;
        case kExitFailed:
        case kExitUnrecorded:
            // The serial it was sent is used up.
            report.serial = fact("serial");
            report.chipId = fact("chip_id");
            break;
        default:
            break;
    }
    if (report.notice.empty()) report.notice = "E_NOT_PROGRAMMED";
    return report;
}

}  // namespace kalvane
