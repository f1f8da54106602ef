/*
 * Gives out handle values and maps the open ones to their devices, with one mutex around each
 * access. NewHandle only reserves a value; Find does not know it until Add has entered it.
 */
#include "handle_table.h"

namespace ftdi_bench {
namespace {

// Handles advance in steps that keep them aligned like real pointers.
constexpr std::uintptr_t kHandleStep = 0x10;

std::uintptr_t Key(FT_HANDLE handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}

}  // namespace

FT_HANDLE HandleTable::NewHandle() {
    std::lock_guard<std::mutex> guard(mutex_);
    // The counter only grows, so a removed handle is not given out again. The first one is
    // 0x10010.
    lastHandle_ += kHandleStep;
    return reinterpret_cast<FT_HANDLE>(lastHandle_);
}

void HandleTable::Add(FT_HANDLE handle, const OpenDevice& device) {
    std::lock_guard<std::mutex> guard(mutex_);
    open_[Key(handle)] = device;
}

std::optional<OpenDevice> HandleTable::Find(FT_HANDLE handle) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto entry = open_.find(Key(handle));
    if (entry == open_.end()) return std::nullopt;
    // Returns a copy, which stays valid when another thread removes the entry.
    return entry->second;
}

bool HandleTable::Remove(FT_HANDLE handle) {
    std::lock_guard<std::mutex> guard(mutex_);
    return open_.erase(Key(handle)) != 0;
}

FT_HANDLE HandleTable::HandleOf(const std::string& benchFolder, unsigned deviceId) const {
    std::lock_guard<std::mutex> guard(mutex_);
    // The channel is not compared; among several matches the lowest handle wins.
    for (const auto& [key, device] : open_) {
        if (device.benchFolder == benchFolder && device.deviceId == deviceId)
            return reinterpret_cast<FT_HANDLE>(key);
    }
    return nullptr;
}

}  // namespace ftdi_bench
