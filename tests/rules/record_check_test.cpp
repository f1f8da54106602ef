// The verify comparison: the record a device gives back against the one the
// settings would program.
#include "rules/record_check.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "rules/programming_record.h"

namespace kalvane {

namespace {

// A record as the FT232R gives it back after the tool programmed it.
struct ProgrammedRecord {
    // Runs after the arrays below have their initial texts. The records point into these arrays,
    // so a test can alter a text through its array, and a copied object would still point into the
    // original.
    ProgrammedRecord() {
        DeviceSettings settings;
        settings.vendorId = 0x0403;
        settings.productId = 0x6001;
        settings.maxPower = 100;
        expected = MakeProgrammingRecord(settings, description, serial);
        found = MakeProgrammingRecord(settings, foundDescription, foundSerial);
        // These two make the records unequal on purpose: the comparison has to pass over them.
        found.PnP = 0;                     // not kept in the EEPROM
        found.ManufacturerId = emptyText;  // nor is this
    }
    char description[8] = "Widget";
    char serial[1] = "";
    char foundDescription[8] = "Widget";
    char foundSerial[16] = "J2000042";
    char emptyText[1] = "";
    FT_PROGRAM_DATA expected{};
    FT_PROGRAM_DATA found{};
};

TEST(RecordCheckTest, AgreeingRecordHasNoDifference) {
    ProgrammedRecord r;
    // The expected serial number is empty while the device has J2000042. The comparison therefore
    // judges the found one by its form, with J2 as the prefix, and not by equality.
    EXPECT_TRUE(DifferingFields(r.expected, r.found, FT_DEVICE_232R, "J2").empty());
}

TEST(RecordCheckTest, EachChangedFieldIsNamed) {
    struct Case {
        const char* field;
        void (*change)(ProgrammedRecord&);
        FT_DEVICE type;
    };
    // The type selects the flags that are compared, so SerNumEnable5 needs the 2232C. The serial
    // numbers fail in four ways: J3 instead of the prefix, a control character, the bare prefix,
    // and nine bytes, which still fit the array of 16.
    const Case cases[] = {
        {"VendorId", [](ProgrammedRecord& r) { r.found.VendorId = 0x10C4; }, FT_DEVICE_232R},
        {"Description", [](ProgrammedRecord& r) { r.foundDescription[0] = 'X'; }, FT_DEVICE_232R},
        {"MaxPower", [](ProgrammedRecord& r) { r.found.MaxPower = 90; }, FT_DEVICE_232R},
        {"PullDownEnableR", [](ProgrammedRecord& r) { r.found.PullDownEnableR = 1; }, FT_DEVICE_232R},
        {"Cbus4", [](ProgrammedRecord& r) { r.found.Cbus4 = 0; }, FT_DEVICE_232R},
        {"SerNumEnable5", [](ProgrammedRecord& r) { r.found.SerNumEnable5 = 0; }, FT_DEVICE_2232C},
        {"SerialNumber", [](ProgrammedRecord& r) { r.foundSerial[1] = '3'; }, FT_DEVICE_232R},
        {"SerialNumber", [](ProgrammedRecord& r) { r.foundSerial[2] = '\t'; }, FT_DEVICE_232R},
        {"SerialNumber", [](ProgrammedRecord& r) { r.foundSerial[2] = '\0'; }, FT_DEVICE_232R},
        {"SerialNumber", [](ProgrammedRecord& r) { std::snprintf(r.foundSerial, 16, "J20000042"); },
         FT_DEVICE_232R},
    };
    for (const Case& c : cases) {
        ProgrammedRecord r;
        c.change(r);
        const std::vector<FieldDifference> differences = DifferingFields(r.expected, r.found, c.type, "J2");
        // Exactly one difference also proves that a change does not spill over into another field.
        ASSERT_EQ(differences.size(), 1u) << c.field;
        EXPECT_EQ(differences[0].field, c.field);
    }
}

TEST(RecordCheckTest, WithoutSerialNumbersTheSerialMustBeEmpty) {
    ProgrammedRecord r;
    // Cleared on both sides, so the flag itself is no difference and the one found is the serial
    // number J2000042.
    r.expected.SerNumEnableR = r.found.SerNumEnableR = 0;
    EXPECT_EQ(DifferingFields(r.expected, r.found, FT_DEVICE_232R, "J2").size(), 1u);
    // A NUL in the first byte makes the text empty, which is what a device without a serial number
    // should give back.
    r.foundSerial[0] = '\0';
    EXPECT_TRUE(DifferingFields(r.expected, r.found, FT_DEVICE_232R, "J2").empty());
}

}  // namespace

}  // namespace kalvane
