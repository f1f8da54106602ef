// FT_PROG templates: reading their XML, and what they give the settings.
#include "rules/ftprog_template.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/code_page.h"
#include "rules/template_xml.h"
#include "tests/rules/template_files.h"

namespace kalvane {

// For EXPECT_EQ on vectors of these.
bool operator==(const TemplateField& a, const TemplateField& b) {
    return a.path == b.path && a.value == b.value;
}
// Both operators belong to kalvane itself and not to the unnamed namespace below. The vector
// comparison in the standard library finds them by argument-dependent lookup, which would not see
// them in there. The old value is compared too, so a test notices when an import reports the wrong
// current setting.
bool operator==(const TemplateSetting& a, const TemplateSetting& b) {
    return a.section == b.section && a.key == b.key && a.oldValue == b.oldValue && a.newValue == b.newValue;
}

namespace {

using test_templates::TemplateText;
using test_templates::TemplateValues;
using test_templates::Utf16WithMark;
using Error = TemplateReading::Error;
using Kind = TemplateRefusal::Kind;

// An ASSERT needs a function returning void, so a failed read is only recorded with EXPECT. The
// caller then goes on with whatever fields came back, and the reader's detail text says why.
std::vector<TemplateField> FieldsOf(const std::string& bytes) {
    const TemplateReading reading = ReadTemplateXml(bytes);
    EXPECT_EQ(reading.error, Error::None) << reading.detail;
    return reading.fields;
}

// The current settings that the imports are measured against. The counter J2000041 begins with the
// prefix J2, so the series counts as in use and a template with another prefix is refused. The
// options mix blanks and quotes on purpose, to show that an import writes them back in one plain
// form.
TemplateTargets LineSettings() {
    TemplateTargets targets;
    targets.prefix = "J2";
    targets.serialNumber = "J2000041";
    targets.vendorId = "0x0403";
    targets.productId = "0x6001";
    targets.description = "Old";
    targets.maxPower = "100";
    targets.specialOptions = "STORECHIPID, SELFPOWERED,\"NOPNP\"";
    return targets;
}

// Looks at the key alone and not at its section. No value means the import has no setting for the
// key, which differs from setting it to an empty text.
std::optional<std::string> NewValueOf(const TemplateImport& import, const std::string& key) {
    for (const TemplateSetting& setting : import.settings)
        if (setting.key == key) return setting.newValue;
    return std::nullopt;
}

TEST(TemplateXml, ReadsUtf8AndUtf16AsTheSameLeaves) {
    // The description has letters outside ASCII, so a wrong decoding changes a value and cannot
    // pass unnoticed.
    TemplateValues values;
    values.description = "Měřič teploty";
    const std::vector<TemplateField> utf8 = FieldsOf(TemplateText(values));
    EXPECT_EQ(utf8, FieldsOf(Utf16WithMark(TemplateText(values, "utf-16"))));
    EXPECT_EQ(utf8, FieldsOf(Utf16WithMark(TemplateText(values, "utf-16"), true)));
    // The three bytes are the UTF-8 byte order mark, which must end up neither in a path nor in a
    // value.
    EXPECT_EQ(utf8, FieldsOf("\xEF\xBB\xBF" + TemplateText(values)));
    // Paths start below the root element, so FT_EEPROM is not part of them.
    const auto description = std::find_if(utf8.begin(), utf8.end(), [](const TemplateField& field) {
        return field.path == "USB_String_Descriptors/Product_Description";
    });
    ASSERT_NE(description, utf8.end());
    EXPECT_EQ(description->value, "Měřič teploty");
    // Only leaves: the bmAttributes group is none, its flags are.
    for (const TemplateField& field : utf8) EXPECT_NE(field.path, "USB_Config_Descriptor/bmAttributes");
}

TEST(TemplateXml, RefusesWhatIsNoPlainTemplate) {
    // A small document that is read without error. The cases built on it differ from it in one
    // respect, so that respect alone decides: its first 30 bytes end inside the Type tag, the
    // external DTD only adds a DOCTYPE, and the oversized one only adds blanks, which XML allows
    // after the root.
    const std::string body = "<FT_EEPROM><Chip_Details><Type>FT232R</Type></Chip_Details></FT_EEPROM>";
    const struct {
        const char* name;
        std::string bytes;
        Error error;
    } kCases[] = {
        {"mismatched tag", "<FT_EEPROM><Chip_Details></FT_EEPROM>", Error::Malformed},
        {"truncated", body.substr(0, 30), Error::Malformed},
        {"empty", "", Error::Malformed},
        {"undeclared entity", "<FT_EEPROM><a>&ext;</a></FT_EEPROM>", Error::Malformed},
        {"internal entities",
         "<!DOCTYPE FT_EEPROM [<!ENTITY a \"aaaaaaaa\"><!ENTITY b "
         "\"&a;&a;&a;&a;\">]><FT_EEPROM><a>&b;</a></FT_EEPROM>",
         Error::DocumentType},
        {"external entity",
         "<!DOCTYPE FT_EEPROM [<!ENTITY ext SYSTEM "
         "\"file:///etc/passwd\">]><FT_EEPROM><a>&ext;</a></FT_EEPROM>",
         Error::DocumentType},
        {"external DTD", "<!DOCTYPE FT_EEPROM SYSTEM \"http://127.0.0.1:56300/t.dtd\">" + body,
         Error::DocumentType},
        {"other root", "<EEPROM><Type>FT232R</Type></EEPROM>", Error::NotTemplate},
        {"over 1 MiB", body + std::string(kTemplateMaxBytes, ' '), Error::TooLarge},
    };
    for (const auto& c : kCases) {
        const TemplateReading reading = ReadTemplateXml(c.bytes);
        EXPECT_EQ(reading.error, c.error) << c.name;
        // A refused document gives no fields, not even those read before the error.
        EXPECT_TRUE(reading.fields.empty()) << c.name;
    }
    // A template of exactly 1 MiB is read.
    const std::string full = body + std::string(kTemplateMaxBytes - body.size(), ' ');
    // The limit is inclusive: the blanks fill the text up to kTemplateMaxBytes and not one byte
    // beyond.
    EXPECT_EQ(ReadTemplateXml(full).error, Error::None);
}

// The template turns three options one way and one the other. Self-powered false removes
// SELFPOWERED, remote wakeup false adds NOREMOTEWAKEUP, pull-down true adds PULLDOWNS and serial
// enabled false adds NOSERIALNUMBER.
TEST(TemplateImport, SetsTheKeysAndKeepsTheOptionsNoFieldDecides) {
    TemplateValues values;
    values.productId = "6015";
    values.selfPowered = "false";
    values.remoteWakeup = "false";
    values.pullDown = "true";
    values.serialEnabled = "false";
    values.description = "Měřič";
    const TemplateImport import = ImportTemplate(FieldsOf(TemplateText(values)), LineSettings());
    ASSERT_FALSE(import.refusal);
    EXPECT_EQ(import.chip, "FT232R");
    // The order counts, since whole vectors are compared. Keys whose value stays the same, such as
    // VID, are listed as well. IDs gain the 0x that templates leave out, so 6015 becomes 0x6015.
    // Kept options come first in their old order, then the added ones, joined by commas without
    // blanks or quotes.
    const std::vector<TemplateSetting> expected = {
        {"USB", "VID", "0x0403", "0x0403"},
        {"USB", "PID", "0x6001", "0x6015"},
        {"USB", "MaxPower", "100", "90"},
        {"USB", "Description", "Old", platform::Utf8ToCp1250("Měřič")},
        {"Serial", "Prefix", "J2", "J2"},
        // SELFPOWERED goes (the template says bus-powered); STORECHIPID and
        // NOPNP, which no field decides, stay.
        {"USB", "SpecialOptions", "STORECHIPID, SELFPOWERED,\"NOPNP\"",
         "STORECHIPID,NOPNP,NOREMOTEWAKEUP,PULLDOWNS,NOSERIALNUMBER"},
    };
    EXPECT_EQ(import.settings, expected);
}

TEST(TemplateImport, ListsWhatNoKeyCarriesWithItsReason) {
    using Reason = UncarriedField::Reason;
    for (const char* type : {"FT232R", "FT X Series", "FT4232H"}) {
        TemplateValues values;
        values.type = type;
        const TemplateImport import = ImportTemplate(FieldsOf(TemplateText(values)), LineSettings());
        ASSERT_FALSE(import.refusal) << type;
        std::map<std::string, Reason> reasons;
        // Keyed by path so that single fields can be asked for. The lookups below use at(), which
        // throws for a path that was not listed, where operator[] would quietly add a default
        // reason.
        for (const UncarriedField& field : import.uncarried) reasons[field.path] = field.reason;
        EXPECT_EQ(reasons.at("USB_String_Descriptors/Manufacturer"), Reason::Manufacturer) << type;
        EXPECT_EQ(reasons.at("USB_String_Descriptors/SerialNumber"), Reason::SetByTool) << type;
        EXPECT_EQ(reasons.at("USB_Device_Descriptor/bcdUSB"), Reason::SetByTool) << type;
        // A field that a key carries must not be listed as well, or the user would be told that a
        // value was dropped although it was taken over.
        EXPECT_EQ(reasons.count("USB_Device_Descriptor/idVendor"), 0u) << type;
        EXPECT_EQ(reasons.count("Chip_Details/Type"), 0u) << type;
        // Collects the reasons met under the two hardware groups. Searching backwards from
        // position 0 can only match at the start, so rfind serves as a test for the beginning of
        // the path.
        std::set<Reason> hardware;
        for (const auto& [path, reason] : reasons)
            if (path.rfind("Hardware_Specific", 0) == 0 || path.rfind("IO_Pins", 0) == 0)
                hardware.insert(reason);
        // The FT4232H is let off here, as its template need not have a field with this reason.
        EXPECT_TRUE(hardware.count(Reason::CbusAndIo) || std::string(type) == "FT4232H") << type;
        EXPECT_TRUE(hardware.count(Reason::DriveStrength)) << type;
        EXPECT_TRUE(hardware.count(Reason::ChipMode)) << type;
    }
    TemplateValues ft4232h;
    ft4232h.type = "FT4232H";
    const TemplateImport import = ImportTemplate(FieldsOf(TemplateText(ft4232h)), LineSettings());
    for (const UncarriedField& field : import.uncarried) {
        // The group alone does not settle the reason: these two are under IO_Pins but count as
        // drive strength.
        if (field.path == "IO_Pins/Group_A/Drive" || field.path == "IO_Pins/Group_A/SlowSlew") {
            EXPECT_EQ(field.reason, Reason::DriveStrength) << field.path;
        }
        if (field.path == "Hardware_Specific/Port_A/Driver/VCP") {
            EXPECT_EQ(field.reason, Reason::ChipMode);
        }
    }
}

TEST(TemplateImport, DescriptionBudgetsAreTheFamiliesOwn) {
    EXPECT_EQ(DescriptionBudget(FT_DEVICE_232R), 34u);
    EXPECT_EQ(DescriptionBudget(FT_DEVICE_2232H), 33u);
    EXPECT_EQ(DescriptionBudget(FT_DEVICE_4232H), 33u);
    EXPECT_EQ(DescriptionBudget(FT_DEVICE_232H), 30u);
    EXPECT_EQ(DescriptionBudget(FT_DEVICE_X_SERIES), 29u);
    // 30 characters fit the FT232R but not the FT-X.
    TemplateValues values;
    // The length lies between two budgets: 30 is within the 34 of the FT232R and one over the 29
    // of the X series. The text stays the same below and only the chip changes, so the refusal can
    // come only from the family's budget.
    values.description = std::string(30, 'D');
    EXPECT_FALSE(ImportTemplate(FieldsOf(TemplateText(values)), LineSettings()).refusal);
    values.type = "FT231X";
    const TemplateImport ftx = ImportTemplate(FieldsOf(TemplateText(values)), LineSettings());
    ASSERT_TRUE(ftx.refusal);
    EXPECT_EQ(ftx.refusal->kind, Kind::DescriptionOverChip);
    EXPECT_EQ(ftx.refusal->characters, 30u);
    EXPECT_EQ(ftx.refusal->limit, 29u);
    // A refusal leaves nothing to apply, so a caller cannot take over half a template.
    EXPECT_TRUE(ftx.settings.empty());
}

TEST(TemplateImport, RefusesValuesTheSettingsCannotTake) {
    const struct {
        const char* name;
        // Changes one value of a template that is otherwise accepted, so the refusal must come
        // from that value. The lambdas capture nothing and therefore convert to a plain function
        // pointer.
        void (*change)(TemplateValues&);
        Kind kind;
        const char* path;
    } kCases[] = {
        {"0x before the ID", [](TemplateValues& v) { v.vendorId = "0x0403"; }, Kind::BadId,
         "USB_Device_Descriptor/idVendor"},
        {"non-hex ID", [](TemplateValues& v) { v.productId = "60G1"; }, Kind::BadId,
         "USB_Device_Descriptor/idProduct"},
        {"ID over FFFF", [](TemplateValues& v) { v.productId = "16001"; }, Kind::BadId,
         "USB_Device_Descriptor/idProduct"},
        {"ID 0", [](TemplateValues& v) { v.vendorId = "0000"; }, Kind::BadId,
         "USB_Device_Descriptor/idVendor"},
        {"empty ID", [](TemplateValues& v) { v.vendorId = ""; }, Kind::BadId,
         "USB_Device_Descriptor/idVendor"},
        {"MaxPower over 500", [](TemplateValues& v) { v.maxPower = "510"; }, Kind::BadValue,
         "USB_Config_Descriptor/MaxPower"},
        {"MaxPower with unit", [](TemplateValues& v) { v.maxPower = "90mA"; }, Kind::BadValue,
         "USB_Config_Descriptor/MaxPower"},
        {"flag neither true nor false", [](TemplateValues& v) { v.selfPowered = "yes"; }, Kind::BadValue,
         "USB_Config_Descriptor/bmAttributes/SelfPowered"},
        {"unknown chip", [](TemplateValues& v) { v.type = "FT9999"; }, Kind::UnknownChip,
         "Chip_Details/Type"},
        {"character code page 1250 lacks", [](TemplateValues& v) { v.description = "Widget ✓"; },
         Kind::TextNotSettings, "USB_String_Descriptors/Product_Description"},
        {"control character", [](TemplateValues& v) { v.description = "Wid&#9;get"; }, Kind::TextNotSettings,
         "USB_String_Descriptors/Product_Description"},
        {"prefix of 8", [](TemplateValues& v) { v.prefix = "ABCDEFGH"; }, Kind::PrefixUnusable,
         "USB_String_Descriptors/SerialNumberPrefix"},
        {"another prefix", [](TemplateValues& v) { v.prefix = "FT"; }, Kind::PrefixDiffers,
         "USB_String_Descriptors/SerialNumberPrefix"},
    };
    for (const auto& c : kCases) {
        TemplateValues values;
        c.change(values);
        const TemplateImport import = ImportTemplate(FieldsOf(TemplateText(values)), LineSettings());
        ASSERT_TRUE(import.refusal) << c.name;
        EXPECT_EQ(import.refusal->kind, c.kind) << c.name;
        // The path tells the user which field to correct.
        EXPECT_EQ(import.refusal->path, c.path) << c.name;
        EXPECT_TRUE(import.settings.empty()) << c.name;
    }
}

TEST(TemplateImport, AnotherPrefixOnlyWhileTheCounterIsEmpty) {
    TemplateValues values;
    values.prefix = "FT";
    const std::vector<TemplateField> fields = FieldsOf(TemplateText(values));
    TemplateTargets targets = LineSettings();
    const TemplateImport refused = ImportTemplate(fields, targets);
    ASSERT_TRUE(refused.refusal);
    // The refusal carries the prefix and the counter in use, so a message can show what the
    // template disagrees with.
    EXPECT_EQ(refused.refusal->counterPrefix, "J2");
    EXPECT_EQ(refused.refusal->counter, "J2000041");
    // An empty counter and an absent key mean the same: no serial number of the old series is in
    // use, so the prefix may change.
    for (const std::optional<std::string>& counter :
         {std::optional<std::string>(""), std::optional<std::string>()}) {
        targets.serialNumber = counter;
        const TemplateImport import = ImportTemplate(fields, targets);
        ASSERT_FALSE(import.refusal);
        EXPECT_EQ(NewValueOf(import, "Prefix"), "FT");
    }
    // A series in the factory database keeps its prefix, SN or not.
    targets.sharedSeries = true;
    // The counter is still absent from the last round of the loop, so the shared series alone
    // causes this refusal.
    EXPECT_TRUE(ImportTemplate(fields, targets).refusal);
    // Without a Prefix key the counter's prefix is the default, J2.
    targets = LineSettings();
    // The counter J2000041 is back in use here, so the import passes only if the missing prefix is
    // taken as J2.
    targets.prefix.reset();
    values.prefix = "J2";
    EXPECT_FALSE(ImportTemplate(FieldsOf(TemplateText(values)), targets).refusal);
}

TEST(TemplateImport, AFieldTwiceIsRefused) {
    std::vector<TemplateField> fields = FieldsOf(TemplateText(TemplateValues{}));
    // The template already has this field. Taking either value would be a guess, so the import
    // refuses instead of letting the first or the last one win.
    fields.push_back({"USB_Device_Descriptor/idProduct", "6015"});
    const TemplateImport import = ImportTemplate(fields, LineSettings());
    ASSERT_TRUE(import.refusal);
    EXPECT_EQ(import.refusal->kind, Kind::BadValue);
}

TEST(TemplateImport, FamilyNamesAsTemplatesSpellThem) {
    // Case does not matter and a package suffix may follow, as ft245rl shows. A bare FT2232 names
    // no family here, and neither does an empty type; the import reports a type without a family
    // as an unknown chip.
    EXPECT_EQ(FamilyOfTemplateType("FT232R"), FT_DEVICE_232R);
    EXPECT_EQ(FamilyOfTemplateType("ft245rl"), FT_DEVICE_232R);
    EXPECT_EQ(FamilyOfTemplateType("FT X Series"), FT_DEVICE_X_SERIES);
    EXPECT_EQ(FamilyOfTemplateType("FT-X"), FT_DEVICE_X_SERIES);
    EXPECT_EQ(FamilyOfTemplateType("FT230X"), FT_DEVICE_X_SERIES);
    EXPECT_EQ(FamilyOfTemplateType("FT4232H"), FT_DEVICE_4232H);
    EXPECT_EQ(FamilyOfTemplateType("FT232H"), FT_DEVICE_232H);
    EXPECT_EQ(FamilyOfTemplateType("FT2232"), std::nullopt);
    EXPECT_EQ(FamilyOfTemplateType(""), std::nullopt);
}

}  // namespace

}  // namespace kalvane
