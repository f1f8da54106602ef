// Why libpq cannot read a connection setting, told without its text. libpq's
// own message quotes the setting (a whole URI, password included), so the
// fronts never show it: they show this instead, which names the fault and
// where it stands in the setting, and nothing the setting holds.
#pragma once

#include <string>
#include <vector>

namespace kalvane::factory {

// The first fault in `connection` as libpq's parser (keyword=value strings
// and postgresql:// URIs) finds it: a fixed description and the position
// (1-based, in bytes) where it stands, e.g. "an option without \"=\" at
// position 12". `keywords` are the options libpq knows (PQconndefaults);
// an unknown one is a fault. A fault not found here gives a description
// without a position. Never holds a byte of `connection`.
std::string ConnectionFault(const std::string& connection, const std::vector<std::string>& keywords);

}  // namespace kalvane::factory
