// Setting and removing environment variables of the test process, as
// setenv and unsetenv do on POSIX (Windows has _putenv_s instead).
#pragma once

#include <string>

namespace test_support {

void SetEnvironment(const std::string& name, const std::string& value);
void UnsetEnvironment(const std::string& name);

}  // namespace test_support
