// A production station for the benchmarks: a temporary working folder with a
// simulated bench holding one FT232R, a settings file with a production log,
// and the real main window started on them, whose message boxes are
// acknowledged at once. The simulated D2XX library must be on
// LD_LIBRARY_PATH when the process starts, and a QApplication must exist.
#pragma once

#include <memory>
#include <string>

#include "app/message_boxes.h"

namespace kalvane {

class QtMainForm;

// Boxes that the operator acknowledges at once: counted, never shown.
class AcknowledgingBoxes : public MessageBoxes {
public:
    void Beep() override {}

    long informationBoxes = 0;
    long errorBoxes = 0;
    std::string firstError;  // the text of the first error box, if any

protected:
    void ShowBox(const Box& box) override;
    bool AskBox(const Box& box) override {
        ShowBox(box);
        return false;
    }
};

class ProductionStation {
public:
    // Makes the working folder under $TMPDIR (or /tmp) and makes it the
    // current directory, sets FTDI_BENCH to the bench and starts the window
    // with SN=J2000001. The bench lives in the working folder, or, when
    // `benchParent` is given, in a folder of its own under it (such as
    // /dev/shm, which keeps the bench's own file traffic off the disk that
    // the log and the settings are written to, as USB hardware would).
    // Throws std::runtime_error when a folder cannot be made, BenchError
    // when the bench cannot.
    explicit ProductionStation(const std::string& benchParent = "");
    // Closes nothing through the window (the counter is already stored after
    // every device), returns to the previous directory and removes the
    // folders.
    ~ProductionStation();
    ProductionStation(const ProductionStation&) = delete;
    ProductionStation& operator=(const ProductionStation&) = delete;

    // Clicks "SaveInfo()" once: programs the device, appends to the log and
    // stores the next serial number.
    void ProgramDevice();
    // Puts a new board into the fixture: the attached device's serial
    // becomes one outside the series, as a board from the factory has.
    void HandOverNewBoard();

    const AcknowledgingBoxes& Boxes() const { return boxes_; }
    // "SN" of "Serial" as the settings file holds it now.
    std::string StoredSerial() const;
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    std::string benchFolder_;  // empty: the bench is in folder_
    long boardsHandedOver_ = 0;
    std::string BenchPath() const { return (benchFolder_.empty() ? folder_ : benchFolder_) + "/bench"; }
    std::string previousDirectory_;
    AcknowledgingBoxes boxes_;
    std::unique_ptr<QtMainForm> form_;
};

// A new folder under `parent`; throws std::runtime_error when it cannot be
// made.
std::string MakeTemporaryFolder(const std::string& parent, const std::string& stem);
// $TMPDIR, or /tmp when it is unset or empty.
std::string TemporaryParent();

}  // namespace kalvane
