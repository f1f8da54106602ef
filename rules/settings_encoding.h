// Telling a settings text saved as UTF-8 from one in code page 1250, the
// settings file's encoding. Linux editors save UTF-8: "Měřič" saved so would
// be shown as "MÄ›Ĺ™iÄŤ" and programmed as those bytes.
#pragma once

#include <string>
#include <vector>

namespace kalvane {

// True when `text` reads as UTF-8 rather than as code page 1250: it is
// well-formed UTF-8 (no overlong forms, no surrogates), holds at least one
// multi-byte character, and every multi-byte character is one that code page
// 1250 has. Czech and Slovak text in code page 1250 almost never passes: its
// accented capitals are UTF-8 lead bytes, but the characters they would form
// with the next byte lie outside the code page, save for mojibake pairs such
// as "Ä" + "Ť" that genuine text does not hold. A text of ASCII only is
// both, and gives false.
bool LooksLikeUtf8NotCp1250(const std::string& text);

// One text read from the settings file, named by its key.
struct SettingsText {
    std::string key;
    std::string value;  // as read, code page 1250 bytes if the file is right
};

// The keys of the texts among `texts` that look like UTF-8, in the order
// given; empty when none does.
std::vector<std::string> KeysThatLookLikeUtf8(const std::vector<SettingsText>& texts);

// Keys named in one text, ", " between them: "LogFile, Description".
std::string KeyList(const std::vector<std::string>& keys);

}  // namespace kalvane
