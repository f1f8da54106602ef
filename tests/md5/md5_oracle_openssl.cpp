#include <openssl/evp.h>

#include <cstdlib>

#include "tests/md5/md5_oracle.h"

namespace kalvane {

std::array<std::uint8_t, 16> OracleMd5(const std::vector<std::uint8_t>& message) {
    std::array<std::uint8_t, 16> digest{};
    unsigned int length = 0;
    if (EVP_Digest(message.data(), message.size(), digest.data(), &length, EVP_md5(), nullptr) != 1 ||
        length != digest.size()) {
        std::abort();
    }
    return digest;
}

}  // namespace kalvane
