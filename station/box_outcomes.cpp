/*
 * Turns a message box of the form into a machine code and an exit code by looking its text up in a
 * fixed table. OutcomeOfBox goes through Entries in order and asks Matches about each one, so the
 * first fitting entry decides. An entry holds two exit codes because the same box weighs more once
 * the device has been programmed. A text that fits no entry is judged by the box's kind and title
 * instead.
 */
#include "station/box_outcomes.h"

#include <vector>

#include "station/exit_codes.h"

namespace kalvane {

const char* OutcomeName(int exitCode) {
    static const char* const kNames[] = {"done",   "usage",      "setup",   "device",   "refused",
                                         "failed", "unrecorded", "differs", "database", "schema"};
    return exitCode >= 0 && exitCode < 10 ? kNames[exitCode] : "failed";
}

namespace {

// How much of a box's text the key must cover: the whole of it, its start when a variable part
// such as a file name follows, or a piece anywhere when the variable part comes first.
enum class Match { Whole, Start, Inside };

struct Entry {
    Match match;
    const char* text;
    const char* code;
    int before;     // exit code when the device was not programmed
    int after;      // exit code when it was
    bool startsUp;  // only a warning while the form starts up
};

// The texts of the form's boxes.
const std::vector<Entry>& Entries() {
    // Built on the first call and shared from then on. The keys are compared byte for byte, so
    // they must change together with the form's texts: one different letter and the box loses its
    // code and ends in the fallbacks of OutcomeOfBox.
    static const std::vector<Entry> entries = {
        {Match::Whole, "Programování OK", "I_PROGRAMMED", kExitDone, kExitDone, false},
        {Match::Whole, "Není připojeno právě jedno FTDI.", "E_NOT_ONE_DEVICE", kExitDevice, kExitDevice,
         false},
        {Match::Whole, "Sériové číslo je moc dlouhé. Bude zkráceno.", "E_SERIAL_CUT", kExitRefused,
         kExitUnrecorded, false},
        {Match::Whole, "Nic nebylo naprogramováno.\r\nZměňte prefix nebo počítadlo sériových čísel.",
         "E_COUNTER_EXHAUSTED", kExitRefused, kExitUnrecorded, false},
        {Match::Start, "Sériové číslo obsahuje řídicí znak", "E_CONTROL_CHARACTER", kExitRefused,
         kExitUnrecorded, false},
        {Match::Start, "Programování EEPROM se nepovedlo!", "E_PROGRAMMING_FAILED", kExitFailed, kExitFailed,
         false},
        // Before programming the log is checked and nothing is written; a
        // log that fails after programming leaves the device without its
        // line.
        {Match::Start, "Nelze otevřít logfile ", "E_LOG_OPEN", kExitRefused, kExitUnrecorded, false},
        {Match::Start, "Chyba při zápisu do logifle ", "E_LOG_WRITE", kExitUnrecorded, kExitUnrecorded,
         false},
        {Match::Start, "Za parametrem -I chybí soubor nastavení.", "E_SETTINGS_PATH", kExitUsage, kExitUsage,
         false},
        {Match::Start, "Soubor nastavení nelze přečíst", "E_SETTINGS_UNREADABLE", kExitSetup, kExitUnrecorded,
         false},
        {Match::Whole, "Nastavení právě používá jiná stanice.\r\nZkuste to znovu.", "E_SETTINGS_LOCKED",
         kExitDevice, kExitUnrecorded, false},
        {Match::Whole,
         "Počítadlo v souboru nastavení se mezitím změnilo (jiné okno nebo stanice).\r\n"
         "Nic nebylo naprogramováno; počítadlo bylo načteno znovu.",
         "E_COUNTER_MOVED", kExitRefused, kExitUnrecorded, false},
        {Match::Start, "Zařízení už má sériové číslo ", "E_ALREADY_PROGRAMMED", kExitRefused, kExitUnrecorded,
         false},
        {Match::Start, "Sériové číslo \"", "E_WRONG_PREFIX", kExitRefused, kExitUnrecorded, true},
        {Match::Start, "Uložené sériové číslo \"", "E_NO_COUNTER", kExitRefused, kExitUnrecorded, false},
        {Match::Start, "Zařízení má sériové číslo \"", "W_OLDER_SERIAL", kExitDone, kExitDone, false},
        {Match::Start, "Počítadlo v souboru nastavení mezitím změnilo", "E_COUNTER_MOVED_AT_CLOSE",
         kExitRefused, kExitUnrecorded, false},
        {Match::Start, "Chyba!!!\r\nNeznámý opšn ", "W_UNKNOWN_OPTION", kExitDone, kExitDone, true},
        {Match::Inside, " má být v kódování Windows-1250", "W_UTF8_SETTINGS", kExitDone, kExitDone, true},
    };
    return entries;
}

bool Matches(const Entry& entry, const std::string& text) {
    switch (entry.match) {
        case Match::Whole:
            return text == entry.text;
        case Match::Start:
            // A search backwards from position 0 can succeed at the very start alone, so this
            // tests the prefix without scanning the rest.
            return text.rfind(entry.text, 0) == 0;
        case Match::Inside:
            return text.find(entry.text) != std::string::npos;
    }
    return false;
}

}  // namespace

BoxOutcome OutcomeOfBox(BoxKind kind, const std::string& title, const std::string& text, bool programmed,
                        bool startingUp) {
    for (const Entry& entry : Entries()) {
        if (!Matches(entry, text)) continue;
        // The first letter of the code is swapped for W: while the form starts, E_WRONG_PREFIX
        // becomes W_WRONG_PREFIX with exit 0. The same box later keeps its E_ code and gives 4, or
        // 6 after programming.
        if (entry.startsUp && startingUp) return {"W" + std::string(entry.code).substr(1), kExitDone};
        // A log that cannot be opened gives 4 before programming, when the device is untouched,
        // and 6 after it.
        return {entry.code, programmed ? entry.after : entry.before};
    }
    if (kind == BoxKind::Information) return {"I_OTHER", kExitDone};
    // An error that escaped a handler is titled with the program's name: a
    // settings store that failed, or the chip-ID library after programming.
    const bool escaped = title != kErrorTitle;
    // The device is already programmed, so an unknown error counts as unrecorded (6) whatever its
    // title; the title still chooses the code.
    if (programmed) return {escaped ? "E_ESCAPED" : "E_OTHER", kExitUnrecorded};
    return {escaped ? "E_ESCAPED" : "E_OTHER", escaped ? kExitSetup : kExitFailed};
}

}  // namespace kalvane
