#include <windows.h>

#include <filesystem>

#include "tests/support/file_writers.h"

namespace test_support {

AnotherWriter::AnotherWriter(const std::string& path) {
    const HANDLE file = CreateFileW(std::filesystem::u8path(path).wstring().c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) file_ = reinterpret_cast<std::intptr_t>(file);
}

AnotherWriter::~AnotherWriter() {
    Release();
}

bool AnotherWriter::Holds() const {
    return file_ != -1;
}

void AnotherWriter::Write(const std::string& bytes) {
    if (file_ == -1) return;
    OVERLAPPED atStart{};
    DWORD written = 0;
    ::WriteFile(reinterpret_cast<HANDLE>(file_), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                &atStart);
}

void AnotherWriter::Release() {
    if (file_ != -1) CloseHandle(reinterpret_cast<HANDLE>(file_));
    file_ = -1;
}

// Process ids are multiples of 4 and far below this one.
std::string EndedProcessId() {
    return "1073741820";
}

std::string RunningProcessId() {
    return std::to_string(GetCurrentProcessId());
}

}  // namespace test_support
