// FT_PROG templates for the tests, written from the element names FT_PROG
// uses, with the fields each chip family's templates hold beside the ones
// the import carries.
#pragma once

#include <string>

namespace test_templates {

// Values go into the XML exactly as given, without escaping, so a caller writes an entity itself
// where a text needs one. The defaults form a complete FT232R template, so a test needs to set
// only the fields it is about.
struct TemplateValues {
    // Fills the Type element and also picks the hardware block in HardwareOf.
    std::string type = "FT232R";
    std::string vendorId = "0403";
    std::string productId = "6001";
    std::string selfPowered = "false";
    std::string remoteWakeup = "true";
    std::string pullDown = "false";
    std::string maxPower = "90";
    std::string description = "Widget";
    std::string serialEnabled = "true";
    std::string prefix = "J2";
    // Placed right after the XML declaration (a DOCTYPE, a comment).
    std::string prolog;
};

// The part of a template that only the family has: CBUS and I/O pins,
// drive strength, the chip's mode.
inline std::string HardwareOf(const std::string& type) {
    // The match is exact, and a type that is neither of the two named ones falls through to the
    // last block, so an unknown type still gives a full template.
    if (type == "FT4232H")
        return "  <Hardware_Specific>\n"
               "    <TPRDRV>0</TPRDRV>\n"
               "    "
               "<Port_A><Hardware><RS232>true</RS232></Hardware><Driver><VCP>true</VCP></Driver></Port_A>\n"
               "  </Hardware_Specific>\n"
               "  <IO_Pins>\n"
               "    <Group_A><SlowSlew>false</SlowSlew><Schmitt>false</Schmitt><Drive>4mA</Drive></Group_A>\n"
               "  </IO_Pins>\n";
    if (type == "FT X Series")
        return "  <Hardware_Specific>\n"
               "    <Device_Type>FT231X</Device_Type>\n"
               "    <CBUS_Signals><C0>TXDEN</C0><C1>RXLED#</C1></CBUS_Signals>\n"
               "    <IO_Drive><DBUS_Drive>4mA</DBUS_Drive></IO_Drive>\n"
               "    <Driver><D2XX>false</D2XX><VCP>true</VCP></Driver>\n"
               "  </Hardware_Specific>\n";
    return "  <Hardware_Specific>\n"
           "    <UseExtOsc>false</UseExtOsc>\n"
           "    <HighDriveIOs>false</HighDriveIOs>\n"
           "    <LoadVCP>true</LoadVCP>\n"
           "    <Invert_RS232_Signals><Invert_TXD>false</Invert_TXD></Invert_RS232_Signals>\n"
           "  </Hardware_Specific>\n"
           "  <IO_Pins><C0>TXLED#</C0><C1>RXLED#</C1></IO_Pins>\n";
}

// The template as UTF-8 text (with the declaration `encoding`).
inline std::string TemplateText(const TemplateValues& v, const std::string& encoding = "utf-8") {
    // Only the declaration changes with the encoding argument; the bytes are not converted. For a
    // template in UTF-16 the caller passes the matching name and then runs the result through
    // Utf16WithMark. Elements that have no field, such as bcdUSB and SerialNumber, are the same in
    // each template.
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n" + v.prolog +
           "<FT_EEPROM>\n"
           "  <Chip_Details>\n    <Type>" +
           v.type +
           "</Type>\n  </Chip_Details>\n"
           "  <USB_Device_Descriptor>\n"
           "    <VID_PID>0</VID_PID>\n"
           "    <idVendor>" +
           v.vendorId + "</idVendor>\n    <idProduct>" + v.productId +
           "</idProduct>\n"
           "    <bcdUSB>USB 2.0</bcdUSB>\n"
           "  </USB_Device_Descriptor>\n"
           "  <USB_Config_Descriptor>\n"
           "    <bmAttributes>\n"
           "      <RemoteWakeupEnabled>" +
           v.remoteWakeup + "</RemoteWakeupEnabled>\n      <SelfPowered>" + v.selfPowered +
           "</SelfPowered>\n"
           "      <BusPowered>true</BusPowered>\n"
           "    </bmAttributes>\n"
           "    <IOpullDown>" +
           v.pullDown + "</IOpullDown>\n    <MaxPower>" + v.maxPower +
           "</MaxPower>\n"
           "  </USB_Config_Descriptor>\n"
           "  <USB_String_Descriptors>\n"
           "    <Manufacturer>FTDI</Manufacturer>\n"
           "    <Product_Description>" +
           v.description + "</Product_Description>\n    <SerialNumber_Enabled>" + v.serialEnabled +
           "</SerialNumber_Enabled>\n"
           "    <SerialNumber>FT000001</SerialNumber>\n"
           "    <SerialNumberPrefix>" +
           v.prefix +
           "</SerialNumberPrefix>\n    <SerialNumber_AutoGenerate>true</SerialNumber_AutoGenerate>\n" +
           "  </USB_String_Descriptors>\n" + HardwareOf(v.type) + "</FT_EEPROM>\n";
}

// UTF-8 text (characters of the Basic Multilingual Plane) as UTF-16 with its
// byte-order mark, little- or big-endian.
inline std::string Utf16WithMark(const std::string& utf8, bool bigEndian = false) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // There is no step in the loop header: i moves on by the length of the character just read.
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        unsigned code = byte;
        std::size_t length = 1;
        // The three-byte test comes first because such a lead byte is also at least 0xC0. The mask
        // leaves the lead byte's payload, 4 bits here and 5 in the two-byte case.
        if (byte >= 0xE0) {
            code = byte & 0x0F;
            length = 3;
        } else if (byte >= 0xC0) {
            code = byte & 0x1F;
            length = 2;
        }
        // Each continuation byte adds six bits. For the euro sign E2 82 AC the code goes from 2 to
        // 0x82 to 0x20AC. The text must hold whole characters, as the bytes are read without a
        // look at its end.
        for (std::size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        const char low = static_cast<char>(code & 0xFF);
        const char high = static_cast<char>(code >> 8);
        // The euro sign becomes AC 20 in little-endian order and 20 AC in big-endian. ASCII
        // characters get a zero byte here, so the result has to be passed on with its size, not as
        // a C string.
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

}  // namespace test_templates
