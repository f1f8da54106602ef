#include "emulated_chip.h"

#include <filesystem>
#include <memory>

#include "tests/support/temp_dir.h"
#include "usb/emulation/image_file.h"

namespace test_support {
namespace {

struct EmulatedChip {
    TempDir folder;
    std::string imageFile = folder.File("eeprom.bin");
    std::unique_ptr<Ft232rEmulator> emulator;
};

EmulatedChip& Chip() {
    static EmulatedChip chip;
    return chip;
}

}  // namespace

Ft232rEmulator& FreshEmulatedChip(ChipModel model) {
    EmulatedChip& chip = Chip();
    WriteFactoryImageFile(chip.imageFile);
    if (!chip.emulator) {
        chip.emulator = std::make_unique<Ft232rEmulator>(chip.imageFile, kEmulatedChipId, model);
    } else {
        chip.emulator->SetModel(model);
        chip.emulator->Replug();
    }
    chip.emulator->ArmWriteFault(WriteFault::None, 0);
    chip.emulator->ResetControlTransfers();
    return *chip.emulator;
}

ftdi_bench::EepromImage EmulatedImage() {
    return ReadImageFile(Chip().imageFile);
}

void SetEmulatedImage(const ftdi_bench::EepromImage& image) {
    WriteImageFile(Chip().imageFile, image);
}

bool SerialDriverBoundInSysfs() {
    std::error_code error;
    const std::filesystem::path driver =
        std::filesystem::read_symlink(Chip().emulator->InterfaceSysfsPath() + "/driver", error);
    return !error && driver.filename() == "ftdi_sio";
}

const char* ModelName(ChipModel model) {
    return model == ChipModel::Genuine ? "Genuine" : "Clone";
}

}  // namespace test_support
