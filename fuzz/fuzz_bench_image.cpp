// Decodes arbitrary EEPROM images of the bench. The input's first 128 bytes
// overwrite a blank image (shorter inputs leave the rest 0xFF). Checks that
// the image is blank exactly when every byte is 0xFF, that the checksum flag
// agrees with the stored word, that every decoded value lies in its range,
// and that contents whose strings fit encode to an image that decodes back
// to the same contents with a good checksum.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "eeprom/eeprom_image.h"

namespace {

using eeprom::DecodedImage;
using eeprom::EepromContents;
using eeprom::EepromImage;
using eeprom::ImageState;

constexpr std::size_t kChecksumOffset = 0x7E;

void CheckRanges(const EepromContents& contents) {
    if (contents.maxPowerMilliamps > 510 || contents.maxPowerMilliamps % 2 != 0) abort();
    for (const std::uint8_t value : contents.cbus) {
        if (value > 15) abort();
    }
    // A string descriptor lies inside the bytes before the checksum word.
    for (const std::string* text : {&contents.manufacturer, &contents.description, &contents.serialNumber}) {
        if (2 + 2 * text->size() > kChecksumOffset) abort();
    }
}

void CheckReencoding(const EepromContents& contents) {
    const EepromImage image = eeprom::EncodeImage(contents);
    const DecodedImage again = eeprom::DecodeImage(image);
    if (again.state != ImageState::Programmed || !again.checksumOk || !(again.contents == contents)) abort();
    if (eeprom::EncodeImage(again.contents) != image) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    EepromImage image = eeprom::BlankImage();
    std::copy(data, data + std::min(size, image.size()), image.begin());

    const DecodedImage decoded = eeprom::DecodeImage(image);
    const bool allErased = std::all_of(image.begin(), image.end(), [](std::uint8_t b) { return b == 0xFF; });
    if ((decoded.state == ImageState::Blank) != allErased) abort();
    if (decoded.state == ImageState::Blank) return 0;

    const std::uint16_t stored =
        static_cast<std::uint16_t>(image[kChecksumOffset] | image[kChecksumOffset + 1] << 8);
    if (decoded.checksumOk != (stored == eeprom::ImageChecksum(image))) abort();

    if (decoded.state != ImageState::Programmed) return 0;
    CheckRanges(decoded.contents);
    if (eeprom::StringsFit(decoded.contents, 0)) CheckReencoding(decoded.contents);
    return 0;
}
