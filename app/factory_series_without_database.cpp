// FactorySeries in a build without the factory database layer (the Windows
// programs: no libpq to test against yet). The form refuses a [Database]
// section there (Notice::DatabaseNotUsed), so no FactorySeries is made.
#include "app/factory_series.h"

namespace kalvane {

bool FactorySeries::Available() {
    return false;
}

std::unique_ptr<FactorySeries> FactorySeries::Make(const DatabaseSettings&, const std::string&) {
    return nullptr;
}

}  // namespace kalvane
