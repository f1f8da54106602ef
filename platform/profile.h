// Private-profile (INI) settings files: sections in square brackets, lines
// of key=value. Texts are bytes (code page 1250 in this system). How lines
// are read and edited (comments, blank lines, names that appear twice, white
// space around names) is stated in profile_text.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/profile_text.h"
#include "platform/status.h"

namespace platform {

// One settings file to read. On POSIX the object is a snapshot, read once
// when it is made and released at once: every group of reads opens the file
// afresh. On Windows each ReadString asks the system's own
// GetPrivateProfileStringA, which opens the file at every call, so a group
// of reads sees a change made between two of them; Result() there is what
// one open and read of the file found when the reader was made, and a path
// the system's ANSI code page cannot spell is unreadable (the system's
// reader could not open it). A file that is missing or cannot be read reads
// as empty, so every key gives its default; Result() tells the two apart,
// so that a caller need not take an unreadable file for a new one.
// A file that begins with a UTF-8 byte-order mark is taken for UTF-8, as the
// platform's profile functions take it: its texts are read in code page 1250
// (characters the code page lacks become "?").
class ProfileReader {
public:
    explicit ProfileReader(const std::string& path);

    // Whether the file was read:
    // \retval Ok           read
    // \retval IsNotFound() missing: ENOENT and ENOTDIR (ERROR_FILE_NOT_FOUND
    //                      and ERROR_PATH_NOT_FOUND on Windows), and the
    //                      empty path
    // \retval Failed       unreadable, with the system's text: every other
    //                      failure, anything but a regular file included. A
    //                      symbolic link whose target is missing (a dangling
    //                      link: a share not mounted, a file moved away) is
    //                      unreadable, never missing: the file is not new,
    //                      only out of reach.
    const Status& Result() const;

    // The value of `key` in `section` (both matched without regard to the
    // case of a to z), without the white space around it and without one
    // pair of enclosing double or single quotes, cut to its first 2047
    // characters. An absent key, section or file gives `defaultValue`; a key
    // present with an empty value gives the empty text.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // The same value, or nullopt when the key, its section or the file is
    // absent: a key present with an empty value gives the empty text.
    std::optional<std::string> Find(const std::string& section, const std::string& key) const;

private:
    // The file's text on POSIX; its path on Windows.
    std::string source_;
    Status result_;
};

// Writes `value` as `key` of `section` in the file `path`: the value is
// replaced where the key stands, or the key is added at the end of its
// section, or the section is appended; the file is created when missing.
// Every other byte of the file stays as it was, and its line ending is kept.
// In a file that begins with a UTF-8 byte-order mark the entry is written in
// UTF-8 (the texts are given in code page 1250).
// The file is replaced atomically (a temporary file in the same folder,
// flushed, renamed over it, the folder flushed; on Windows MoveFileExW with
// MOVEFILE_WRITE_THROUGH), so a crash leaves either the old or the new file.
// The replacement keeps the file's mode always, its group (a writer that is
// not root may keep a group it belongs to) and its owner where the system
// allows it (root only).
// When the folder does not let the writer create the temporary file, or the
// writer cannot keep the file's group, an existing writable file is instead
// rewritten in place (POSIX), which keeps the file itself with its owner,
// group, mode and the settings lock that may live on it (settings_lock.h).
// Such a store never moves the bytes after the value it changes: the value
// is padded with blanks to a field of kInPlaceValueWidth bytes (or its own
// length when longer; both readers drop the blanks), and each later store
// writes that field's bytes alone with one write, then flushes the file. A
// crash leaves the old or the new value (a power loss could tear a field
// that crosses a disk block). Only the store that first pads the field,
// adds the entry, or finds that the value no longer fits the field rewrites
// the file from its first changed byte and cuts it to its new length; a
// crash in that one store can leave a mix of old and new bytes after the
// value. (InPlaceProfileEdit in profile_text.h has the rule.) A store that
// grows the file first checks the file-size limit and reserves the new
// length (fallocate, keeping the size), and writes the bytes past the old
// end before those over old bytes, so that a full disk, a quota or the
// file-size limit fails it with every byte of the file as it was.
// A missing file in such a folder cannot be created. A path
// that is a symbolic link is written through to the link's final target,
// which is created when missing; the link stays.
// A file without any write permission bit counts as read-only, for root too.
// On Windows the read-only attribute refuses the write, the new file takes
// the folder's inherited permissions, and there is no in-place rewrite: a
// folder that does not let the writer create the temporary file makes the
// store fail.
// Throws PlatformError("Unable to write to " + path) on a failure: an empty
// path, a missing folder, a read-only or unreadable file, a path that is no
// regular file, an entry that ProfileWithValue refuses, or an I/O error.
// What the file holds then: a failure before the rename (or the move on
// Windows) leaves it unchanged; a failure to flush the folder after the
// rename leaves the new file in place, which a power loss may still undo; an
// in-place write that fails for an I/O error (never for want of space) can
// leave the field (or, in the store that moves bytes, the rest of the
// file) partly written. No temporary file is left
// behind by a failure. A crash between creating the temporary file and the
// rename (or its removal before an in-place rewrite) leaves one, named
// ".<file>.<pid>.<n>.tmp"; the next successful write, in place or not,
// removes those whose process no longer runs.
void WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value);

// Writes every entry of `entries` into the file `path` in one atomic
// replacement, as WriteProfileString replaces the file for one entry: a
// crash leaves the old file or the new one with all of them. Every other
// byte stays, its byte-order mark and line ends included; in a file that
// begins with a UTF-8 byte-order mark the entries are written in UTF-8 (they
// are given in code page 1250). The file is created when missing.
// There is no in-place rewrite: where the folder does not let the writer
// create the temporary file, or the writer cannot keep the file's group,
// the store fails and leaves the file as it was, since several entries
// cannot be rewritten in place in one step.
// Throws PlatformError("Unable to write to " + path) on every failure that
// WriteProfileString names and on those above; the file is then unchanged,
// except after a failed flush of the folder that follows the rename.
void WriteProfileStrings(const std::string& path, const std::vector<ProfileEntry>& entries);

}  // namespace platform
