#include "qt/qt_arguments.h"

QtArguments::QtArguments(const char* programName)
    : programName_(programName != nullptr ? programName : "kalvane") {
    values_ = {programName_.data(), nullptr};
}
