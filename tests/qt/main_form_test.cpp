// The main window on the simulated bench: start-up, the settings file, the
// labels, the serial counter and the close that stores it.
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "platform/paths.h"
#include "tests/qt/window_fixture.h"

namespace kalvane {

namespace {

// Start-up and SaveInfo() run here without a device unless a test calls Attach(). The key test
// below attaches none, so this box shows that the click reached its handler.
const std::string kNotOneDevice = "Není připojeno právě jedno FTDI.";

std::string Text(const QLabel* label) {
    return label->text().toStdString();
}

// The next widget that Tab moves the focus to.
QWidget* NextTabStop(QWidget* widget) {
    // Qt's focus chain is a ring that also holds labels and other widgets Tab skips, so the walk
    // passes over those without Qt::TabFocus. It ends at the latest when it is back at the start,
    // and then returns the given widget itself. Whether a widget is enabled or visible is not
    // looked at.
    QWidget* next = widget->nextInFocusChain();
    while (next != widget && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
    return next;
}

}  // namespace

using MainFormTest = WindowTest;

TEST_F(MainFormTest, WindowHasItsDesignedLayoutAndTabOrder) {
    WriteSettings("[Serial]\nSN=J2000001\n[USB]\nDescription=Widget\n");
    QtMainForm& window = Start();
    EXPECT_EQ(window.windowTitle().toStdString(), "Kalvane");
    EXPECT_EQ(window.size(), QSize(359, 123));
    // Equal minimum and maximum sizes are what keep the operator from resizing the window.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(window.Controls().Panel1->geometry(), QRect(0, 0, 359, 123));
    EXPECT_EQ(window.Controls().Button1->geometry(), QRect(24, 13, 75, 25));
    EXPECT_EQ(window.Controls().Button2->geometry(), QRect(24, 45, 75, 25));
    EXPECT_EQ(window.Controls().SerNum->geometry(), QRect(237, 27, 103, 21));
    // Labels: where each stands (Label3 and Label4 size themselves to their
    // text from their left edge) and the font it is drawn in, as asked and as
    // the font system resolved it.
    struct LabelCase {
        const QLabel* label;
        // A zero height likewise means "not checked". Label4's QRect(56, 93, 0, 14) has its
        // position and its height of 14 compared but not its width; Label3's QRect(128, 76, 0, 0)
        // only its position.
        QRect geometry;  // width 0: sized to its text
        int points;
        bool bold;
        bool italic;
    };
    const LabelCase labels[] = {
        {window.Controls().Label1, QRect(104, 31, 132, 15), 9, true, false},
        {window.Controls().Label2, QRect(128, 58, 201, 15), 9, true, false},
        {window.Controls().Label3, QRect(128, 76, 0, 0), 8, true, false},  // "Widget": 8 points
        {window.Controls().Label4, QRect(56, 93, 0, 14), 8, false, true},
    };
    for (const LabelCase& c : labels) {
        SCOPED_TRACE(c.label->objectName().toStdString());
        EXPECT_EQ(c.label->pos(), c.geometry.topLeft());
        if (c.geometry.width() > 0) {
            EXPECT_EQ(c.label->size(), c.geometry.size());
        }
        if (c.geometry.height() > 0) {
            EXPECT_EQ(c.label->height(), c.geometry.height());
        }
        EXPECT_EQ(c.label->font().family().toStdString(), "Arial");
        EXPECT_EQ(c.label->font().pointSize(), c.points);
        // font() merely repeats what was asked for, while QFontInfo tells what the font system
        // found, so a missing bold or italic face shows up only here. The family is compared on
        // the request alone, since a machine may put another font in Arial's place.
        const QFontInfo resolved(c.label->font());
        EXPECT_EQ(resolved.pointSize(), c.points);
        EXPECT_EQ(resolved.bold(), c.bold);
        EXPECT_EQ(resolved.italic(), c.italic);
    }
    // The table leaves out Label3's width because it depends on the text and the font; it must
    // only not have collapsed to nothing.
    EXPECT_GT(window.Controls().Label3->width(), 0);
    EXPECT_EQ(window.Controls().Button1->text().toStdString(), "ReadInfo()");
    EXPECT_EQ(window.Controls().Button2->text().toStdString(), "SaveInfo()");
    EXPECT_EQ(window.Controls().Button2->font().family().toStdString(), "Arial");
    EXPECT_TRUE(window.Controls().Button2->font().bold());
    // The three stops form a closed ring, Button2 to SerNum to Button1 and back, so no other
    // widget takes the focus in between.
    EXPECT_EQ(NextTabStop(window.Controls().Button2), window.Controls().SerNum);
    EXPECT_EQ(NextTabStop(window.Controls().SerNum), window.Controls().Button1);
    EXPECT_EQ(NextTabStop(window.Controls().Button1), window.Controls().Button2);

    // QApplication::focusWidget() is null until a window of the application is active, and
    // activation arrives as an event. Hence show, activate and process events, in this order,
    // before the focus is read.
    window.show();
    window.activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), window.Controls().Button2);
}

TEST_F(MainFormTest, EnterOrSpaceRightAfterStartClicksSaveInfo) {
    WriteSettings("[Serial]\nSN=J2000001\n");
    // Qt::Key_Return is the main key and Qt::Key_Enter the one on the keypad; Qt reports them as
    // different keys, so both are tried.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        // Each key gets a new window, because the test is about the focus as it stands right after
        // start, not as an earlier key press left it.
        Start();
        form->show();
        form->activateWindow();
        QApplication::processEvents();
        // The recorder outlives the window, so this also drops the box from the previous key's
        // click.
        boxes.Clear();
        QSignalSpy clicks(form->Controls().Button2, &QPushButton::clicked);
        // The key goes to whichever widget has the focus rather than to Button2 directly; a wrong
        // first focus then shows up as a click count of 0.
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_EQ(clicks.count(), 1) << key;
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kNotOneDevice}) << key;
        form.reset();
    }
}

TEST_F(MainFormTest, WithoutSettingsFileEverythingTakesItsDefault) {
    QtMainForm& window = Start();
    EXPECT_FALSE(window.Form().DriverMissing());
    EXPECT_EQ(window.Form().IniFileName(), settingsPath);
    EXPECT_EQ(Text(window.Controls().Label1), "Sériové číslo: J2");
    // In hexadecimal 1027 is 0x0403 and 24577 is 0x6001, FTDI's standard vendor and product ID.
    EXPECT_EQ(window.Form().VendorId(), 1027);
    EXPECT_EQ(window.Form().ProductId(), 24577);
    EXPECT_EQ(window.Form().MaxPower(), 200);
    EXPECT_FALSE(window.Form().NoPnp() || window.Form().PullDowns() || window.Form().NoRemoteWakeup() ||
                 window.Form().SelfPowered() || window.Form().NoSerialNumber() ||
                 window.Form().StoreChipId());
    EXPECT_EQ(window.Form().LogFileName(), "");
    EXPECT_EQ(Text(window.Controls().Label3), "!!! NENÍ DESCRIPTION !!!");
    // The warning that stands in for a missing description is drawn at 12 points, a real
    // description at 8, so the label's font depends on its text.
    EXPECT_EQ(window.Controls().Label3->font().pointSize(), 12);
    EXPECT_EQ(Text(window.Controls().Label2), "Další sč: žádné");
    // The empty SN does not carry the default prefix: one prefix box.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Sériové číslo \"\" nedodrželo správný prefix J2"});
    EXPECT_EQ(SerNumText(), "");
    // Reading the settings must not create the file; that is left to the store at close.
    EXPECT_FALSE(Exists(settingsPath));
}

TEST_F(MainFormTest, SettingsFillTheFieldsAndLabels) {
    // The mixed spelling is deliberate: section, key and option names match in any case, IDs may
    // be written with 0x or $, quotes keep the outer blanks of the description, and option items
    // are trimmed and unquoted. PULLUPS must pass without a box too.
    WriteSettings(
        "[Serial]\r\nPrefix=AB\r\nSN=AB000042\r\nLogFile=prod.log\r\n"
        "[usb]\r\nvid=0x10C4\r\nPID=$EA60\r\nDescription=\"  Widget  \"\r\nMaxPower=70000\r\n"
        "SpecialOptions=nopnp , SelfPowered,PULLUPS,\"pulldowns\"\r\n");
    QtMainForm& window = Start();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(window.Form().Prefix(), "AB");
    EXPECT_EQ(window.Form().VendorId(), 0x10C4);
    EXPECT_EQ(window.Form().ProductId(), 0xEA60);
    // MaxPower keeps the low 16 bits of the number: 70000 - 65536 = 4464.
    EXPECT_EQ(window.Form().MaxPower(), 4464);
    EXPECT_EQ(window.Form().Description(), "  Widget  ");
    EXPECT_TRUE(window.Form().NoPnp());
    EXPECT_TRUE(window.Form().SelfPowered());
    EXPECT_TRUE(window.Form().PullDowns());
    EXPECT_FALSE(window.Form().NoRemoteWakeup());
    EXPECT_EQ(window.Form().LogFileName(), folder + "/prod.log");
    EXPECT_EQ(Text(window.Controls().Label1), "Sériové číslo: AB");
    EXPECT_EQ(Text(window.Controls().Label2), "Další sč: AB000042");
    EXPECT_EQ(Text(window.Controls().Label3), "  Widget  ");
    EXPECT_EQ(window.Controls().Label3->font().pointSize(), 8);
    // The edit box holds the serial without its prefix: AB000042 less AB is 000042. Label2 above
    // shows it whole.
    EXPECT_EQ(SerNumText(), "000042");
}

TEST_F(MainFormTest, EmptyPrefixAndBlankDescription) {
    // An empty Prefix is not the same as a missing one: it does not fall back to J2, so nothing is
    // cut off and the whole SN stands in the box. A description of blanks alone, by contrast,
    // counts as missing.
    WriteSettings("[Serial]\nPrefix=\nSN=00000007\n[USB]\nDescription=   \n");
    QtMainForm& window = Start();
    EXPECT_EQ(Text(window.Controls().Label1), "Sériové číslo: ");
    EXPECT_EQ(SerNumText(), "00000007");
    EXPECT_EQ(Text(window.Controls().Label3), "!!! NENÍ DESCRIPTION !!!");
}

TEST_F(MainFormTest, BadOptionItemsEachShowABoxInOrderAndTheRestApply) {
    WriteSettings("[Serial]\nSN=J2000001\n[USB]\nDescription=x\nSpecialOptions=NOPNP,,FOO,\n");
    QtMainForm& window = Start();
    // The commas split the value into NOPNP, an empty item, FOO and another empty item after the
    // last comma. The two empty ones and FOO give one box each, in the order of the list.
    EXPECT_EQ(boxes.Texts(),
              (std::vector<std::string>{"Chyba!!!\r\nNeznámý opšn \"\"", "Chyba!!!\r\nNeznámý opšn \"FOO\"",
                                        "Chyba!!!\r\nNeznámý opšn \"\""}));
    for (const RecordedBox& box : boxes.boxes) {
        EXPECT_EQ(box.kind, BoxKind::Error);
        EXPECT_EQ(box.title, "Error");
    }
    EXPECT_TRUE(window.Form().NoPnp());
}

TEST_F(MainFormTest, NoSerialNumberDisablesTheCounter) {
    // SN is valid and carries the default prefix, so the empty box and the "žádné" in Label2 can
    // come only from the option.
    WriteSettings("[Serial]\nSN=J2000005\n[USB]\nDescription=x\nSpecialOptions=NOSERIALNUMBER\n");
    QtMainForm& window = Start();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_FALSE(window.Controls().Label1->isEnabled());
    EXPECT_EQ(Text(window.Controls().Label1), "Sériové číslo:");
    EXPECT_FALSE(window.Controls().SerNum->isEnabled());
    EXPECT_EQ(SerNumText(), "");
    EXPECT_EQ(Text(window.Controls().Label2), "Další sč: žádné");
    // The counter of a line without serial numbers is left as it stands.
    EXPECT_TRUE(Close());
    EXPECT_EQ(StoredSerial(), "J2000005");
}

TEST_F(MainFormTest, SettingsSwitch) {
    const std::string other = folder + "/other.ini";
    struct Case {
        std::vector<std::string> parameters;
        std::string settingsFile;
    };
    // The last -I wins, the letter may be in either case, and an -I with nothing after it gives an
    // empty name. "/I", "--I" and "-Ix" are not the switch, so the file beside the program is
    // used. The test writes none of these files: the name is settled whether or not the file
    // exists.
    const std::vector<Case> cases = {
        {{"-i", "other.ini"}, other},
        {{"-I", "a.ini", "-I", "other.ini"}, other},
        {{"-I"}, ""},
        {{"/I", "a.ini"}, programPath + ".ini"},
        {{"--I", "a.ini"}, programPath + ".ini"},
        {{"-Ix", "a.ini"}, programPath + ".ini"},
        {{"-I", "with space/b.ini"}, folder + "/with space/b.ini"},
        {{}, programPath + ".ini"},
    };
    for (const Case& c : cases) {
        Start(c.parameters);
        EXPECT_EQ(form->Form().IniFileName(), c.settingsFile) << c.parameters.size();
        form.reset();
    }
}

TEST_F(MainFormTest, SettingsFileNamedBySwitchIsCreatedAtClose) {
    Start(std::vector<std::string>{"-I", "new.ini"});
    form->Controls().SerNum->setText("000009");
    EXPECT_TRUE(Close());
    // A file the store creates holds only the counter, with CRLF line ends. The prefix is the
    // default J2, put in front of the 000009 from the box.
    EXPECT_EQ(ReadFile(folder + "/new.ini"), "[Serial]\r\nSN=J2000009\r\n");
}

TEST_F(MainFormTest, ClosingStoresTheEditedCounter) {
    WriteSettings("[Serial]\nSN=J2000001\n[USB]\nDescription=x\n");
    Start();
    form->Controls().SerNum->setText("43");
    EXPECT_TRUE(Close());
    // The store puts the prefix back and fills up the zeros: 43 becomes J2000043.
    EXPECT_EQ(StoredSerial(), "J2000043");
    // Only the value of SN may change in an existing file; its bare LF line ends and its other
    // sections stay as they were.
    EXPECT_EQ(ReadFile(settingsPath), "[Serial]\nSN=J2000043\n[USB]\nDescription=x\n");
}

TEST_F(MainFormTest, ReadOnlySettingsFileKeepsTheWindowOpenUntilWritable) {
    WriteSettings("[Serial]\nSN=J2000001\n[USB]\nDescription=x\n");
    Start();
    form->show();
    // Without an option, permissions() replaces all the bits, so this takes away every write
    // permission.
    std::filesystem::permissions(settingsPath,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    boxes.Clear();
    // A store that fails refuses the close, which keeps the counter in the window until the
    // operator can store it.
    EXPECT_FALSE(Close());
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(boxes.boxes[0].title, "kalvane");
    EXPECT_EQ(boxes.boxes[0].text, "Unable to write to " + settingsPath + ".");
    EXPECT_EQ(StoredSerial(), "J2000001");

    // Adding the bit keeps the read permission. Replacing the bits would leave a file that can be
    // written but not read, and the StoredSerial() check below needs to read it.
    std::filesystem::permissions(settingsPath, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_TRUE(Close());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(StoredSerial(), "J2000001");
    // Still the one box of the refused close: the second close adds none.
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(MainFormTest, StoredSerialWithWrongPrefixIsReportedAndShownInLabel) {
    WriteSettings("[Serial]\nSN=XY000001\n[USB]\nDescription=x\n");
    QtMainForm& window = Start();
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{"Sériové číslo \"XY000001\" nedodrželo správný prefix J2"});
    // Without the right prefix there is no number to cut out, so the box stays empty while Label2
    // shows the stored text as it is.
    EXPECT_EQ(SerNumText(), "");
    EXPECT_EQ(Text(window.Controls().Label2), "Další sč: XY000001");
}

TEST_F(MainFormTest, RelativePathsFollowTheWorkingFolderNotTheProgramOrSettingsFolder) {
    // Three different folders: the program's, the settings file's, and the
    // working folder the program was started in.
    for (const char* sub : {"/bin", "/settings", "/work"}) std::filesystem::create_directory(folder + sub);
    // Without -I the settings file is this path plus ".ini", so moving it moves the default file
    // as well.
    programPath = folder + "/bin/kalvane";
    std::filesystem::current_path(folder + "/work");
    settingsPath = folder + "/settings/kalvane.ini";
    WriteSettings("[Serial]\nSN=J2000001\nLogFile=logs/../prod.log\n[USB]\nDescription=x\n");

    struct Case {
        std::vector<std::string> parameters;
        std::string settingsFile;
    };
    const Case cases[] = {
        {{"-I", "../settings/kalvane.ini"}, settingsPath},
        {{"-I", "./kalvane.ini"}, folder + "/work/kalvane.ini"},
        {{}, folder + "/bin/kalvane.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settingsFile);
        Start(c.parameters);
        EXPECT_EQ(form->Form().IniFileName(), c.settingsFile);
        form.reset();
    }
    Start(std::vector<std::string>{"-I", "../settings/kalvane.ini"});
    // The folder "logs" is never created, so "logs/.." has to be taken out of the path as text,
    // not looked up on disk.
    EXPECT_EQ(form->Form().LogFileName(), folder + "/work/prod.log");
}

TEST_F(MainFormTest, TextsSavedAsUtf8AreReportedOnceAtStart) {
    // The same description in the file's code page 1250, and as a Linux
    // editor saves it.
    WriteSettings("[Serial]\nSN=J2000001\n[USB]\nDescription=M\xEC\xF8i\xE8\n");
    // In code page 1250 the bytes EC, F8 and E8 are ě, ř and č, which gives the label checked
    // below.
    QtMainForm& window = Start();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(Text(window.Controls().Label3), "Měřič");
    form.reset();

    WriteSettings("[Serial]\nSN=J2000001\n[USB]\nDescription=Měřič\n");
    Start();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Error);
    EXPECT_NE(
        boxes.boxes[0].text.find("Soubor nastavení " + settingsPath + " má být v kódování Windows-1250"),
        std::string::npos);
    EXPECT_NE(boxes.boxes[0].text.find("text klíče Description je v UTF-8"), std::string::npos);
    EXPECT_NE(boxes.boxes[0].text.find("iconv -f UTF-8 -t CP1250"), std::string::npos);
    // Not again when the settings are read after a programming.
    Attach();
    boxes.Clear();
    form->Controls().Button2->click();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Programování OK"});
}

TEST_F(MainFormTest, CounterKeepsItsCodePageBytesUntilEdited) {
    // 0x98 and 0x81 have no character in code page 1250: the window shows a
    // replacement, yet the file gets back the bytes it gave.
    WriteSettings(
        "[Serial]\nPrefix=J2\nSN=J2\x98\x81\xE8"
        "001\n[USB]\nDescription=x\n");
    Start();
    EXPECT_TRUE(Close());
    // Bytes without a character cannot be won back from the window's text, so a close without an
    // edit has to store the bytes that were read.
    EXPECT_EQ(StoredSerial(),
              "J2\x98\x81\xE8"
              "001");
}

}  // namespace kalvane
