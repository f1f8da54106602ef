/*
 * Keeps one emulator and one EEPROM image file for the whole process and hands them to the tests
 * through free functions. A fresh chip comes from writing the image file first and re-plugging
 * second, since the chip shows a changed file only after a re-plug. The image getters and the
 * setter go straight to the file, while the sysfs query needs an emulator that an earlier
 * fresh-chip call has made.
 */
#include "emulated_chip.h"

#include <filesystem>
#include <memory>

#include "tests/support/temp_dir.h"
#include "usb/emulation/image_file.h"

namespace test_support {
namespace {

// The order of the members matters: the path is built from the folder, and the emulator is
// destroyed before the folder that holds its file.
struct EmulatedChip {
    TempDir folder;
    std::string imageFile = folder.File("eeprom.bin");
    std::unique_ptr<Ft232rEmulator> emulator;
};

EmulatedChip& Chip() {
    static EmulatedChip chip;
    return chip;
}

// The chip re-plugged as `model` and `profile`, without fault, preparation
// rule or counted transfers.
Ft232rEmulator& Replugged(ChipModel model, const ChipProfile& profile) {
    EmulatedChip& chip = Chip();
    if (!chip.emulator) {
        chip.emulator = std::make_unique<Ft232rEmulator>(chip.imageFile, kEmulatedChipId, model);
        chip.emulator->SetProfile(profile);
        chip.emulator->Replug();
    } else {
        chip.emulator->SetModel(model);
        chip.emulator->SetProfile(profile);
        // The emulator outlives each test, so a rule that an earlier test switched on would
        // otherwise carry over.
        chip.emulator->SetPreparationRequired(false);
        chip.emulator->Replug();
    }
    // Follows the re-plug, so the count starts at 0 whatever the re-plug did.
    chip.emulator->ArmWriteFault(WriteFault::None, 0);
    chip.emulator->ResetControlTransfers();
    return *chip.emulator;
}

}  // namespace

Ft232rEmulator& FreshEmulatedChip(ChipModel model) {
    EmulatedChip& chip = Chip();
    WriteFactoryImageFile(chip.imageFile);
    return Replugged(model, ChipProfile{});
}

Ft232rEmulator& FreshEmulatedFamilyChip(const ChipProfile& profile, const eeprom::FamilyImage& image,
                                        ChipModel model) {
    WriteImageBytes(Chip().imageFile, image);
    return Replugged(model, profile);
}

eeprom::EepromImage EmulatedImage() {
    return ReadImageFile(Chip().imageFile);
}

eeprom::FamilyImage EmulatedImageBytes() {
    return ReadImageBytes(Chip().imageFile);
}

void SetEmulatedImage(const eeprom::EepromImage& image) {
    WriteImageFile(Chip().imageFile, image);
}

bool SerialDriverBoundInSysfs() {
    std::error_code error;
    const std::filesystem::path driver =
        std::filesystem::read_symlink(Chip().emulator->InterfaceSysfsPath() + "/driver", error);
    return !error && driver.filename() == "ftdi_sio";
}

const char* ModelName(ChipModel model) {
    switch (model) {
        case ChipModel::Genuine:
            return "Genuine";
        case ChipModel::Clone:
            return "Clone";
        case ChipModel::IgnoresWrites:
            return "IgnoresWrites";
        case ChipModel::AndsWrites:
            return "AndsWrites";
    }
    return "?";
}

}  // namespace test_support
