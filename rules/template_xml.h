// Reading an FT_PROG template (FTDI's EEPROM programmer saves a device's
// configuration as XML under the root element FT_EEPROM) into its fields,
// with Expat. Pure: the caller reads the file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kalvane {

// The largest template read; a larger file is refused before it is parsed.
inline constexpr std::size_t kTemplateMaxBytes = std::size_t{1} << 20;

// One leaf of the template: an element without child elements.
struct TemplateField {
    // The element names from below the root, joined by "/":
    // "USB_Device_Descriptor/idVendor".
    std::string path;
    // Its text, UTF-8, without the white space around it.
    std::string value;
};

struct TemplateReading {
    enum class Error {
        None,
        TooLarge,      // over kTemplateMaxBytes
        Malformed,     // not well-formed XML, or an encoding Expat does not read
        DocumentType,  // a document type declaration (a DTD, entities): refused, never read
        NotTemplate,   // well-formed, but its root element is not FT_EEPROM
    };
    Error error = Error::None;
    // For Malformed: Expat's text of the error and where it stands
    // ("mismatched tag at line 4, column 2").
    std::string detail;
    // The leaves in document order; empty unless error is None.
    std::vector<TemplateField> fields;
};

// Reads `bytes`, a whole file: UTF-8, or UTF-16 as its byte-order mark (or
// its XML declaration) says. A document type declaration stops the reading
// at once, whatever it holds, so that no entity is ever declared, expanded
// or fetched; a reference to an entity that XML does not predefine is then
// malformed.
TemplateReading ReadTemplateXml(const std::string& bytes);

}  // namespace kalvane
