#include <atomic>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/platform_error.h"
#include "platform/profile.h"
#include "platform/profile_text.h"
#include "platform/wide_text_win32.h"

namespace platform {
namespace {

// What GetPrivateProfileStringA gives for an absent key: no value of a
// settings file holds these control characters, and no default the caller
// gives is trimmed by the system this way.
constexpr char kAbsent[] = "\x01\x02kalvane-absent\x02\x01";

// The path in the system's ANSI code page, for the ANSI profile function;
// nullopt when the path holds a character that code page lacks.
std::optional<std::string> AnsiPath(const std::string& path) {
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return std::nullopt;
    BOOL lossy = FALSE;
    const int needed = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                           static_cast<int>(wide.size()), nullptr, 0, nullptr, &lossy);
    if (needed <= 0 || lossy) return std::nullopt;
    std::string ansi(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), ansi.data(),
                        needed, nullptr, nullptr);
    return ansi;
}

// The whole file, or false with the last error set when it cannot be read.
bool ReadFileText(const std::wstring& path, std::string& text) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    text.clear();
    char buffer[8192];
    DWORD error = ERROR_SUCCESS;
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &count, nullptr)) {
            error = GetLastError();
            break;
        }
        if (count == 0) break;
        text.append(buffer, count);
    }
    CloseHandle(file);
    SetLastError(error);
    return error == ERROR_SUCCESS;
}

std::wstring FolderOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/:");
    if (separator == std::wstring::npos) return L".";
    if (path[separator] == L':') return path.substr(0, separator + 1);
    return path.substr(0, separator);
}

std::wstring FileNameOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/:");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::wstring Joined(const std::wstring& folder, const std::wstring& name) {
    if (!folder.empty() && (folder.back() == L':' || folder.back() == L'\\' || folder.back() == L'/')) {
        return folder + name;
    }
    return folder + L"\\" + name;
}

bool ProcessIsRunning(DWORD pid) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    // A process we may not query is running all the same.
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD exitCode = 0;
    const bool running = GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

// How long a store waits for others to close the settings file, in steps.
constexpr DWORD kBusyWaitMilliseconds = 2000;
constexpr DWORD kBusyRetryMilliseconds = 50;

// A temporary file beside the file it will replace; removed again unless it
// was moved over that file.
class ReplacementFile {
public:
    explicit ReplacementFile(const std::wstring& target) {
        static std::atomic<unsigned> counter{0};
        const std::wstring stem = Joined(
            FolderOf(target), L"." + FileNameOf(target) + L"." + std::to_wstring(GetCurrentProcessId()));
        for (int attempt = 0; attempt < 100 && file_ == INVALID_HANDLE_VALUE; ++attempt) {
            path_ = stem + L"." + std::to_wstring(counter++) + L".tmp";
            file_ = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
            if (file_ == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
        }
        created_ = file_ != INVALID_HANDLE_VALUE;
    }
    ~ReplacementFile() {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
        if (created_ && !moved_) DeleteFileW(path_.c_str());
    }
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }

    // Writes `bytes`, flushes them to the disk and closes the file.
    bool Fill(const std::string& bytes) {
        DWORD written = 0;
        const bool filled =
            WriteFile(file_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size() && FlushFileBuffers(file_);
        const bool closed = CloseHandle(file_) != 0;
        file_ = INVALID_HANDLE_VALUE;
        return filled && closed;
    }

    // Moves the flushed file over `target` in one step; the move itself
    // reaches the disk before this returns. Windows refuses to replace a
    // file that someone holds open (a reader of the settings, a virus
    // scanner): that is tried again for a bounded time.
    bool MoveOver(const std::wstring& target) {
        for (DWORD waited = 0;; waited += kBusyRetryMilliseconds) {
            moved_ = MoveFileExW(path_.c_str(), target.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
            const DWORD error = GetLastError();
            if (moved_ || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
                waited >= kBusyWaitMilliseconds) {
                return moved_;
            }
            Sleep(kBusyRetryMilliseconds);
        }
    }

private:
    std::wstring path_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    bool created_ = false;
    bool moved_ = false;
};

// Removes the temporary files that writers killed before their move left
// beside `target`: those named for a process that no longer runs.
void RemoveAbandonedReplacements(const std::wstring& target) {
    const std::wstring folder = FolderOf(target);
    const std::wstring prefix = L"." + FileNameOf(target) + L".";
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileW(Joined(folder, prefix + L"*.tmp").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = entry.cFileName;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const unsigned long pid = std::wcstoul(name.c_str() + prefix.size(), nullptr, 10);
        if (pid > 0 && pid != GetCurrentProcessId() && !ProcessIsRunning(pid)) {
            DeleteFileW(Joined(folder, name).c_str());
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

// The text a replacement of the file starts from: empty for a missing
// file. False when the file may not be replaced: the read-only attribute,
// anything that is no plain file, or a file that cannot be read.
bool ReadForReplacement(const std::wstring& widePath, std::string& text) {
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
    const DWORD refused = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
    return (attributes & refused) == 0 && ReadFileText(widePath, text);
}

// Stores the entry; false on a failure, the file then unchanged (the move
// is the last step, and it either happens whole or not at all).
bool TryWriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                           const std::string& value) {
    if (path.empty()) return false;
    const std::wstring widePath = WidePath(path);
    std::string text;
    if (!ReadForReplacement(widePath, text)) return false;

    const std::optional<std::string> updated = ProfileWithValue(text, section, key, value);
    if (!updated) return false;

    ReplacementFile replacement(widePath);
    if (!replacement.IsOpen() || !replacement.Fill(*updated) || !replacement.MoveOver(widePath)) return false;
    RemoveAbandonedReplacements(widePath);
    return true;
}

// Stores every entry in one move; false on a failure, the file then
// unchanged. A file marked as UTF-8 takes the entries in UTF-8, as the
// system's profile functions write it.
bool TryWriteProfileStrings(const std::string& path, std::vector<ProfileEntry> entries) {
    if (path.empty()) return false;
    const std::wstring widePath = WidePath(path);
    std::string text;
    if (!ReadForReplacement(widePath, text)) return false;
    if (HasUtf8ByteOrderMark(text)) {
        for (ProfileEntry& entry : entries) {
            entry.section = Cp1250ToUtf8(entry.section);
            entry.key = Cp1250ToUtf8(entry.key);
            entry.value = Cp1250ToUtf8(entry.value);
        }
    }
    const std::optional<std::string> updated = ProfileWithValues(text, entries);
    if (!updated) return false;
    ReplacementFile replacement(widePath);
    if (!replacement.IsOpen() || !replacement.Fill(*updated) || !replacement.MoveOver(widePath)) return false;
    RemoveAbandonedReplacements(widePath);
    return true;
}

// A symbolic link (or another reparse point) is there even when what it
// leads to is not: GetFileAttributesW gives the link's own attributes.
bool IsReparsePoint(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

// The source is what one open and read of the file finds now; the reads
// themselves go through the system's reader.

ProfileReader::ProfileReader(const std::string& path) : source_(path) {
    std::string text;
    const std::wstring widePath = WidePath(path);
    DWORD error = ERROR_SUCCESS;
    if (path.empty()) {
        error = ERROR_PATH_NOT_FOUND;
    } else if (!ReadFileText(widePath, text)) {
        error = GetLastError();
    } else if (!AnsiPath(path)) {
        error = ERROR_NO_UNICODE_TRANSLATION;
    }
    if (error == ERROR_SUCCESS) return;
    if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) && !IsReparsePoint(widePath)) {
        result_ = Status::NotFound(static_cast<int>(error));
    } else {
        result_ = Status::Failed(static_cast<int>(error));
    }
}

const Status& ProfileReader::Result() const {
    return result_;
}

std::string ProfileReader::ReadString(const std::string& section, const std::string& key,
                                      const std::string& defaultValue) const {
    return Find(section, key).value_or(defaultValue);
}

std::optional<std::string> ProfileReader::Find(const std::string& section, const std::string& key) const {
    const std::optional<std::string> ansiPath = AnsiPath(source_);
    if (!ansiPath) return std::nullopt;
    // The system's reader tells an absent key only by its default: one that
    // no value of a settings file holds.
    char value[kProfileValueMaxLength + 1];
    GetPrivateProfileStringA(section.c_str(), key.c_str(), kAbsent, value, sizeof value, ansiPath->c_str());
    if (std::strcmp(value, kAbsent) == 0) return std::nullopt;
    return std::string(value);
}

void WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value) {
    if (!TryWriteProfileString(path, section, key, value)) throw PlatformError("Unable to write to " + path);
}

void WriteProfileStrings(const std::string& path, const std::vector<ProfileEntry>& entries) {
    if (!TryWriteProfileStrings(path, entries)) throw PlatformError("Unable to write to " + path);
}

}  // namespace platform
