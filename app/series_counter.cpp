// SeriesCounter over the factory database layer (factory/station_record.h):
// the layer's results come here as they are and leave as the form's
// messages.
#include "app/series_counter.h"

#include <utility>

#include "app/message_boxes.h"
#include "factory/record_spool.h"
#include "factory/series_preview.h"
#include "factory/station_record.h"
#include "platform/code_page.h"
#include "platform/settings_lock.h"
#include "rules/production_log.h"
#include "rules/serial_number.h"
#include "rules/shared_series.h"

namespace kalvane {

namespace {

// A record waits longer for the lock than a click does: the board is
// programmed, and another front holds the lock only for its reservation or
// its record.
constexpr std::chrono::milliseconds kRecordLockWait{15000};

std::string Display(const std::string& cp1250) {
    return platform::Cp1250ToUtf8(cp1250);
}

// The box for what the factory database did not do; nullopt for no error.
std::optional<Message> DbErrorMessage(const factory::DbError& error) {
    if (!error) return std::nullopt;
    const std::vector<std::string> text{Display(error.text)};
    using Kind = factory::DbError::Kind;
    switch (error.kind) {
        case Kind::Refused:
            return Message{Notice::DatabaseSettingsRefused, text};
        case Kind::Schema:
        case Kind::Rights:
            return Message{Notice::DatabaseSchema, text};
        case Kind::Rejected:
            return Message{Notice::DatabaseRejected, text};
        case Kind::Spool:
            return Message{Notice::SpoolStuck, text};
        case Kind::None:
        case Kind::Unreachable:
            break;
    }
    return Message{Notice::DatabaseUnreachable, text};
}

// The refusal of a serial whose row the database holds already.
Message SerialUsedMessage(const factory::UsedSerial& row) {
    return Message{Notice::SerialUsed,
                   {Display(row.serial), Display(row.state), Display(row.station), Display(row.reservedAt)}};
}

class SeriesCounter final : public SerialSource {
public:
    SeriesCounter(const DatabaseSettings& settings, const std::string& prefix,
                  const std::string& settingsPath, MessageBoxes& boxes, bool dryRun)
        : SerialSource(prefix, settingsPath, boxes),
          settings_(settings),
          dryRun_(dryRun),
          record_(settings, settingsPath),
          preview_(settings, settingsPath) {}

    bool Serves(const SourceChoice& choice) const override {
        // The connection stays while the section names the same series.
        return !choice.noSerials && choice.series && choice.series->connection == settings_.connection &&
               choice.series->series == settings_.series && choice.series->station == settings_.station;
    }

    std::optional<std::string> ReadNext(const platform::ProfileReader&,
                                        std::vector<Message>& messages) override {
        // Until the database answers the box shows no serial.
        stored_.reset();
        if (std::optional<Message> failure = Open()) messages.push_back(*failure);
        return stored_;
    }
    bool BoxFollows() const override { return true; }

    std::optional<Message> Lost(const platform::ProfileReader& ini) const override {
        // A line on the factory database never falls back to a counter of
        // its own: the section going away is a lost setting.
        if (ReadDatabaseSection(ini, prefix_, std::string()).present) return std::nullopt;
        return Message{Notice::DatabaseSectionLost, {settingsPath_}};
    }

    std::size_t Waiting() const override { return waiting_; }

    void ForgetBoard() override {
        SerialSource::ForgetBoard();
        backConfirmed_ = false;
    }

    std::string BoxSerialFor(const std::string& onBoard) override {
        if (!IsBelowStored(onBoard)) return onBoard;
        // The series goes back only on the operator's word; without it the
        // box keeps the series' next number. A front without an operator
        // (the command line) is not asked: it reports the older board, and
        // its click refuses the lower serial, as nobody says Yes to that.
        if (!boxes_.AnswersQuestions()) {
            boxes_.Show(Notice::OlderSerial, {Display(onBoard), Display(*stored_)});
        } else if (!(backConfirmed_ =
                         boxes_.Ask(Notice::SeriesBack, {Display(onBoard), Display(*stored_)}))) {
            return *stored_;
        }
        rework_ = onBoard;
        return onBoard;
    }

    bool MayTake(const std::string& onBoard, const std::string& serial) override {
        if (!stored_) return true;
        if (!BoardMayGoAgain(onBoard, serial)) return false;
        // The series goes back only on the operator's word; its database
        // refuses a used serial whatever the answer.
        const bool lower = IsBelowStored(serial);
        if (lower && !backConfirmed_)
            backConfirmed_ = boxes_.Ask(Notice::SeriesBack, {Display(serial), Display(*stored_)});
        return !lower || backConfirmed_;
    }

    // The file holds no counter to check.
    std::optional<Message> CheckUnderLock(const platform::ProfileReader&, const std::string&) override {
        return std::nullopt;
    }

    bool KeepsLocation() const override { return true; }

    Reservation Reserve(const SerialAsk& ask) override {
        // The box asks for a number only when the operator set it; otherwise
        // the series' next serial is this click's, whichever station took
        // the ones before. A question answered for the box holds for this
        // click only.
        const SeriesRequest request = SeriesRequestFor(prefix_, ask.counterText, stored_);
        const bool backConfirmed = std::exchange(backConfirmed_, false);
        if (request.kind == SeriesRequest::Kind::NoNumber)
            return {std::nullopt, Message{Notice::SeriesNoNumber, {Display(ask.serial)}}};
        // The spool is replayed before anything else, and must be able to
        // take this click's record should the database not take it.
        if (std::optional<Message> failure = Open()) return {std::nullopt, failure};
        if (std::optional<Message> unwritable = SpoolRefusal()) return {std::nullopt, unwritable};
        // One board, one serial: the database checks the board's serial,
        // read now, against the series as it stands under the
        // reservation's lock, so that a board another station programmed
        // meanwhile is refused too.
        const std::string onBoard = ask.boardSerial();
        const factory::ReserveOutcome outcome =
            record_.Reserve(Asked(request), backConfirmed, onBoard, IsRework(onBoard, ask.serial));
        if (std::optional<Reservation> refused = Refusal(outcome, onBoard)) return *refused;
        const std::string& serial = outcome.reserved->serial;
        // The series stands after the serial, unless that was a confirmed
        // lower one.
        if (!IsBelowStored(serial)) stored_ = FollowingSerial(prefix_, serial);
        rework_.clear();
        return {serial, std::nullopt};
    }

    Reservation Preview(const SerialAsk& ask) override {
        // Reserve's steps, found without writing: the spool checked against
        // the database on the read-only session (Open), the spool's folder
        // (a click's replay leaves no spool, so its check makes one there),
        // the board's serial against the series as the database has it
        // now, then the serial the reservation would take and its row.
        const SeriesRequest request = SeriesRequestFor(prefix_, ask.counterText, stored_);
        if (request.kind == SeriesRequest::Kind::NoNumber)
            return {std::nullopt, Message{Notice::SeriesNoNumber, {Display(ask.serial)}}};
        if (std::optional<Message> failure = Open()) return {std::nullopt, failure};
        if (std::optional<Message> unwritable = SpoolRefusal()) return {std::nullopt, unwritable};
        const std::string onBoard = ask.boardSerial();
        if (!IsRework(onBoard, ask.serial) && IsBelowStored(onBoard))
            return {std::nullopt, Message{Notice::BoardInSeries, {Display(onBoard)}}};
        const factory::ReserveOutcome outcome = preview_.Reserve(Asked(request), backConfirmed_);
        if (std::optional<Reservation> refused = Refusal(outcome, onBoard)) return *refused;
        return {outcome.reserved->serial, std::nullopt};
    }

    std::optional<Message> Record(const SerialUse& use) override {
        const Pending record{use.programmed, use.serial, use.when, ChipIdOfField(use.chipIdText),
                             use.location};
        // The spool's fronts write and replay it under the settings lock,
        // which the click let go for the board's write. A record that cannot
        // have it waits here, and nothing more is programmed until it is
        // kept.
        const platform::SettingsLock lock(settingsPath_, kRecordLockWait);
        if (!lock.Result().Ok()) {
            pending_ = record;
            return PendingMessage(lock.Result());
        }
        const factory::StationRecord::Recorded recorded = Keep(record);
        if (recorded.inDatabase) return std::nullopt;
        if (recorded.spooled)
            return Message{Notice::RecordSpooled,
                           {Display(use.serial), record_.SpoolFile(), Display(recorded.error.text)}};
        // The board is programmed: its record waits here, and nothing more
        // is programmed until it is kept.
        return Message{Notice::SpoolWriteFailed,
                       {Display(use.serial), record_.SpoolFile(), recorded.spoolWrite.SystemText()}};
    }

    std::optional<Message> WritePending() override {
        if (!pending_) return std::nullopt;
        const std::string serial = Display(pending_->serial);
        // The spool's fronts write and replay it under the settings lock.
        const platform::SettingsLock lock(settingsPath_);
        if (!lock.Result().Ok()) return PendingMessage(lock.Result());
        const Pending again = *pending_;
        pending_.reset();
        const factory::StationRecord::Recorded recorded = Keep(again);
        if (!pending_) return std::nullopt;
        return Message{Notice::RecordPending,
                       {serial, record_.SpoolFile(), recorded.spoolWrite.SystemText()}};
    }

    std::optional<Message> PendingAtClose() override {
        if (!WritePending()) return std::nullopt;
        using Outcome = factory::PendingRecord::Outcome;
        const std::string line = factory::SpoolLine(
            {pending_->programmed ? Outcome::Programmed : Outcome::Failed, pending_->serial,
             factory::UtcTimeText(pending_->when), pending_->chipId, pending_->location});
        return Message{Notice::RecordLostAtClose, {record_.SpoolFile(), Display(line)}};
    }

    std::optional<Message> StoreAtClose(const platform::ProfileReader&, const std::string& counterText,
                                        const std::optional<Message>&) override {
        // The settings file keeps no counter. A number set ahead of the
        // series (typed, or taken from a board by "ReadInfo()") moves it
        // forward; none moves a shared series back at close.
        const SeriesRequest request = SeriesRequestFor(prefix_, counterText, stored_);
        if (request.kind != SeriesRequest::Kind::MoveTo) return std::nullopt;
        // The box's number is of this file's prefix: a series of another
        // prefix (refused at start and at every click) is not moved by it
        // either.
        if (std::optional<Message> failure = Open()) return failure;
        if (std::optional<Message> failure = DbErrorMessage(record_.Open())) return failure;
        const factory::MoveOutcome moved = record_.MoveSeries(request.number);
        if (std::optional<Message> failure = DbErrorMessage(moved.error)) return failure;
        if (moved.backward)
            return Message{Notice::CounterLowerAtClose,
                           {Display(FilledSerial(prefix_, counterText)), Display(stored_.value_or(""))}};
        return std::nullopt;
    }

private:
    // A record that neither the database nor the spool took.
    struct Pending {
        bool programmed = true;
        std::string serial;
        std::chrono::system_clock::time_point when;
        std::string chipId;
        std::string location;
    };

    // Connects (the spool replayed first, or in a dry run checked), checks
    // the series' prefix and takes its next serial as the stored one; the
    // refusal if not.
    std::optional<Message> Open() {
        factory::SeriesRead read;
        if (dryRun_) {
            const factory::SpoolCheck spool = preview_.Open();
            if (std::optional<Message> failure = DbErrorMessage(spool.error)) return failure;
            waiting_ = spool.records;
            read = preview_.Series();
        } else {
            if (std::optional<Message> failure = DbErrorMessage(record_.Open())) return failure;
            read = record_.Series();
        }
        if (std::optional<Message> failure = DbErrorMessage(read.error)) return failure;
        // The series forms its serials from its own prefix: one that differs
        // from the settings' would put serials of another series on the
        // boards.
        if (read.state->prefix != prefix_)
            return Message{Notice::SeriesPrefixDiffers,
                           {Display(settings_.series), Display(read.state->prefix), Display(prefix_)}};
        stored_ = SeriesSerial(read.state->prefix, read.state->nextNumber);
        return std::nullopt;
    }

    // The refusal of every click while the pending record waits for a
    // settings lock that was not had.
    Message PendingMessage(const platform::Status& lock) const {
        const std::string serial = Display(pending_->serial);
        if (lock.IsBusy()) return Message{Notice::RecordPendingSettingsBusy, {serial, record_.SpoolFile()}};
        return Message{Notice::RecordPending, {serial, record_.SpoolFile(), lock.SystemText()}};
    }

    // Nullopt when the spool could take a record now. A dry run opens a
    // spool that is there and makes none.
    std::optional<Message> SpoolRefusal() const {
        const platform::Status spool = factory::CheckSpoolWritable(record_.SpoolFile(), dryRun_);
        if (spool.Ok()) return std::nullopt;
        return Message{Notice::SpoolOpenFailed, {record_.SpoolFile(), spool.SystemText()}};
    }

    bool IsRework(const std::string& onBoard, const std::string& serial) const {
        return !onBoard.empty() && onBoard == serial && serial == rework_;
    }

    static std::optional<std::int64_t> Asked(const SeriesRequest& request) {
        if (request.kind != SeriesRequest::Kind::MoveTo) return std::nullopt;
        return request.number;
    }

    std::optional<Reservation> Refusal(const factory::ReserveOutcome& outcome,
                                       const std::string& onBoard) const {
        if (std::optional<Message> failure = DbErrorMessage(outcome.error))
            return Reservation{std::nullopt, failure};
        if (outcome.boardInSeries)
            return Reservation{std::nullopt, Message{Notice::BoardInSeries, {Display(onBoard)}}};
        // Other stations took the series past the box meanwhile: the box is
        // read again, as when another front moves the file's counter.
        if (outcome.backward) return Reservation{std::nullopt, Message{Notice::CounterMoved, {}}, true};
        if (outcome.used) return Reservation{std::nullopt, SerialUsedMessage(*outcome.used)};
        if (!outcome.reserved) return Reservation{std::nullopt, Message{Notice::DatabaseRejected, {""}}};
        return std::nullopt;
    }

    factory::StationRecord::Recorded Keep(const Pending& record) {
        factory::StationRecord::Recorded recorded =
            record.programmed
                ? record_.RecordProgrammed(record.serial, record.when, record.chipId, record.location)
                : record_.RecordFailed(record.serial, record.when);
        if (!recorded.inDatabase && !recorded.spooled) pending_ = record;
        return recorded;
    }

    DatabaseSettings settings_;
    const bool dryRun_;
    factory::StationRecord record_;
    factory::SeriesPreview preview_;  // a dry run's: it only reads
    std::optional<Pending> pending_;
    std::size_t waiting_ = 0;
    // The operator confirmed moving the series back to the box's number
    // ("ReadInfo()" or the click's question); for the next click only.
    bool backConfirmed_ = false;
};

}  // namespace

bool SeriesCounterAvailable() {
    return true;
}

std::unique_ptr<SerialSource> MakeSeriesCounter(const DatabaseSettings& settings, const std::string& prefix,
                                                const std::string& settingsPath, MessageBoxes& boxes,
                                                bool dryRun) {
    return std::make_unique<SeriesCounter>(settings, prefix, settingsPath, boxes, dryRun);
}

}  // namespace kalvane
