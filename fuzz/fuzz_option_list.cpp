// Splits arbitrary option lists, then checks that quoting every item found
// and joining the items with commas gives back the same items, and that the
// keyword lookup copes with every item.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "rules/settings_rules.h"

namespace kalvane {

namespace {

std::string Quoted(const std::string& item) {
    std::string quoted = "\"";
    for (char c : item) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + '"';
}

}  // namespace

int FuzzOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string list(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> items = SplitOptionList(list);

    std::string joined;
    OptionFlags flags;
    for (const std::string& item : items) {
        if (item.size() > list.size()) abort();
        if (!joined.empty()) joined += ',';
        joined += Quoted(item);
        ApplyOptionKeyword(item, flags);
    }
    if (SplitOptionList(joined) != items) abort();
    return 0;
}

}  // namespace kalvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return kalvane::FuzzOneInput(data, size);
}
