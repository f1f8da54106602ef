/*
 * Builds the main window by joining its native controls to the form.
 */
#include "win32/win32_main_form.h"

#include <utility>

namespace kalvane {

// `*this` is passed as the event receiver while `form_` is still unbuilt.
Win32MainForm::Win32MainForm(HINSTANCE instance, MessageBoxes& boxes, Startup startup)
    : controls_(instance, *this), form_(controls_, boxes, std::move(startup)) {}

}  // namespace kalvane
