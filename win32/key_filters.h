// The window's rules for keys, as pure functions: which typed characters and
// pasted texts SerNum refuses, and which keyboard messages a held key
// repeats without effect.
#pragma once

#include <windows.h>

#include <string>

namespace kalvane {

// Whether SerNum refuses the typed character `character` (a WM_CHAR):
// control characters never enter the counter (a TAB, Ctrl+Backspace's DEL),
// except the editing keys that arrive as characters (Backspace, Ctrl+A, C,
// V, X and Z).
bool CounterRefusesCharacter(wchar_t character);

// Whether SerNum refuses a paste of `text`: a text that holds a control
// character (a line break or TAB from a copied cell) is refused whole.
bool CounterRefusesPaste(const std::wstring& text);

// Whether the keyboard message `message` (wParam `key`, lParam `flags`) is a
// held key's repeat that must click nothing: a repeat (bit 30 of `flags`,
// the key was already down) of Enter anywhere, or of any key on a button
// (`onButton`). Releases and first presses always pass.
bool HeldKeyRepeat(UINT message, WPARAM key, LPARAM flags, bool onButton);

}  // namespace kalvane
