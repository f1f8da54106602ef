#include "emulated_chip.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include "sim/chip_type.h"
#include "tests/support/temp_dir.h"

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

void WriteImage(const std::string& file, const ftdi_bench::EepromImage& image) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

}  // namespace

Ft232rEmulator& FreshEmulatedChip(ChipModel model) {
    EmulatedChip& chip = Chip();
    WriteImage(chip.imageFile, ftdi_bench::FactoryImage(ftdi_bench::ChipType::FT232R, "FT000001"));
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
    ftdi_bench::EepromImage image{};
    std::ifstream(Chip().imageFile, std::ios::binary)
        .read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return image;
}

void SetEmulatedImage(const ftdi_bench::EepromImage& image) {
    WriteImage(Chip().imageFile, image);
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
