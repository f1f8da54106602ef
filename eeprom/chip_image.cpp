/*
 * Routes each chip's image to the codec that the layout in its family row selects. The FT232R
 * codec works on a fixed 128-byte array, so images are converted on the way in and copied back on
 * the way out; shared-layout images pass straight through. A read decodes first and hands the
 * result to ReadRefusal; a write asks ChipRefusal before ProgramChipImage.
 */
#include "chip_image.h"

#include <algorithm>

namespace eeprom {
namespace {

EepromImage AsFt232rImage(const FamilyImage& image) {
    EepromImage ft232r = BlankImage();
    std::copy_n(image.begin(), std::min(image.size(), ft232r.size()), ft232r.begin());
    return ft232r;
}

}  // namespace

DecodedImage DecodeChipImage(const ChipFamily& family, const FamilyImage& image) {
    if (family.layout == ImageLayout::Ft232r) return DecodeImage(AsFt232rImage(image));
    return DecodeFamilyImage(family, image);
}

FT_STATUS ReadRefusal(const ChipFamily& family, const FamilyImage& image, const DecodedImage& decoded) {
    // Comes before the checksum test, so that a blank image counts as not programmed even when its
    // checksum does not match.
    if (decoded.state == ImageState::Blank ||
        (family.layout == ImageLayout::Shared && !HoldsFamilyConfiguration(family, image)))
        return FT_EEPROM_NOT_PROGRAMMED;
    if (decoded.state == ImageState::Unreadable || !decoded.checksumOk) return FT_EEPROM_READ_FAILED;
    return FT_OK;
}

FamilyImage ProgramChipImage(const ChipFamily& family, const FamilyImage& current,
                             const EepromContents& contents) {
    if (family.layout == ImageLayout::Shared) return ProgramFamilyImage(family, current, contents);
    const EepromImage image = EncodeImage(contents, AsFt232rImage(current));
    // Starting from the current bytes keeps the size and whatever lies past byte 127: of a
    // 256-byte image only the first half is replaced.
    FamilyImage programmed = current;
    std::copy_n(image.begin(), std::min(image.size(), programmed.size()), programmed.begin());
    return programmed;
}

FT_STATUS ChipRefusal(const ChipFamily& family, const FamilyImage& current, const EepromContents& contents,
                      std::size_t manufacturerIdLength) {
    if (family.layout == ImageLayout::Ft232r)
        return TextRefusal(family, current.size(), contents, manufacturerIdLength);
    return FamilyRefusal(family, current, contents, manufacturerIdLength);
}

}  // namespace eeprom
