// FactorySeries over the factory database layer (factory/station_record.h).
#include "app/factory_series.h"

#include <utility>

#include "factory/record_spool.h"
#include "factory/series_preview.h"
#include "factory/station_record.h"

namespace kalvane {

namespace {

// Narrows the database layer's error kinds to the form's: a missing right is reported as Schema,
// and the text passes through unchanged. None would come out as Unreachable, so an error must be
// tested before it gets here, as MaybeFailure does.
SeriesFailure FailureOf(const factory::DbError& error) {
    using Kind = factory::DbError::Kind;
    switch (error.kind) {
        case Kind::Refused:
            return {SeriesFailure::Kind::Refused, error.text};
        case Kind::Schema:
        case Kind::Rights:
            return {SeriesFailure::Kind::Schema, error.text};
        case Kind::Rejected:
            return {SeriesFailure::Kind::Rejected, error.text};
        case Kind::Spool:
            return {SeriesFailure::Kind::Spool, error.text};
        case Kind::None:
        case Kind::Unreachable:
            break;
    }
    return {SeriesFailure::Kind::Unreachable, error.text};
}

// Nullopt stands for success, which lets callers assign the result and test it in a single
// condition.
std::optional<SeriesFailure> MaybeFailure(const factory::DbError& error) {
    if (!error) return std::nullopt;
    return FailureOf(error);
}

// Copies each part of the outcome independently. The serial stays empty unless one was reserved,
// so a caller must look at the failure, the used row and both flags before using it.
FactorySeries::Reserved ReservedOf(const factory::ReserveOutcome& outcome) {
    FactorySeries::Reserved reserved;
    reserved.failure = MaybeFailure(outcome.error);
    reserved.backward = outcome.backward;
    reserved.boardInSeries = outcome.boardInSeries;
    if (outcome.used) {
        const factory::UsedSerial& row = *outcome.used;
        reserved.used = FactorySeries::UsedRow{row.serial, row.state, row.station, row.reservedAt};
    }
    if (outcome.reserved) reserved.serial = outcome.reserved->serial;
    return reserved;
}

// A record that neither the database nor the spool took.
struct Pending {
    // False marks a failed programming, whose chipId and location are left empty.
    bool programmed = true;
    std::string serial;
    std::chrono::system_clock::time_point when;
    std::string chipId;
    std::string location;
};

// Joins two separate database sessions: record_ for the work that writes, preview_ for a dry run.
// Open() and OpenReadOnly() each prepare only their own one, so the calls of a real run and of a
// dry run must not be mixed. The one piece of state kept here besides them and the settings is the
// record that found no place.
class DatabaseSeries final : public FactorySeries {
public:
    DatabaseSeries(const DatabaseSettings& settings, const std::string& settingsPath)
        : settings_(settings), record_(settings, settingsPath), preview_(settings, settingsPath) {}

    const DatabaseSettings& Settings() const override { return settings_; }

    Standing Open() override {
        Standing standing;
        // The assignment is intended: the condition holds when a failure was stored, and the
        // fields after it then keep their defaults.
        if ((standing.failure = MaybeFailure(record_.Open()))) return standing;
        const factory::SeriesRead read = record_.Series();
        if ((standing.failure = MaybeFailure(read.error))) return standing;
        // The state is dereferenced only after the read's error has been ruled out.
        standing.prefix = read.state->prefix;
        standing.nextNumber = read.state->nextNumber;
        return standing;
    }

    Moved Move(std::int64_t number) override {
        Moved moved;
        // Opening first connects if needed and replays the spool, so waiting records are in the
        // database before the series moves.
        if ((moved.failure = MaybeFailure(record_.Open()))) return moved;
        const factory::MoveOutcome outcome = record_.MoveSeries(number);
        moved.failure = MaybeFailure(outcome.error);
        moved.backward = outcome.backward;
        return moved;
    }

    // Unlike Move(), this makes no Open() call of its own; the caller opens the series beforehand.
    Reserved Reserve(std::optional<std::int64_t> number, bool backwardConfirmed,
                     const std::string& boardSerial, bool rework) override {
        return ReservedOf(record_.Reserve(number, backwardConfirmed, boardSerial, rework));
    }

    Standing OpenReadOnly() override {
        Standing standing;
        const factory::SpoolCheck spool = preview_.Open();
        if ((standing.failure = MaybeFailure(spool.error))) return standing;
        const factory::SeriesRead read = preview_.Series();
        if ((standing.failure = MaybeFailure(read.error))) return standing;
        standing.prefix = read.state->prefix;
        standing.nextNumber = read.state->nextNumber;
        // Set only once both the spool check and the series read have succeeded; after a failure
        // it stays 0, which then says nothing about the spool.
        standing.waiting = spool.records;
        return standing;
    }

    // No board serial is handed over, so the check behind boardInSeries has nothing to compare in
    // a dry run.
    Reserved PreviewReserve(std::optional<std::int64_t> number, bool backwardConfirmed) override {
        return ReservedOf(preview_.Reserve(number, backwardConfirmed));
    }

    std::optional<std::string> SpoolRefusal(bool makeNothing) override {
        const platform::Status spool = factory::CheckSpoolWritable(record_.SpoolFile(), makeNothing);
        if (spool.Ok()) return std::nullopt;
        return spool.SystemText();
    }

    Recorded RecordProgrammed(const std::string& serial, std::chrono::system_clock::time_point when,
                              const std::string& chipId, const std::string& location) override {
        return Record(Pending{true, serial, when, chipId, location});
    }

    Recorded RecordFailed(const std::string& serial, std::chrono::system_clock::time_point when) override {
        return Record(Pending{false, serial, when, "", ""});
    }

    std::optional<std::string> PendingSerial() const override {
        if (!pending_) return std::nullopt;
        return pending_->serial;
    }

    std::string PendingLine() const override {
        if (!pending_) return std::string();
        using Outcome = factory::PendingRecord::Outcome;
        return factory::SpoolLine({pending_->programmed ? Outcome::Programmed : Outcome::Failed,
                                   pending_->serial, factory::UtcTimeText(pending_->when), pending_->chipId,
                                   pending_->location});
    }

    // Record() sets pending_ but never clears it. Emptying it first therefore makes its state
    // afterwards the answer: still empty means the database or the spool took the record, filled
    // again means neither did.
    std::optional<std::string> WritePending() override {
        if (!pending_) return std::nullopt;
        // A copy is needed because the reset destroys the original, which Record() still has to
        // read.
        const Pending again = *pending_;
        pending_.reset();
        const Recorded recorded = Record(again);
        if (!pending_) return std::nullopt;
        return recorded.systemText;
    }

    const std::string& SpoolFile() const override { return record_.SpoolFile(); }

private:
    // The common path of first attempts and retries, and the only place that fills pending_.
    Recorded Record(const Pending& record) {
        const factory::StationRecord::Recorded outcome =
            record.programmed
                ? record_.RecordProgrammed(record.serial, record.when, record.chipId, record.location)
                : record_.RecordFailed(record.serial, record.when);
        Recorded recorded;
        recorded.inDatabase = outcome.inDatabase;
        recorded.spooled = outcome.spooled;
        recorded.why = outcome.error.text;
        recorded.systemText = outcome.spoolWrite.SystemText();
        // A spooled record counts as kept: with inDatabase false and spooled true nothing stays
        // pending, and only false for both stores it here.
        if (!recorded.inDatabase && !recorded.spooled) pending_ = record;
        return recorded;
    }

    DatabaseSettings settings_;
    factory::StationRecord record_;
    factory::SeriesPreview preview_;  // a dry run's: it only reads
    // Holds one record at a time, in memory only; WritePending() has to succeed before the next
    // outcome is recorded or this object goes away.
    std::optional<Pending> pending_;
};

}  // namespace

// The build without the database layer defines this function and Make() too, so a program links
// one of the two sources, not both.
bool FactorySeries::Available() {
    return true;
}

std::unique_ptr<FactorySeries> FactorySeries::Make(const DatabaseSettings& settings,
                                                   const std::string& settingsPath) {
    return std::make_unique<DatabaseSeries>(settings, settingsPath);
}

}  // namespace kalvane
