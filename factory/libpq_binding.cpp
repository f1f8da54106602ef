#include "factory/libpq_binding.h"

#include "platform/dynamic_library.h"

namespace kalvane::factory {

// NOLINTBEGIN(bugprone-macro-parentheses): `name` is an identifier
#define KALVANE_DEFINE_LIBPQ_ENTRY_POINT(name) decltype(&::name) name = nullptr;
KALVANE_LIBPQ_ENTRY_POINTS(KALVANE_DEFINE_LIBPQ_ENTRY_POINT)
#undef KALVANE_DEFINE_LIBPQ_ENTRY_POINT
// NOLINTEND(bugprone-macro-parentheses)

#ifdef _WIN32
const char* const kLibpqFileName = "libpq.dll";
#else
const char* const kLibpqFileName = "libpq.so.5";
#endif

namespace {

platform::ModuleHandle libpqModule = nullptr;

void ClearEntryPoints() {
#define KALVANE_CLEAR_LIBPQ_ENTRY_POINT(name) name = nullptr;
    KALVANE_LIBPQ_ENTRY_POINTS(KALVANE_CLEAR_LIBPQ_ENTRY_POINT)
#undef KALVANE_CLEAR_LIBPQ_ENTRY_POINT
}

// The first entry point `module` lacks, else empty; each found one is set.
std::string ResolveEntryPoints(platform::ModuleHandle module) {
    // NOLINTBEGIN(bugprone-macro-parentheses): `name` is an identifier
#define KALVANE_RESOLVE_LIBPQ_ENTRY_POINT(name)                                         \
    name = reinterpret_cast<decltype(&::name)>(platform::ResolveSymbol(module, #name)); \
    if (name == nullptr) return #name;
    KALVANE_LIBPQ_ENTRY_POINTS(KALVANE_RESOLVE_LIBPQ_ENTRY_POINT)
#undef KALVANE_RESOLVE_LIBPQ_ENTRY_POINT
    // NOLINTEND(bugprone-macro-parentheses)
    return std::string();
}

}  // namespace

std::string BindLibpqFrom(const char* fileName) {
    if (libpqModule != nullptr) return std::string();
    platform::ModuleHandle module = platform::LoadLibraryByName(fileName);
    if (module == nullptr) {
        return "the factory database's client library " + std::string(fileName) +
               " cannot be loaded: " + platform::LastLoadErrorText();
    }
    const std::string missing = ResolveEntryPoints(module);
    if (!missing.empty()) {
        ClearEntryPoints();
        platform::FreeLibraryModule(module);
        return "the factory database's client library " + std::string(fileName) + " lacks " + missing +
               " (another library under its name, or a libpq older than version 15)";
    }
    libpqModule = module;
    return std::string();
}

std::string BindLibpq() {
    return BindLibpqFrom(kLibpqFileName);
}

bool LibpqHasTls() {
    // libpq names its TLS library without a connection, or gives nothing
    // when it was built without TLS.
    return PQsslAttribute != nullptr && PQsslAttribute(nullptr, "library") != nullptr;
}

}  // namespace kalvane::factory
