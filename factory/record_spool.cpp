#include "factory/record_spool.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "factory/series_record.h"
#include "platform/user_settings_folder.h"

namespace kalvane::factory {

namespace {

constexpr char kProgrammed[] = "programmed";
constexpr char kFailed[] = "failed";

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

DbError SpoolError(const std::string& spoolPath, const std::string& why) {
    return {DbError::Kind::Spool, spoolPath + ": " + why, ""};
}

}  // namespace

std::string SpoolLine(const PendingRecord& record) {
    const char* outcome = record.outcome == PendingRecord::Outcome::Programmed ? kProgrammed : kFailed;
    return std::string(outcome) + '\t' + record.serial + '\t' + record.at + '\t' + record.chipId + '\t' +
           record.location + "\r\n";
}

std::optional<PendingRecord> ParseSpoolLine(const std::string& line) {
    const std::vector<std::string> fields = Fields(line);
    if (fields.size() != 5 || fields[1].empty() || fields[2].empty()) return std::nullopt;
    PendingRecord record;
    if (fields[0] == kProgrammed) {
        record.outcome = PendingRecord::Outcome::Programmed;
    } else if (fields[0] == kFailed) {
        record.outcome = PendingRecord::Outcome::Failed;
    } else {
        return std::nullopt;
    }
    record.serial = fields[1];
    record.at = fields[2];
    record.chipId = fields[3];
    record.location = fields[4];
    return record;
}

platform::Status SpoolRecord(const std::string& spoolPath, const PendingRecord& record) {
    return platform::AppendWriteThrough(spoolPath, SpoolLine(record));
}

platform::Status CheckSpoolWritable(const std::string& spoolPath, bool makeNothing) {
    if (makeNothing) {
        const platform::AppendFile spool(spoolPath, platform::AppendFile::Creation::ExistingOnly);
        if (!spool.OpenResult().IsNotFound()) return spool.OpenResult();
        // Missing: the append would make it where the name leads, beside
        // its own name or at a link's target.
        std::error_code notLink;
        std::filesystem::path made = std::filesystem::read_symlink(spoolPath, notLink);
        if (notLink) made = spoolPath;
        if (made.is_relative()) made = std::filesystem::path(spoolPath).parent_path() / made;
        if (platform::FolderTakesNewFilesBeside(made.string())) return platform::Status();
        return platform::Status::Failed(EACCES);
    }
    std::error_code unknown;
    const bool existed = std::filesystem::exists(spoolPath, unknown) || unknown;
    platform::Status result;
    {
        platform::AppendFile spool(spoolPath);
        result = spool.OpenResult();
        // A record's line: its outcome, serial, time, chip ID and location.
        constexpr std::size_t kRecordRoom = 256;
        if (result.Ok()) result = spool.Reserve(kRecordRoom);
    }
    std::error_code ignored;
    if (!existed && std::filesystem::is_regular_file(spoolPath, ignored) &&
        std::filesystem::file_size(spoolPath, ignored) == 0)
        std::filesystem::remove(spoolPath, ignored);
    return result;
}

SpoolRecords ReadSpool(const std::string& spoolPath) {
    SpoolRecords read;
    std::error_code failure;
    const std::filesystem::file_status found = std::filesystem::status(spoolPath, failure);
    if (found.type() == std::filesystem::file_type::not_found) return read;
    // Anything else that stands at the spool's path (a folder, a path that
    // cannot be looked at) is a spool that cannot be read: it stays, and so
    // does the line.
    if (failure) {
        read.error = SpoolError(spoolPath, "cannot be looked at: " + failure.message());
        return read;
    }
    if (found.type() != std::filesystem::file_type::regular) {
        read.error = SpoolError(spoolPath, "is not a file: a spool that cannot be read");
        return read;
    }
    std::ifstream file(spoolPath, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    if (!file.is_open() || (!file.good() && !file.eof())) {
        read.error = SpoolError(spoolPath, "cannot be read");
        return read;
    }
    const std::string bytes = text.str();
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", start);
        const std::optional<PendingRecord> record =
            end == std::string::npos ? std::nullopt : ParseSpoolLine(bytes.substr(start, end - start));
        if (!record) {
            read.error = SpoolError(spoolPath, "line " + std::to_string(read.records.size() + 1) +
                                                   " is malformed or torn: the spool is kept");
            return read;
        }
        read.records.push_back(*record);
        start = end + 2;
    }
    return read;
}

ReplayOutcome ReplaySpool(Session& session, const std::string& spoolPath) {
    ReplayOutcome outcome;
    const SpoolRecords read = ReadSpool(spoolPath);
    if (read.error) {
        // Left: the lines before the fault and the one at fault (a spool
        // that cannot be read at all counts as one).
        outcome.left = read.records.size() + 1;
        outcome.error = read.error;
        return outcome;
    }
    const std::vector<PendingRecord>& records = read.records;
    // No spool, or a name that leads nowhere: nothing to replay or remove.
    std::error_code unknown;
    if (records.empty() &&
        !std::filesystem::is_regular_file(std::filesystem::symlink_status(spoolPath, unknown)))
        return outcome;
    for (const PendingRecord& record : records) {
        DbError error =
            record.outcome == PendingRecord::Outcome::Programmed
                ? MarkProgrammed(session, record.serial, record.at, record.chipId, record.location)
                : MarkFailed(session, record.serial);
        if (error) {
            // A record that the database contradicts (no reservation, the
            // other outcome, a time it cannot read) is the spool stuck,
            // not a click refused: a person must look at it.
            if (error.kind == DbError::Kind::Rejected)
                error = SpoolError(spoolPath, "line " + std::to_string(outcome.replayed + 1) + " (" +
                                                  record.serial + ") is contradicted by the database: " +
                                                  error.text + "; the spool is kept");
            outcome.left = records.size() - outcome.replayed;
            outcome.error = error;
            return outcome;
        }
        ++outcome.replayed;
    }
    std::error_code removal;
    if (!std::filesystem::remove(spoolPath, removal) && removal) {
        outcome.left = records.size();
        outcome.error = SpoolError(spoolPath, "replayed, but cannot be removed: " + removal.message());
    }
    return outcome;
}

}  // namespace kalvane::factory
