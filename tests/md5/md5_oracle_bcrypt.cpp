// bcrypt.h needs the types of windows.h.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <cstdlib>

#include "tests/md5/md5_oracle.h"

namespace kalvane {

std::array<std::uint8_t, 16> OracleMd5(const std::vector<std::uint8_t>& message) {
    std::array<std::uint8_t, 16> digest{};
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0) != 0) std::abort();
    std::vector<std::uint8_t> bytes = message;  // BCryptHash takes a non-const input
    const NTSTATUS status = BCryptHash(algorithm, nullptr, 0, bytes.data(), static_cast<ULONG>(bytes.size()),
                                       digest.data(), static_cast<ULONG>(digest.size()));
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (status != 0) std::abort();
    return digest;
}

}  // namespace kalvane
