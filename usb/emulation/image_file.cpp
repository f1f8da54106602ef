#include "image_file.h"

#include <fstream>
#include <stdexcept>

#include "sim/chip_type.h"

ftdi_bench::EepromImage ReadImageFile(const std::string& file) {
    ftdi_bench::EepromImage image{};
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()))) {
        throw std::runtime_error("cannot read the EEPROM image " + file);
    }
    return image;
}

void WriteImageFile(const std::string& file, const ftdi_bench::EepromImage& image) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out.flush()) throw std::runtime_error("cannot write the EEPROM image " + file);
}

void WriteFactoryImageFile(const std::string& file) {
    WriteImageFile(file, ftdi_bench::FactoryImage(ftdi_bench::ChipType::FT232R, "FT000001"));
}
