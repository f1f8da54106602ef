#include "win32/win32_main_form.h"

#include <utility>

namespace kalvane {

Win32MainForm::Win32MainForm(HINSTANCE instance, MessageBoxes& boxes, Startup startup)
    : Win32FormControls(instance, static_cast<Win32WindowEvents&>(*this)),
      TMainForm(static_cast<Win32FormControls&>(*this), boxes, std::move(startup)) {}

}  // namespace kalvane
