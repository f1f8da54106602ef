#include <windows.h>

#include <utility>

#include "bench_error.h"
#include "bench_files.h"

namespace ftdi_bench {
namespace {

// The system's text for the calling thread's last error.
std::string SystemText() {
    const DWORD error = GetLastError();
    char text[512] = {};
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                       sizeof text, nullptr) == 0) {
        return "error " + std::to_string(error);
    }
    std::string message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

// Another process may be reading the file being replaced; Windows refuses
// the move while it holds the file open, so the move is tried again for a
// while.
bool MoveOver(const std::string& from, const std::string& to) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
        const DWORD error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return false;
        Sleep(10);
    }
    return false;
}

// True for the errors of a file that another process is replacing right
// now: a sharing violation, or the old file pending deletion.
bool BeingReplaced(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
}

}  // namespace

// Readers share the file for deletion too, so that a writer's move over it
// never waits for them; a reader that meets a file being replaced tries
// again, as a device answers every read while another program lists it.
bool ReadWholeFile(const std::string& path, std::string& contents) {
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 200; ++attempt) {
        file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || !BeingReplaced(GetLastError())) break;
        Sleep(10);
    }
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    bool readAll = false;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
        if (got == 0) {
            readAll = true;
            break;
        }
        bytes.append(chunk, got);
    }
    CloseHandle(file);
    if (!readAll) return false;
    contents = std::move(bytes);
    return true;
}

void WriteFileAtomically(const std::string& path, const std::string& contents) {
    const std::string temporary = TemporaryPathFor(path);
    const HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw BenchError("cannot create " + temporary + ": " + SystemText());
    DWORD written = 0;
    const bool filled =
        WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) &&
        written == contents.size();
    const std::string writeText = filled ? std::string() : SystemText();
    CloseHandle(file);
    if (!filled) {
        DeleteFileA(temporary.c_str());
        throw BenchError("cannot write " + temporary + ": " + writeText);
    }
    if (!MoveOver(temporary, path)) {
        const std::string text = SystemText();
        DeleteFileA(temporary.c_str());
        throw BenchError("cannot replace " + path + ": " + text);
    }
}

void RemoveFile(const std::string& path) {
    DeleteFileA(path.c_str());
}

std::vector<std::string> FolderEntries(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry{};
    const HANDLE search = FindFirstFileA((path + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return names;
}

bool FolderExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FileLock::FileLock(const std::string& path) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw BenchError("cannot open lock file " + path + ": " + SystemText());
    // The whole range, exclusively; waits for the holder like flock does.
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        const std::string text = SystemText();
        CloseHandle(file);
        throw BenchError("cannot lock " + path + ": " + text);
    }
    lock_ = reinterpret_cast<std::intptr_t>(file);
}

FileLock::~FileLock() {
    // Closing the handle releases the lock.
    CloseHandle(reinterpret_cast<HANDLE>(lock_));
}

long CurrentProcessId() {
    return static_cast<long>(GetCurrentProcessId());
}

bool ProcessIsAlive(long pid) {
    if (pid <= 0) return false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // A process we may not query exists all the same.
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD exitCode = 0;
    const bool running = GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

}  // namespace ftdi_bench
