/*
 * Builds a one-entry, null-ended argv that points into the object's own string.
 */
#include "qt/qt_arguments.h"

namespace kalvane {

QtArguments::QtArguments(const char* programName)
    : programName_(programName != nullptr ? programName : "kalvane") {
    values_ = {programName_.data(), nullptr};
}

}  // namespace kalvane
