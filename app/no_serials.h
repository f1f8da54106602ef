// NOSERIALNUMBER: a line that programs no serial. Nothing is reserved,
// stored or recorded beyond the log line, and the box stays empty; the
// chip ID (STORECHIPID) tells the board just programmed from the next one.
// A [Database] section is checked but not connected: its series hands out
// serials, which this line does not program.
#pragma once

#include "app/serial_source.h"

namespace kalvane {

class NoSerials final : public SerialSource {
public:
    using SerialSource::SerialSource;

    bool Serves(const SourceChoice& choice) const override { return choice.noSerials; }
    std::optional<std::string> ReadNext(const platform::ProfileReader&, std::vector<Message>&) override {
        return std::nullopt;
    }
    std::optional<Message> Lost(const platform::ProfileReader&) const override { return std::nullopt; }
    std::string BoxSerialFor(const std::string& onBoard) override { return onBoard; }
    std::optional<std::string> Form(const std::string&, std::vector<Message>&) const override {
        return std::string();
    }
    bool MayTake(const std::string&, const std::string&) override { return true; }
    std::optional<Message> CheckUnderLock(const platform::ProfileReader&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<Message> RefuseChip(const std::string& chipIdText) const override;
    Reservation Reserve(const SerialAsk&) override { return {std::string(), std::nullopt}; }
    Reservation Preview(const SerialAsk&) override { return {std::string(), std::nullopt}; }
    std::optional<Message> Record(const SerialUse& use) override;
    std::optional<Message> StoreAtClose(const platform::ProfileReader&, const std::string&,
                                        const std::optional<Message>&) override {
        return std::nullopt;
    }

private:
    // The chip ID this line programmed last.
    std::string lastChipId_;
};

}  // namespace kalvane
