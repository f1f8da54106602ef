#include "win32/dpi_scaling.h"

namespace kalvane {

namespace {

// numerator / denominator rounded to the nearest integer, halves away from
// zero; denominator > 0.
int RoundedQuotient(long long numerator, long long denominator) {
    const long long half = denominator / 2;
    return static_cast<int>(numerator >= 0 ? (numerator + half) / denominator
                                           : (numerator - half) / denominator);
}

}  // namespace

int ScaleToDpi(int length, int dpi) {
    return RoundedQuotient(static_cast<long long>(length) * dpi, kLayoutDpi);
}

int FontHeightAtDpi(int points, int dpi) {
    return -RoundedQuotient(static_cast<long long>(points) * dpi, 72);
}

}  // namespace kalvane
