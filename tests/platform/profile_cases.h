// The tables of settings-file reads and stores, held against the text rules
// (ProfileLookup) and against each platform's reader of real files
// (ProfileReader: the text rules on POSIX, GetPrivateProfileStringA on
// Windows), so that both readers are proved to give the same answers.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct LookupCase {
    const char* what;
    std::string fileText;
    std::string section;
    std::string key;
    std::string expected;  // "<default>" when the default is expected
    // Where GetPrivateProfileStringA (as Wine implements it) answers
    // otherwise, that answer and why; the text rules keep `expected`.
    const char* systemReaderAnswer = nullptr;
    const char* systemReaderDiffers = nullptr;
};

inline std::vector<LookupCase> ProfileLookupCases() {
    const std::string longValue(3000, 'a');
    return {
        {"plain entry", "[Serial]\r\nSN=J2000001\r\n", "Serial", "SN", "J2000001"},
        {"names ignore case", "[serial]\nsn=x\n", "SERIAL", "Sn", "x"},
        {"white space around names and value", "  [ Serial ]  \n\t SN \t= a b \t\r\n", "Serial", " SN ",
         "a b"},
        {"double quotes dropped", "[S]\nk=\"a b\"\n", "S", "k", "a b"},
        {"single quotes dropped", "[S]\nk=' x '\n", "S", "k", " x "},
        {"only one pair of quotes dropped", "[S]\nk=\"\"a\"\"\n", "S", "k", "\"a\""},
        {"unmatched quotes stay", "[S]\nk=\"abc'\n", "S", "k", "\"abc'"},
        {"a lone quote stays", "[S]\nk=\"\n", "S", "k", "\""},
        {"empty value is not the default", "[S]\nk=\n", "S", "k", ""},
        {"empty quotes give the empty text", "[S]\nk=''\n", "S", "k", ""},
        {"value keeps its equals signs", "[S]\nk=a=b\n", "S", "k", "a=b"},
        {"a value padded with blanks to its field", "[Serial]\r\nSN=J21000000       \r\nLogFile=x\r\n",
         "Serial", "SN", "J21000000"},
        {"absent key", "[S]\nother=1\n", "S", "k", "<default>"},
        {"absent section", "[T]\nk=1\n", "S", "k", "<default>"},
        {"key of another section", "[S]\n[T]\nk=1\n", "S", "k", "<default>"},
        {"entry before any section", "k=1\n[S]\n", "S", "k", "<default>"},
        {"line without equals sign is no entry", "[S]\nk\n", "S", "k", "<default>"},
        {"no comment syntax", "[S]\n;k=1\n", "S", ";k", "1"},
        {"commented key is another key", "[S]\n;k=1\n", "S", "k", "<default>"},
        {"broken head does not end the section", "[S]\n[broken\nk=1\n", "S", "k", "1"},
        {"text after the head", "[S] ; note\nk=1\n", "S", "k", "1"},
        {"first section of two wins", "[S]\na=1\n[T]\n[S]\nk=2\n", "S", "k", "<default>"},
        {"first key of two wins", "[S]\nk=1\nK=2\n", "S", "k", "1"},
        {"empty key name is never found", "[S]\n=1\n", "S", "", "<default>", "1",
         "Wine finds an entry with an empty name when asked for the empty key; the tool never asks for it"},
        {"case folds a to z only", "[S]\n\xC9=1\n", "S", "\xE9", "<default>"},
        {"last line without line end", "[S]\nk=1", "S", "k", "1"},
        {"value cut to 2047 characters", "[S]\nk=" + longValue + "\n", "S", "k", longValue.substr(0, 2047)},
        {"cut after quotes are dropped", "[S]\nk=\"" + longValue + "\"\n", "S", "k",
         longValue.substr(0, 2047)},
        {"empty file", "", "S", "k", "<default>"},
        // Line ends: CR LF, LF and a lone CR, alone or mixed in one file.
        {"lone CR line ends", "[Serial]\rPrefix=AB\rSN=AB1\r", "Serial", "SN", "AB1"},
        {"lone CR ends the value", "[S]\rk=1\rj=2", "S", "k", "1"},
        {"mixed line ends", "[S]\r\na=1\rk=2\nj=3", "S", "k", "2"},
        {"CR CR LF is two line ends", "[S]\r\r\nk=1\r\r\n", "S", "k", "1"},
        {"section head ended by a lone CR", "[T]\rk=0\r[S]\rk=1", "S", "k", "1"},
        // A UTF-8 byte-order mark belongs to no line.
        {"byte-order mark before the first section", "\xEF\xBB\xBF[Serial]\r\nSN=x\r\n", "Serial", "SN", "x"},
        {"byte-order mark before an entry outside sections", "\xEF\xBB\xBFk=1\n[S]\n", "S", "k", "<default>"},
        {"byte-order mark only at the start", "[S]\n\xEF\xBB\xBFk=1\n", "S", "k", "<default>"},
    };
}

struct EditCase {
    const char* what;
    std::string before;
    std::string section;
    std::string key;
    std::string value;
    std::string after;
};

// Stores that the text rules make (ProfileWithValue), each of which must
// read back through both readers.
inline std::vector<EditCase> ProfileEditCases() {
    return {
        {"value replaced where it stands", "[Serial]\r\nPrefix=J2\r\nSN=J2000001\r\n[USB]\r\nVID=1\r\n",
         "Serial", "SN", "J2000002", "[Serial]\r\nPrefix=J2\r\nSN=J2000002\r\n[USB]\r\nVID=1\r\n"},
        {"key spelling and text before = kept", "[serial]\n  sn = old  \n", "Serial", "SN", "new",
         "[serial]\n  sn =new\n"},
        {"key added after the section's last line", "[Serial]\nPrefix=J2\n\n[USB]\nVID=1\n", "Serial", "SN",
         "x", "[Serial]\nPrefix=J2\nSN=x\n\n[USB]\nVID=1\n"},
        {"key added after a comment", "[Serial]\n; keep\n[USB]\n", "Serial", "SN", "x",
         "[Serial]\n; keep\nSN=x\n[USB]\n"},
        {"key added to a head at the very end", "[S]", "S", "k", "x", "[S]\r\nk=x\r\n"},
        {"last line gets its line end", "[Serial]\r\nPrefix=J2", "Serial", "SN", "x",
         "[Serial]\r\nPrefix=J2\r\nSN=x\r\n"},
        {"section appended with LF", "[USB]\nVID=1\n", "Serial", "SN", "x", "[USB]\nVID=1\n[Serial]\nSN=x\n"},
        {"section appended after a last line", "[USB]\r\nVID=1", "Serial", "SN", "x",
         "[USB]\r\nVID=1\r\n[Serial]\r\nSN=x\r\n"},
        {"new file gets CR LF", "", "Serial", "SN", "x", "[Serial]\r\nSN=x\r\n"},
        {"names written trimmed", "", " Serial ", " SN ", "x", "[Serial]\r\nSN=x\r\n"},
        {"first of two sections edited", "[S]\nk=1\n[S]\nk=2\n", "S", "k", "x", "[S]\nk=x\n[S]\nk=2\n"},
        {"key of a later duplicate section ignored", "[S]\na=1\n[T]\n[S]\nk=2\n", "S", "k", "x",
         "[S]\na=1\nk=x\n[T]\n[S]\nk=2\n"},
        {"empty value", "[S]\nk=1\n", "S", "k", "", "[S]\nk=\n"},
        // Line ends of every kind are kept; added lines end as the first does.
        {"lone CR value replaced", "[Serial]\rPrefix=J2\rSN=1\r", "Serial", "SN", "2",
         "[Serial]\rPrefix=J2\rSN=2\r"},
        {"lone CR key added", "[Serial]\rPrefix=J2\r[USB]\r", "Serial", "SN", "x",
         "[Serial]\rPrefix=J2\rSN=x\r[USB]\r"},
        {"lone CR section appended after a last line", "[USB]\rVID=1", "Serial", "SN", "x",
         "[USB]\rVID=1\r[Serial]\rSN=x\r"},
        {"mixed line ends kept", "[S]\nk=1\r\na=2\rb=3\n", "S", "a", "x", "[S]\nk=1\r\na=x\rb=3\n"},
        // A byte-order mark stays where it is.
        {"byte-order mark kept", "\xEF\xBB\xBF[Serial]\r\nSN=1\r\n", "Serial", "SN", "2",
         "\xEF\xBB\xBF[Serial]\r\nSN=2\r\n"},
        {"section after a lone byte-order mark", "\xEF\xBB\xBF", "Serial", "SN", "x",
         "\xEF\xBB\xBF[Serial]\r\nSN=x\r\n"},
        {"byte-order mark and LF", "\xEF\xBB\xBF[USB]\nVID=1\n", "Serial", "SN", "x",
         "\xEF\xBB\xBF[USB]\nVID=1\n[Serial]\nSN=x\n"},
    };
}

}  // namespace platform
