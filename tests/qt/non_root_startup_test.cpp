// Start-up as an operator who is not root: which settings file is chosen
// without "-I" when the program's folder cannot be written, and what an
// empty "-I" does. Runs through run_as_non_root.sh.
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <cstdlib>
#include <filesystem>

#include "tests/qt/window_fixture.h"

namespace kalvane {

namespace {

namespace fs = std::filesystem;

// The execute bit has to stay: without it the files inside the folder could not be reached, and a
// settings file there would not be found.
const fs::perms kReadOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec;

}  // namespace

class NonRootStartupTest : public WindowTest {
protected:
    void SetUp() override {
        // Root may write whatever the permission bits say, so no folder would count as read-only.
        // A fatal failure in SetUp makes gtest skip the test body.
        ASSERT_NE(geteuid(), 0u) << "run this test through run_as_non_root.sh";
        WindowTest::SetUp();
        fs::create_directory(folder + "/bin");
        programPath = folder + "/bin/kalvane";
        // Points into the test's folder so that nothing lands in the user's real configuration.
        // The variable belongs to the whole process, hence the unsetenv in TearDown.
        setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    }
    void TearDown() override {
        WindowTest::TearDown();  // the window first: it may still write
        unsetenv("XDG_CONFIG_HOME");
    }
    // The program's folder, writable or not by its owner, the test's user.
    void SetProgramFolderWritable(bool writable) {
        fs::permissions(folder + "/bin", writable ? fs::perms::owner_all : kReadOnlyFolder);
    }
};

TEST_F(NonRootStartupTest, ProgramFolderNotWritableAndNoFileThereUsesThePerUserFile) {
    struct Case {
        const char* what;
        bool configHomeSet;
        std::string settingsFile;
    };
    // The order matters: the second case unsets XDG_CONFIG_HOME and nothing in the loop sets it
    // again.
    const Case cases[] = {
        {"$XDG_CONFIG_HOME", true, folder + "/config/kalvane/kalvane.ini"},
        {"~/.config", false, folder + "/home/.config/kalvane/kalvane.ini"},
    };
    const char* const previousHome = std::getenv("HOME");
    // Copied before HOME is changed, because setenv may invalidate the pointer that getenv
    // returned.
    const std::string home = previousHome != nullptr ? previousHome : "";
    setenv("HOME", (folder + "/home").c_str(), 1);
    SetProgramFolderWritable(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.configHomeSet) unsetenv("XDG_CONFIG_HOME");
        Start(std::vector<std::string>{});
        EXPECT_EQ(form->Form().IniFileName(), c.settingsFile);
        form->Controls().SerNum->setText("000007");
        EXPECT_TRUE(Close()) << "the close must store the counter and end";
        // The test makes none of the folders on this path, so the store has to create them.
        EXPECT_EQ(ReadFile(c.settingsFile), "[Serial]\r\nSN=J2000007\r\n");
        // The next start reads it back.
        Start(std::vector<std::string>{});
        EXPECT_EQ(SerNumText(), "000007");
        form.reset();
    }
    SetProgramFolderWritable(true);
    setenv("HOME", home.c_str(), 1);
    EXPECT_FALSE(Exists(folder + "/bin/kalvane.ini"));
}

TEST_F(NonRootStartupTest, FileBesideTheProgramIsKeptWhereItCanWork) {
    struct Case {
        const char* what;
        bool fileBesideProgram;
        bool folderWritable;
    };
    const Case cases[] = {
        {"writable folder, no file", false, true},
        {"writable folder and a file", true, true},
        {"read-only folder holding a file", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing a file needs write permission on its folder, so this comes before the remove,
        // which clears what the previous case left.
        SetProgramFolderWritable(true);
        fs::remove(folder + "/bin/kalvane.ini");
        if (c.fileBesideProgram)
            test_support::WriteFile(folder + "/bin/kalvane.ini", "[Serial]\nSN=J2000005\n");
        SetProgramFolderWritable(c.folderWritable);
        Start(std::vector<std::string>{});
        // In the last case the folder is read-only but the file is there already, and a file can
        // be rewritten in place without write permission on its folder. It therefore wins over the
        // per-user file.
        EXPECT_EQ(form->Form().IniFileName(), folder + "/bin/kalvane.ini");
        form.reset();
    }
    // Leaves the folder writable, so that the file in it can be deleted along with the test's
    // folder.
    SetProgramFolderWritable(true);
    // Choosing the file beside the program must not leave a per-user folder behind.
    EXPECT_FALSE(Exists(folder + "/config"));
}

TEST_F(NonRootStartupTest, EmptySwitchIsReportedAtStartAndTheWindowEndsWithoutStoring) {
    SetProgramFolderWritable(false);
    // The last -I counts even though it has no value: k.ini before it is dropped, and neither
    // default file takes its place.
    Start(std::vector<std::string>{"-I", "k.ini", "-I"});
    EXPECT_EQ(form->Form().IniFileName(), "");
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Za parametrem -I chybí soubor nastavení.\r\n"
                                                      "Program nic nenačte ani neuloží a skončí."});
    form->show();
    // Showing the window only starts its closing; the events have to run before it is gone.
    QApplication::processEvents();
    EXPECT_FALSE(form->isVisible()) << "the window closes itself when shown";
    // The one box is the report from the start.
    EXPECT_EQ(boxes.boxes.size(), 1u) << "no store was tried";
    SetProgramFolderWritable(true);
    EXPECT_FALSE(Exists(folder + "/k.ini"));
    EXPECT_FALSE(Exists(folder + "/config"));
}

}  // namespace kalvane
