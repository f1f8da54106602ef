#include "app/notices.h"

namespace kalvane {

namespace {

struct NoticeEntry {
    BoxKind kind;
    const char* text;
    // The text where the notice's last argument, a number, is not 1: Czech
    // words change with the number of what they name.
    const char* textForMany = nullptr;
};

// The one table of the form's texts. A switch, so that the compiler names a
// notice without its text.
NoticeEntry EntryOf(Notice notice) {
    switch (notice) {
        case Notice::Programmed:
            return {BoxKind::Information, "Programování OK"};
        case Notice::ProgrammingFailed:
            return {BoxKind::Error, "Programování EEPROM se nepovedlo!\r\nChyba číslo %1."};
        case Notice::NotExactlyOneDevice:
            return {BoxKind::Error, "Není připojeno právě jedno FTDI."};
        case Notice::SerialCut:
            return {BoxKind::Error, "Sériové číslo je moc dlouhé. Bude zkráceno."};
        case Notice::CounterExhausted:
            return {BoxKind::Error,
                    "Nic nebylo naprogramováno.\r\nZměňte prefix nebo počítadlo sériových čísel."};
        case Notice::ControlCharacter:
            return {BoxKind::Error,
                    "Sériové číslo obsahuje řídicí znak (například konec řádku nebo tabulátor).\r\n"
                    "Nic nebylo naprogramováno ani uloženo."};
        case Notice::LogOpenFailed:
            return {BoxKind::Error, "Nelze otevřít logfile %1\r\n%2"};
        case Notice::LogSpaceFailed:
            return {BoxKind::Error, "Na řádek do logfile %1 není místo:\r\n%2\r\nNic nebylo naprogramováno."};
        case Notice::SettingsUnreadable:
            return {BoxKind::Error,
                    "Soubor nastavení nelze přečíst: %1\r\n%2\r\n"
                    "Platí dosavadní nastavení a nic se neprogramuje, dokud soubor nepůjde přečíst."};
        case Notice::SettingsVanished:
            return {BoxKind::Error,
                    "Soubor nastavení %1: soubor zmizel.\r\n"
                    "Platí dosavadní nastavení a nic se neprogramuje, dokud se soubor nevrátí."};
        case Notice::SerialKeyLost:
            return {BoxKind::Error,
                    "Soubor nastavení %1: chybí v něm klíč SN nebo je prázdný.\r\n"
                    "Platí dosavadní nastavení a nic se neprogramuje, dokud se soubor nevrátí."};
        case Notice::DatabaseSectionLost:
            return {BoxKind::Error,
                    "Soubor nastavení %1: chybí v něm sekce [Database].\r\n"
                    "Platí dosavadní nastavení a nic se neprogramuje, dokud se soubor nevrátí."};
        case Notice::DatabaseNotUsed:
            return {BoxKind::Error,
                    "Soubor nastavení má sekci [Database] (počítadlo a záznam v databázi), kterou umí jen "
                    "linuxové sestavení programu.\r\nNic nebude naprogramováno; počítadlo se do souboru "
                    "neukládá."};
        case Notice::DatabaseSettingsRefused:
            return {BoxKind::Error,
                    "Sekci [Database] souboru nastavení nelze použít:\r\n%1\r\n"
                    "Heslo patří do ~/.pgpass, do souboru PGPASSFILE nebo do souboru služby "
                    "(nebo použijte klientský certifikát). Nic nebude naprogramováno."};
        case Notice::DatabaseUnreachable:
            return {BoxKind::Error,
                    "Databáze sériových čísel není dostupná:\r\n%1\r\n"
                    "Dokud nebude, nic dalšího se neprogramuje ani nezapisuje."};
        case Notice::DatabaseSchema:
            return {BoxKind::Error,
                    "V databázi chybí schéma, právo nebo řada:\r\n%1\r\nNic nebylo naprogramováno."};
        case Notice::DatabaseRejected:
            return {BoxKind::Error, "Databáze odmítla rezervaci:\r\n%1\r\nNic nebylo naprogramováno."};
        case Notice::SeriesPrefixDiffers:
            return {BoxKind::Error,
                    "Řada %1 má v databázi prefix \"%2\", soubor nastavení \"%3\".\r\n"
                    "Nic nebylo naprogramováno."};
        case Notice::SpoolStuck:
            return {BoxKind::Error,
                    "Čekající záznamy naprogramovaných zařízení nelze zapsat do databáze:\r\n%1\r\n"
                    "Nic dalšího se neprogramuje, dokud je někdo nezkontroluje."};
        case Notice::SpoolOpenFailed:
            return {
                BoxKind::Error,
                "Do fronty záznamů %1 nelze zapisovat:\r\n%2\r\n"
                "Záznam zařízení by se při výpadku databáze neměl kam uložit. Nic nebylo naprogramováno."};
        case Notice::SerialUsed:
            return {BoxKind::Error,
                    "Sériové číslo %1 už je v databázi (%2, stanice %3, %4).\r\n"
                    "Nic nebylo naprogramováno; zadejte jiné počítadlo."};
        case Notice::SeriesBack:
            return {BoxKind::Question,
                    "Sériové číslo \"%1\" je nižší než další číslo řady v databázi \"%2\".\r\n"
                    "Vrátit řadu všech stanic zpět? Čísla, která už v databázi jsou, se znovu nepřidělí."};
        case Notice::SeriesNoNumber:
            return {BoxKind::Error,
                    "Počítadlo sériového čísla \"%1\" není číslo.\r\nNic nebylo naprogramováno."};
        case Notice::RecordPending:
            return {BoxKind::Error,
                    "Záznam naprogramovaného zařízení %1 stále chybí v databázi i ve frontě %2:\r\n%3\r\n"
                    "Nic dalšího se neprogramuje, dokud se nezapíše."};
        case Notice::RecordPendingSettingsBusy:
            return {BoxKind::Error,
                    "Záznam naprogramovaného zařízení %1 stále chybí v databázi i ve frontě %2:\r\n"
                    "zámek nastavení drží jiná stanice\r\n"
                    "Nic dalšího se neprogramuje, dokud se nezapíše."};
        case Notice::SettingsBusy:
            return {BoxKind::Error, "Nastavení právě používá jiná stanice.\r\nZkuste to znovu."};
        case Notice::SettingsLockFailed:
            return {BoxKind::Error,
                    "Zámek souboru nastavení %1 nelze vzít:\r\n%2\r\nNic nebylo naprogramováno."};
        case Notice::SettingsLockLost:
            return {BoxKind::Error,
                    "Zámek souboru nastavení %1 mezitím někdo smazal nebo nahradil.\r\n"
                    "Nic nebylo naprogramováno; zkuste to znovu."};
        case Notice::CounterMoved:
            return {BoxKind::Error,
                    "Počítadlo v souboru nastavení se mezitím změnilo (jiné okno nebo stanice).\r\n"
                    "Nic nebylo naprogramováno; počítadlo bylo načteno znovu."};
        case Notice::CounterWentBack:
            return {BoxKind::Error,
                    "Počítadlo v souboru nastavení se mezitím vrátilo na \"%1\" z \"%2\".\r\n"
                    "Nic nebylo naprogramováno; řada pokračuje od \"%2\"."};
        case Notice::NoCounter:
            return {BoxKind::Error,
                    "Uložené sériové číslo \"%1\" nemá prefix %2 ani počítadlo.\r\n"
                    "Zadejte počítadlo sériových čísel; nic nebylo naprogramováno."};
        case Notice::BoardInSeries:
            return {BoxKind::Error,
                    "Zařízení už má sériové číslo %1 této řady.\r\n"
                    "Nic nebylo naprogramováno. Opravu zařízení začněte tlačítkem ReadInfo()."};
        case Notice::ChipAlreadyProgrammed:
            return {BoxKind::Error,
                    "Zařízení s chip ID %1 toto okno už naprogramovalo.\r\n"
                    "Nic nebylo naprogramováno; připojte další zařízení."};
        case Notice::LowerSerial:
            return {BoxKind::Question,
                    "Sériové číslo \"%1\" je nižší než další uložené číslo \"%2\" a zařízení ho nenese.\r\n"
                    "Naprogramovat ho přesto? Číslo tak bude na dvou zařízeních."};
        case Notice::DeviceChanged:
            return {BoxKind::Error,
                    "Zařízení se během čtení chip ID odpojilo nebo vyměnilo.\r\nNic nebylo naprogramováno."};
        case Notice::LogLinePending:
            return {BoxKind::Error,
                    "Řádek naprogramovaného zařízení %1 stále chybí v logfile %2:\r\n%3\r\n"
                    "Nic dalšího se neprogramuje, dokud se nezapíše."};
        case Notice::TextsOver40:
            return {BoxKind::Error,
                    "Výrobce a Description mají dohromady %1 znaků, čip jich vezme nejvýš %2.\r\n"
                    "Nic nebylo naprogramováno; zkraťte Description v souboru nastavení."};
        case Notice::SerialOverChip:
            return {BoxKind::Error,
                    "Sériové číslo má %2 znaků, čip %1 jich vezme nejvýš %3.\r\n"
                    "Nic nebylo naprogramováno; zkraťte prefix v souboru nastavení."};
        case Notice::TextsOverChip:
            return {BoxKind::Error,
                    "Výrobce, jeho ID, Description a sériové číslo mají dohromady %2 znaků, EEPROM čipu %1 "
                    "jich pojme nejvýš %3.\r\nNic nebylo naprogramováno; zkraťte Description v souboru "
                    "nastavení."};
        case Notice::EepromBlank:
            return {BoxKind::Error,
                    "EEPROM zařízení s čipem %1 je prázdná nebo chybí.\r\n"
                    "Nic nebylo naprogramováno; osaďte EEPROM s konfigurací desky."};
        case Notice::LogWriteFailed:
            return {BoxKind::Error, "Chyba při zápisu do logifle %1\r\n%2"};
        case Notice::RecordSpooled:
            return {BoxKind::Warning,
                    "Zařízení %1 je naprogramováno, ale databáze jeho záznam nepřijala:\r\n%3\r\n"
                    "Záznam čeká ve frontě %2 a zapíše se, až bude databáze dostupná."};
        case Notice::SpoolWriteFailed:
            return {BoxKind::Error,
                    "Zařízení %1 je naprogramováno, ale jeho záznam nelze zapsat do databáze ani do fronty "
                    "%2:\r\n%3"};
        case Notice::ReadFailed:
            return {BoxKind::Error, "Čtení EEPROM se nepovedlo!\r\nChyba číslo %1."};
        case Notice::OlderSerial:
            return {BoxKind::Warning,
                    "Zařízení má sériové číslo \"%1\", nižší než další uložené číslo \"%2\".\r\n"
                    "Toto číslo lze uložit jen znovu na toto zařízení (oprava); řada pokračuje od \"%2\"."};
        case Notice::WrongPrefix:
            return {BoxKind::Error, "Sériové číslo \"%1\" nedodrželo správný prefix %2"};
        case Notice::CounterMovedAtClose:
            return {BoxKind::Error,
                    "Počítadlo v souboru nastavení mezitím změnilo jiné okno nebo stanice na \"%1\".\r\n"
                    "Počítadlo tohoto okna \"%2\" se neuloží."};
        case Notice::CounterLowerAtClose:
            return {BoxKind::Warning,
                    "Počítadlo tohoto okna \"%1\" je nižší než uložené \"%2\".\r\n"
                    "Neuloží se; řada pokračuje od \"%2\"."};
        case Notice::LogLineLostAtClose:
            return {BoxKind::Error,
                    "Do logfile %1 se nepodařilo zapsat řádek naprogramovaného zařízení:\r\n%2\r\n"
                    "Zapište ho do logu ručně."};
        case Notice::RecordLostAtClose:
            return {BoxKind::Error,
                    "Do fronty %1 se nepodařilo zapsat záznam naprogramovaného zařízení:\r\n%2\r\n"
                    "Zapište ho do databáze ručně."};
        case Notice::SettingsPathMissing:
            return {BoxKind::Error,
                    "Za parametrem -I chybí soubor nastavení.\r\nProgram nic nenačte ani neuloží a skončí."};
        case Notice::UnknownOption:
            return {BoxKind::Error, "Chyba!!!\r\nNeznámý opšn \"%1\""};
        case Notice::Utf8Settings:
            return {BoxKind::Error,
                    "Soubor nastavení %1 má být v kódování Windows-1250 (CP1250), ale text klíče %2 je v "
                    "UTF-8.\r\nTakový text se zobrazí i naprogramuje chybně. Převeďte soubor:\r\n"
                    "iconv -f UTF-8 -t CP1250 původní.ini > převedený.ini",
                    "Soubor nastavení %1 má být v kódování Windows-1250 (CP1250), ale texty klíčů %2 jsou v "
                    "UTF-8.\r\nTakový text se zobrazí i naprogramuje chybně. Převeďte soubor:\r\n"
                    "iconv -f UTF-8 -t CP1250 původní.ini > převedený.ini"};
        case Notice::EscapedError:
            return {BoxKind::Error, "%2"};
    }
    return {BoxKind::Error, ""};
}

}  // namespace

BoxKind KindOf(Notice notice) {
    return EntryOf(notice).kind;
}

std::string TitleOf(const Message& message) {
    if (message.notice == Notice::EscapedError)
        return message.arguments.empty() ? std::string() : message.arguments.front();
    switch (KindOf(message.notice)) {
        case BoxKind::Error:
            return "Error";
        case BoxKind::Warning:
            return "Warning";
        case BoxKind::Information:
            return "Information";
        case BoxKind::Question:
            return "Question";
    }
    return "Error";
}

std::string TextOf(const Message& message) {
    const NoticeEntry entry = EntryOf(message.notice);
    const bool many = entry.textForMany && !message.arguments.empty() && message.arguments.back() != "1";
    const std::string pattern = many ? entry.textForMany : entry.text;
    std::string text;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        const char next = at + 1 < pattern.size() ? pattern[at + 1] : '\0';
        if (pattern[at] == '%' && next >= '1' && next <= '9') {
            const std::size_t index = static_cast<std::size_t>(next - '1');
            if (index < message.arguments.size()) text += message.arguments[index];
            ++at;
        } else {
            text += pattern[at];
        }
    }
    return text;
}

}  // namespace kalvane
