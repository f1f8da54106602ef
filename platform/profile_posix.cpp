#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/code_page.h"
#include "platform/link_target.h"
#include "platform/platform_error.h"
#include "platform/profile.h"
#include "platform/profile_text.h"

namespace platform {
namespace {

constexpr std::size_t kUtf8MarkLength = 3;

// 0 for an open regular file; else EISDIR for a folder, EINVAL for anything
// else (a FIFO, a device, a socket), or fstat's error.
int NotRegularFileError(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return errno;
    if (S_ISREG(status.st_mode)) return 0;
    return S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
}

// The whole file, or false with errno set. Anything but a regular file is
// refused; a FIFO at the path does not block the open.
bool ReadFileText(const std::string& path, std::string& text) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    if (const int notRegular = NotRegularFileError(fd); notRegular != 0) {
        close(fd);
        errno = notRegular;
        return false;
    }
    // Read straight into the text, sized by the file's length (a long file
    // is read in one go), growing it should the file grow meanwhile.
    struct stat status {};
    text.assign(fstat(fd, &status) == 0 ? static_cast<std::size_t>(status.st_size) + 1 : 8192, '\0');
    std::size_t length = 0;
    for (;;) {
        if (length == text.size()) text.resize(text.size() * 2);
        const ssize_t count = read(fd, &text[length], text.size() - length);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            close(fd);
            errno = error;
            return false;
        }
        length += static_cast<std::size_t>(count);
    }
    text.resize(length);
    close(fd);
    return true;
}

bool IsSymbolicLink(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A temporary file beside the file it will replace; removed again unless it
// was renamed over that file.
class ReplacementFile {
public:
    explicit ReplacementFile(const std::string& target) {
        static std::atomic<unsigned> counter{0};
        const std::string stem =
            FolderOf(target) + "/." + FileNameOf(target) + "." + std::to_string(getpid());
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            path_ = stem + "." + std::to_string(counter++) + ".tmp";
            fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST) break;
        }
    }
    ~ReplacementFile() {
        if (fd_ >= 0) close(fd_);
        if (!renamed_ && fd_ != kNeverOpened) unlink(path_.c_str());
    }
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }

    // Gives the file the owner, group and mode of `original`. Only root may
    // give the file away; any writer may keep the group when it belongs to
    // it. False when the group cannot be kept (or on another error): the
    // replacement would then lock the group's other writers out.
    bool TakeOwnershipOf(const struct stat& original) {
        if (fchown(fd_, original.st_uid, original.st_gid) != 0) {
            if (errno != EPERM) return false;
            if (fchown(fd_, static_cast<uid_t>(-1), original.st_gid) != 0) return false;
        }
        return fchmod(fd_, original.st_mode & 07777) == 0;
    }

    // Writes `bytes` and flushes them to the disk, then closes the file.
    bool Fill(const std::string& bytes) {
        if (!WriteAll(fd_, bytes)) return false;
        if (fsync(fd_) != 0) return false;
        const int fd = fd_;
        fd_ = kClosed;
        return close(fd) == 0;
    }

    bool RenameOver(const std::string& target) {
        renamed_ = rename(path_.c_str(), target.c_str()) == 0;
        return renamed_;
    }

private:
    static constexpr int kNeverOpened = -1;
    static constexpr int kClosed = -2;
    std::string path_;
    int fd_ = kNeverOpened;
    bool renamed_ = false;
};

// Removes the temporary files that writers killed before their rename left
// beside `target`: those named for a process that no longer runs.
void RemoveAbandonedReplacements(const std::string& target) {
    DIR* folder = opendir(FolderOf(target).c_str());
    if (folder == nullptr) return;
    const std::string prefix = "." + FileNameOf(target) + ".";
    const std::string suffix = ".tmp";
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid > 0 && pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            unlinkat(dirfd(folder), name.c_str(), 0);
        }
    }
    closedir(folder);
}

// Flushes the folder entry of a renamed file to the disk.
bool SyncDirectory(const std::string& directory) {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Some file systems cannot sync a folder; the rename is then as durable
    // as they make it.
    const bool synced = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return synced;
}

// pwrite of all of `bytes` at `offset`.
bool WriteAllAt(int fd, const std::string& bytes, std::size_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count =
            pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

// Makes sure that the file open under `fd` can grow from `current` to
// `wanted` bytes before any of its bytes changes: checks the file-size limit
// and reserves the blocks past the end without changing the file's size
// (fallocate with FALLOC_FL_KEEP_SIZE). False with errno set (EFBIG, ENOSPC,
// EDQUOT...) when it cannot grow. A file system that reserves nothing
// (EOPNOTSUPP) passes with `reserved` false: WriteEdit's order then keeps
// the file whole on a full disk.
bool ReserveGrowth(int fd, std::size_t current, std::size_t wanted, bool& reserved) {
    reserved = true;
    if (wanted <= current) return true;
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && wanted > limit.rlim_cur) {
        errno = EFBIG;
        return false;
    }
    for (;;) {
        if (fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(current),
                      static_cast<off_t>(wanted - current)) == 0) {
            return true;
        }
        if (errno != EINTR) break;
    }
    reserved = false;
    return errno == EOPNOTSUPP || errno == ENOSYS;
}

// Writes `edit` over a file of `current` bytes. With its room reserved, in
// one write from the first changed byte, so that a crash leaves the bytes
// after the edit whole; otherwise so that running out of space changes no
// byte: first the bytes that go past the old end (cut away again when they
// do not all fit), then those over old bytes. Then the length.
bool WriteEdit(int fd, std::size_t current, const InPlaceEdit& edit, bool reserved) {
    if (reserved) {
        return WriteAllAt(fd, edit.bytes, edit.offset) &&
               (edit.length == current || ftruncate(fd, static_cast<off_t>(edit.length)) == 0);
    }
    const std::size_t split = std::min(std::max(edit.offset, current), edit.offset + edit.bytes.size());
    const std::size_t overLength = split - edit.offset;
    if (!WriteAllAt(fd, edit.bytes.substr(overLength), split)) {
        const int error = errno;
        (void)!ftruncate(fd, static_cast<off_t>(current));
        errno = error;
        return false;
    }
    return WriteAllAt(fd, edit.bytes.substr(0, overLength), edit.offset) &&
           (edit.length == current || ftruncate(fd, static_cast<off_t>(edit.length)) == 0);
}

// Rewrites the file `path` in place, when it cannot be replaced: writes the
// edit's bytes (InPlaceProfileEdit) once the room for them is reserved,
// cuts the file to its new length when that changed, and flushes it.
// Owner, group, mode, links and the file itself (its inode, and so the
// settings lock on it) stay. A store into a padded field is one write of
// that field's bytes; the other kind rewrites the file from its first
// changed byte. A file that cannot grow is left byte for byte as it was.
bool RewriteInPlace(const std::string& path, std::size_t currentLength, const InPlaceEdit& edit) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool reserved = false;
    bool written = NotRegularFileError(fd) == 0 && ReserveGrowth(fd, currentLength, edit.length, reserved) &&
                   WriteEdit(fd, currentLength, edit, reserved) && fsync(fd) == 0;
    if (close(fd) != 0) written = false;
    return written;
}

bool IsWritableSettingsFile(const std::string& path, const struct stat& status) {
    const mode_t anyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
    return S_ISREG(status.st_mode) && (status.st_mode & anyWriteBit) != 0 && access(path.c_str(), W_OK) == 0;
}

// Stores the entry. False on a failure; the file is then unchanged, except
// after a failure of the folder's flush that follows the rename (the file
// holds the new entry, which may not outlast a power loss) and after a
// failed in-place write (see profile.h).
bool TryWriteProfileString(std::string path, const std::string& section, const std::string& key,
                           const std::string& value) {
    if (path.empty() || !FollowSymbolicLinks(path)) return false;

    struct stat status {};
    const bool exists = stat(path.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) return false;
    std::string text;
    if (exists && (!IsWritableSettingsFile(path, status) || !ReadFileText(path, text))) return false;

    // A file marked as UTF-8 stays UTF-8: the entry is written so too.
    const bool utf8 = HasUtf8ByteOrderMark(text);
    const std::string entrySection = utf8 ? Cp1250ToUtf8(section) : section;
    const std::string entryKey = utf8 ? Cp1250ToUtf8(key) : key;
    const std::string entryValue = utf8 ? Cp1250ToUtf8(value) : value;
    if (!ProfileEntryReadsBack(entrySection, entryKey, entryValue)) return false;

    std::optional<ReplacementFile> replacement(std::in_place, path);
    if (!replacement->IsOpen() || (exists && !replacement->TakeOwnershipOf(status))) {
        // A folder the writer may not create in, or a group it cannot keep:
        // an existing file is rewritten in place, as a shared file on a
        // line whose folder belongs to someone else needs it. The unused
        // replacement goes first, so that a crash in the rewrite leaves none.
        replacement.reset();
        if (!exists) return false;
        const std::optional<InPlaceEdit> edit = InPlaceProfileEdit(text, entrySection, entryKey, entryValue);
        if (!edit || !RewriteInPlace(path, text.size(), *edit)) return false;
        RemoveAbandonedReplacements(path);
        return true;
    }
    const std::optional<std::string> updated = ProfileWithValue(text, entrySection, entryKey, entryValue);
    if (!updated || !replacement->Fill(*updated) || !replacement->RenameOver(path) ||
        !SyncDirectory(FolderOf(path))) {
        return false;
    }
    RemoveAbandonedReplacements(path);
    return true;
}

// The entries as a file's encoding has them: UTF-8 in a file marked as
// UTF-8, else as given (code page 1250).
std::vector<ProfileEntry> EntriesForFile(const std::string& fileText, std::vector<ProfileEntry> entries) {
    if (!HasUtf8ByteOrderMark(fileText)) return entries;
    for (ProfileEntry& entry : entries) {
        entry.section = Cp1250ToUtf8(entry.section);
        entry.key = Cp1250ToUtf8(entry.key);
        entry.value = Cp1250ToUtf8(entry.value);
    }
    return entries;
}

// Stores every entry in one replacement; false on a failure, the file then
// unchanged except after a failure of the folder's flush that follows the
// rename.
bool TryWriteProfileStrings(std::string path, const std::vector<ProfileEntry>& entries) {
    if (path.empty() || !FollowSymbolicLinks(path)) return false;

    struct stat status {};
    const bool exists = stat(path.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) return false;
    std::string text;
    if (exists && (!IsWritableSettingsFile(path, status) || !ReadFileText(path, text))) return false;

    const std::optional<std::string> updated = ProfileWithValues(text, EntriesForFile(text, entries));
    if (!updated) return false;
    ReplacementFile replacement(path);
    if (!replacement.IsOpen() || (exists && !replacement.TakeOwnershipOf(status)) ||
        !replacement.Fill(*updated) || !replacement.RenameOver(path) || !SyncDirectory(FolderOf(path))) {
        return false;
    }
    RemoveAbandonedReplacements(path);
    return true;
}

}  // namespace

ProfileReader::ProfileReader(const std::string& path) {
    if (!ReadFileText(path, source_)) {
        const int error = errno;
        source_.clear();
        if ((error == ENOENT || error == ENOTDIR) && !IsSymbolicLink(path)) {
            result_ = Status::NotFound(error);
        } else {
            result_ = Status::Failed(error);
        }
    }
    // A file marked as UTF-8 is read in the system's code page, as the
    // platform's profile functions read it.
    if (HasUtf8ByteOrderMark(source_))
        source_.replace(kUtf8MarkLength, std::string::npos, Utf8ToCp1250(source_.substr(kUtf8MarkLength)));
}

std::string ProfileReader::ReadString(const std::string& section, const std::string& key,
                                      const std::string& defaultValue) const {
    return ProfileLookup(source_, section, key, defaultValue);
}

std::optional<std::string> ProfileReader::Find(const std::string& section, const std::string& key) const {
    return ProfileFind(source_, section, key);
}

const Status& ProfileReader::Result() const {
    return result_;
}

void WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value) {
    if (!TryWriteProfileString(path, section, key, value)) throw PlatformError("Unable to write to " + path);
}

void WriteProfileStrings(const std::string& path, const std::vector<ProfileEntry>& entries) {
    if (!TryWriteProfileStrings(path, entries)) throw PlatformError("Unable to write to " + path);
}

}  // namespace platform
