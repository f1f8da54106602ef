// The text rules of private-profile (INI) files, as pure functions over the
// file's bytes. The file layer (profile.h) reads and writes whole files and
// leaves every decision about their contents to these functions.
//
// How a file is read, line by line. Lines end at CR LF, at LF and at a lone
// CR (files from old editors and some transfer tools), as the platform's
// profile reader has them. A UTF-8 byte-order mark at the very start belongs
// to no line. White space is blank, TAB, CR, LF, VT, FF and the end-of-file
// mark 0x1A.
// - A line whose first non-blank character is "[" and that holds a "]" is a
//   section head; the name lies between the "[" and the last "]" of the line,
//   without the white space around it.
// - Any other line holding "=" is an entry: the key is the text before the
//   first "=", the value the text after it, both without the white space
//   around them.
// - Every other line (blank lines, a "[" without "]", text without "=") is
//   kept but never read. There is no comment syntax: a line such as ";a=b"
//   is the entry of the key ";a", which nobody asks for.
// - Entries before the first section head belong to no section.
// - Names are matched without regard to the case of a to z, after the white
//   space around the requested names is dropped. A section that appears
//   twice is found at its first appearance only, and of a key that appears
//   twice in it the first is found; an empty section or key name is never
//   found. This is what the Windows private-profile functions do.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// True when `fileText` begins with a UTF-8 byte-order mark. The platform's
// profile functions take such a file for UTF-8 and convert its texts from
// and to the program's code page; the file layer (profile.h) does the same.
bool HasUtf8ByteOrderMark(const std::string& fileText);

// At most this many characters of a value are read.
constexpr std::size_t kProfileValueMaxLength = 2047;

// The value of `key` in `section` of `fileText`: without one pair of
// enclosing double or single quotes, cut to its first kProfileValueMaxLength
// characters. An absent key or section gives `defaultValue`; a key present
// with an empty value gives the empty text.
std::string ProfileLookup(const std::string& fileText, const std::string& section, const std::string& key,
                          const std::string& defaultValue);
// The same value, or nullopt when the key or its section is absent.
std::optional<std::string> ProfileFind(const std::string& fileText, const std::string& section,
                                       const std::string& key);

// Whether `value` can be stored as `key` of `section` so that it reads
// back: not for an empty section or key name, a line break in any of the
// three texts, or a key holding "=" or beginning with "[".
bool ProfileEntryReadsBack(const std::string& section, const std::string& key, const std::string& value);

// `fileText` with `value` stored as `key` of `section`:
// - the first such entry keeps everything up to its "=" and its line end,
//   and the text between them becomes `value`;
// - else, when the section exists, "key=value" is added after its last
//   non-blank line;
// - else "[section]" and "key=value" are appended to the end.
// Every other byte stays as it was, a byte-order mark and the line ends of
// every kind included. Added lines end as the file's first line does (CR LF
// for a file without any line end); a last line without a line end gets one
// before a line is added after it.
// Names are written without the white space around them.
// Gives nullopt when the entry cannot be written so that it reads back
// (ProfileEntryReadsBack).
std::optional<std::string> ProfileWithValue(const std::string& fileText, const std::string& section,
                                            const std::string& key, const std::string& value);

// One entry to store: `value` as `key` of `section`.
struct ProfileEntry {
    std::string section;
    std::string key;
    std::string value;
};

// `fileText` with every entry of `entries` stored, in their order, as
// ProfileWithValue stores one. Gives nullopt when any of them cannot be
// written so that it reads back.
std::optional<std::string> ProfileWithValues(const std::string& fileText,
                                             const std::vector<ProfileEntry>& entries);

// The width, in bytes, to which an in-place store pads a value with blanks
// (both readers drop them), so that a counter that grows a digit still fits
// the bytes its entry already holds.
inline constexpr std::size_t kInPlaceValueWidth = 16;

// What a store that rewrites a file in place writes: `bytes` at `offset`,
// after which the file is cut to (or grown to) `length` bytes.
struct InPlaceEdit {
    std::size_t offset = 0;
    std::string bytes;
    std::size_t length = 0;
    // True when only the value's field is written and no byte after it
    // moves; false when the bytes from `offset` to the end are rewritten.
    bool keepsEveryOtherByte = false;
};

// How to store `value` as `key` of `section` of `fileText` in place, so that
// a store interrupted anywhere spoils no other entry:
// - When the entry exists and its field (the bytes between its "=" and its
//   line end, white space included) is at least kInPlaceValueWidth bytes
//   long and holds `value`: `value` padded with blanks to the field's
//   length, written over the field alone.
// - Otherwise (an entry not yet padded, a value that no longer fits, an
//   entry or section to be added): the edit of ProfileWithValue with the
//   value padded to kInPlaceValueWidth bytes (or its own length when
//   longer), written from the first byte that changes to the end. This is
//   the one kind of in-place store that moves the bytes after the entry.
// Gives nullopt where ProfileWithValue refuses the entry.
std::optional<InPlaceEdit> InPlaceProfileEdit(const std::string& fileText, const std::string& section,
                                              const std::string& key, const std::string& value);

}  // namespace platform
