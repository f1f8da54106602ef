// The argument list handed to the application object.
#pragma once

#include <array>
#include <string>

namespace kalvane {

// The program name alone. Every parameter of the command line belongs to the
// tool ("-I" and the parameters it ignores), so none may reach Qt, which
// would act on options such as -reverse, -style, -title or -platform. The
// platform is chosen through QT_QPA_PLATFORM instead.
// The object must outlive the application object made from it.
class QtArguments {
public:
    // `programName` may be null (a program started with an empty argv).
    explicit QtArguments(const char* programName);
    QtArguments(const QtArguments&) = delete;
    QtArguments& operator=(const QtArguments&) = delete;

    int& Count() { return count_; }
    char** Values() { return values_.data(); }

private:
    std::string programName_;
    int count_ = 1;
    std::array<char*, 2> values_{};
};

}  // namespace kalvane
