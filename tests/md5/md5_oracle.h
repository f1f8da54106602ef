// An independent MD5 to hold ours against: OpenSSL's on Linux, the system's
// own (CNG, bcrypt.dll) on Windows.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kalvane {

std::array<std::uint8_t, 16> OracleMd5(const std::vector<std::uint8_t>& message);

}  // namespace kalvane
