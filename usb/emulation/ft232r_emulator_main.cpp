// ft232r-emulator: owns an emulated FT232R for programs run in other
// processes (with UMOCKDEV_DIR set to the folder it prints and
// libumockdev-preload loaded).
//
// usage: ft232r-emulator [--clone] IMAGE-FILE CHIP-ID
// IMAGE-FILE is the 128-byte EEPROM image (made as the factory ships an
// FT232R, serial number "FT000001", when it does not exist). The chip is a
// genuine FT232R (32-bit EEPROM writes, defaults on a bad checksum), or with
// --clone a clone (ft232r_emulator.h). Prints "UMOCKDEV_DIR=<folder>", then
// reads one command a line from stdin and answers each with one line:
//   replug | unplug | factory | fault stall|drop|mismatch N | transfers |
//   reset-transfers | show | model genuine|clone|ignores-writes|ands-writes |
//   prepare on|off | family NAME WORDS | driver
// "factory" writes the factory image again and re-plugs the chip;
// "transfers" answers with the count of control transfers; "show" with the
// decoded image on one line ("VendorId=0x0403 ProductId=0x6001
// Description=Demo SerialNumber=J2000001 Checksum=ok", or "blank" or
// "unreadable"); "model" takes effect at the next re-plug; "prepare" turns
// the preparation rule of a genuine FT232R on or off; "family" makes the
// chip one of the family NAME of the family table ("FT2232H", "FT-X"...)
// with WORDS words of memory (64, 128 or 256; 0 for no EEPROM fitted),
// programmed as a board maker might have (image_file.h), and re-plugs it
// ("factory" makes it an FT232R again); "driver" answers
// "ftdi_sio" while that driver is bound, else "none"; the others answer
// "ok" (or "error: ..."). End of input or "quit" ends it.
//
// Several chips on the one bus (one testbed): "add IMAGE-FILE CHIP-ID PORT"
// plugs in one more genuine FT232R at root-hub port PORT (2 is the first
// chip's; the image is made as the factory ships it when missing) and
// answers its number (the first chip is 0); "chip N COMMAND..." sends any
// command above to chip N; "unplug" and "replug" of a chip take it off the
// bus and plug it in again. "write-time US" makes every EEPROM write-word
// request of every chip, present and added later, take US microseconds
// (rounded up to whole milliseconds; 0: none).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "eeprom/chip_family.h"
#include "eeprom/family_image.h"
#include "ft232r_emulator.h"
#include "image_file.h"

namespace {

std::string ShowImage(const std::string& file, const ChipProfile& profile) {
    eeprom::DecodedImage decoded;
    if (profile.type == FT_DEVICE_232R) {
        decoded = eeprom::DecodeImage(ReadImageFile(file));
    } else {
        eeprom::FamilyImage image = ReadImageBytes(file);
        image.resize(std::min<std::size_t>(image.size(), 256));
        if (!image.empty()) decoded = eeprom::DecodeFamilyImage(*eeprom::FamilyOfType(profile.type), image);
    }
    if (decoded.state == eeprom::ImageState::Blank) return "blank";
    if (decoded.state == eeprom::ImageState::Unreadable) return "unreadable";
    char ids[64];
    std::snprintf(ids, sizeof ids, "VendorId=0x%04X ProductId=0x%04X", decoded.contents.vendorId,
                  decoded.contents.productId);
    return std::string(ids) + " Description=" + decoded.contents.description +
           " SerialNumber=" + decoded.contents.serialNumber +
           " Checksum=" + (decoded.checksumOk ? "ok" : "bad");
}

std::string Run(Ft232rEmulator& emulator, const std::string& imageFile, const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "replug") {
        emulator.Replug();
    } else if (command == "unplug") {
        emulator.Unplug();
    } else if (command == "factory") {
        WriteFactoryImageFile(imageFile);
        emulator.SetProfile(ChipProfile{});
        emulator.Replug();
    } else if (command == "family") {
        std::string name;
        unsigned eepromWords = 0;
        words >> name >> eepromWords;
        const auto& families = eeprom::ChipFamilies();
        const auto family = std::find_if(families.begin(), families.end(),
                                         [&](const eeprom::ChipFamily& row) { return name == row.name; });
        if (family == families.end() || !family->realChipsProgrammed) return "error: family NAME WORDS";
        WriteBoardMakerImageFile(imageFile, *family, eepromWords);
        emulator.SetProfile({family->type, eepromWords});
        emulator.Replug();
    } else if (command == "show") {
        return ShowImage(imageFile, emulator.Profile());
    } else if (command == "fault") {
        std::string kind;
        unsigned nth = 0;
        words >> kind >> nth;
        const WriteFault fault = kind == "stall"      ? WriteFault::Stall
                                 : kind == "drop"     ? WriteFault::DropOffBus
                                 : kind == "mismatch" ? WriteFault::WrongValue
                                                      : WriteFault::None;
        if (fault == WriteFault::None || nth == 0) return "error: fault stall|drop|mismatch N";
        emulator.ArmWriteFault(fault, nth);
    } else if (command == "model") {
        std::string name;
        words >> name;
        bool known = false;
        for (const ChipModel model :
             {ChipModel::Genuine, ChipModel::Clone, ChipModel::IgnoresWrites, ChipModel::AndsWrites}) {
            if (name != ChipModelName(model)) continue;
            emulator.SetModel(model);
            known = true;
        }
        if (!known) return "error: model genuine|clone|ignores-writes|ands-writes";
    } else if (command == "prepare") {
        std::string setting;
        words >> setting;
        if (setting != "on" && setting != "off") return "error: prepare on|off";
        emulator.SetPreparationRequired(setting == "on");
    } else if (command == "driver") {
        return emulator.DriverBound() ? "ftdi_sio" : "none";
    } else if (command == "transfers") {
        return std::to_string(emulator.ControlTransfers());
    } else if (command == "reset-transfers") {
        emulator.ResetControlTransfers();
    } else {
        return "error: unknown command " + command;
    }
    return "ok";
}

// The chips on the bus and their image files.
struct Chip {
    std::unique_ptr<Ft232rEmulator> emulator;
    std::string imageFile;
};

std::string RunOnBus(const std::shared_ptr<UsbBus>& bus, std::vector<Chip>& chips,
                     std::chrono::microseconds& writeTime, const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "add") {
        std::string imageFile;
        std::string chipId;
        unsigned port = 0;
        words >> imageFile >> chipId >> port;
        if (imageFile.empty() || port == 0 || port > 15) return "error: add IMAGE-FILE CHIP-ID PORT";
        if (!std::filesystem::exists(imageFile)) WriteFactoryImageFile(imageFile);
        auto emulator = std::make_unique<Ft232rEmulator>(
            bus, imageFile, static_cast<std::uint32_t>(std::strtoul(chipId.c_str(), nullptr, 0)),
            ChipModel::Genuine, std::vector<std::uint8_t>{static_cast<std::uint8_t>(port)});
        emulator->SetWriteTimePerWord(writeTime);
        chips.push_back({std::move(emulator), imageFile});
        return std::to_string(chips.size() - 1);
    }
    if (command == "write-time") {
        long long micros = -1;
        words >> micros;
        if (micros < 0) return "error: write-time US";
        writeTime = std::chrono::microseconds(micros);
        for (Chip& chip : chips) chip.emulator->SetWriteTimePerWord(writeTime);
        return "ok";
    }
    std::size_t index = 0;
    std::string rest = line;
    if (command == "chip") {
        words >> index;
        std::getline(words, rest);
        if (index >= chips.size()) return "error: no chip " + std::to_string(index);
    }
    return Run(*chips[index].emulator, chips[index].imageFile, rest);
}

}  // namespace

int main(int argc, char** argv) {
    const bool clone = argc > 1 && std::string(argv[1]) == "--clone";
    if (argc != (clone ? 4 : 3)) {
        std::cerr << "usage: ft232r-emulator [--clone] IMAGE-FILE CHIP-ID\n";
        return 2;
    }
    const std::string imageFile = argv[clone ? 2 : 1];
    const auto chipId = static_cast<std::uint32_t>(std::strtoul(argv[clone ? 3 : 2], nullptr, 0));
    try {
        if (!std::filesystem::exists(imageFile)) WriteFactoryImageFile(imageFile);
        const auto bus = std::make_shared<UsbBus>();
        std::vector<Chip> chips;
        chips.push_back({std::make_unique<Ft232rEmulator>(bus, imageFile, chipId,
                                                          clone ? ChipModel::Clone : ChipModel::Genuine,
                                                          std::vector<std::uint8_t>{2}),
                         imageFile});
        std::chrono::microseconds writeTime{0};
        std::cout << "UMOCKDEV_DIR=" << bus->Folder() << std::endl;
        std::string line;
        while (std::getline(std::cin, line) && line != "quit") {
            if (line.empty()) continue;
            try {
                std::cout << RunOnBus(bus, chips, writeTime, line) << std::endl;
            } catch (const std::exception& error) {
                std::cout << "error: " << error.what() << std::endl;
            }
        }
    } catch (const std::exception& error) {
        std::cerr << "ft232r-emulator: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
