// The counter SN of the settings file: the next serial is stored in the
// file before a board is written, so that however the program ends, its
// next start never programs that serial again. Every front on the file
// checks under the settings lock that the counter is still the one it read.
#pragma once

#include "app/serial_source.h"

namespace kalvane {

class FileCounter final : public SerialSource {
public:
    using SerialSource::SerialSource;

    bool Serves(const SourceChoice& choice) const override { return !choice.noSerials && !choice.series; }
    std::optional<std::string> ReadNext(const platform::ProfileReader& ini,
                                        std::vector<Message>& messages) override;
    std::optional<Message> Lost(const platform::ProfileReader& ini) const override;
    std::string BoxSerialFor(const std::string& onBoard) override;
    bool MayTake(const std::string& onBoard, const std::string& serial) override;
    std::optional<Message> CheckUnderLock(const platform::ProfileReader& ini,
                                          const std::string& counterText) override;
    Reservation Reserve(const SerialAsk& ask) override;
    Reservation Preview(const SerialAsk& ask) override { return {ask.serial, std::nullopt}; }
    // The file's counter was stored before the board was written.
    std::optional<Message> Record(const SerialUse&) override { return std::nullopt; }
    std::optional<Message> StoreAtClose(const platform::ProfileReader& ini, const std::string& counterText,
                                        const std::optional<Message>& unusable) override;
    void AllowLower() override { allowLower_ = true; }

private:
    void Store(const std::string& serial);

    bool allowLower_ = false;
};

}  // namespace kalvane
