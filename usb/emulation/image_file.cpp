#include "image_file.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "eeprom/chip_type.h"

eeprom::EepromImage ReadImageFile(const std::string& file) {
    eeprom::EepromImage image{};
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()))) {
        throw std::runtime_error("cannot read the EEPROM image " + file);
    }
    return image;
}

eeprom::FamilyImage ReadImageBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the EEPROM image " + file);
    return eeprom::FamilyImage(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteImageBytes(const std::string& file, const eeprom::FamilyImage& image) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out.flush()) throw std::runtime_error("cannot write the EEPROM image " + file);
}

void WriteImageFile(const std::string& file, const eeprom::EepromImage& image) {
    WriteImageBytes(file, eeprom::FamilyImage(image.begin(), image.end()));
}

void WriteFactoryImageFile(const std::string& file) {
    WriteImageFile(file, eeprom::FactoryImage(eeprom::ChipType::FT232R, "FT000001"));
}

void WriteBoardMakerImageFile(const std::string& file, const eeprom::ChipFamily& family,
                              unsigned eepromWords) {
    eeprom::FamilyImage memory(2 * std::size_t{eepromWords}, 0xFF);
    const eeprom::FamilyImage image =
        eeprom::NewChipImage(static_cast<eeprom::ChipType>(family.type), "FT000001", eepromWords);
    std::copy_n(image.begin(), std::min(image.size(), memory.size()), memory.begin());
    WriteImageBytes(file, memory);
}
