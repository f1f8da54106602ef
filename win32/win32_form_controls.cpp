#include "win32/win32_form_controls.h"

#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include "app/form_layout.h"
#include "platform/wide_text_win32.h"
#include "win32/dpi_scaling.h"
#include "win32/key_filters.h"

namespace kalvane {

namespace {

constexpr wchar_t kWindowClass[] = L"KalvaneMainForm";
constexpr int kButton1Id = 101;
// "SaveInfo()" answers to the dialog manager's default command, so that
// Enter anywhere in the window clicks it.
constexpr int kButton2Id = IDOK;
constexpr int kSerNumId = 103;
constexpr UINT kShownMessage = WM_APP + 1;
constexpr COLORREF kWarningColour = RGB(255, 0, 0);

using form_layout::kClientHeight;
using form_layout::kClientWidth;
using form_layout::Place;

// The DPI of the monitor that shows `window`. GetDpiForWindow exists from
// Windows 10 1607 on and is bound by name, so that the program starts on
// older systems; there the system DPI applies, which such a system gives a
// DPI-aware program without scaling its pixels.
int WindowDpi(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr) {
        if (const UINT dpi = getDpiForWindow(window); dpi > 0) return static_cast<int>(dpi);
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kLayoutDpi;
}

HFONT ArialFont(int points, bool bold, bool italic, int dpi) {
    return CreateFontW(FontHeightAtDpi(points, dpi), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL,
                       italic ? TRUE : FALSE, FALSE, FALSE, EASTEUROPE_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Arial");
}

HWND Child(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int id, HFONT font) {
    HWND child = CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

// Moves and sizes `control` to `place` scaled to `dpi`; a width of 0 keeps
// the control's width (a label that fits itself to its text).
void PlaceAtDpi(HWND control, const Place& place, int dpi) {
    int width = ScaleToDpi(place.width, dpi);
    if (place.width == 0) {
        RECT bounds;
        GetWindowRect(control, &bounds);
        width = bounds.right - bounds.left;
    }
    SetWindowPos(control, nullptr, ScaleToDpi(place.x, dpi), ScaleToDpi(place.y, dpi), width,
                 ScaleToDpi(place.height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
}

// Sizes `window` so that its client area is `width` x `height`, keeping
// its frame as the system draws it at the window's DPI.
void SetClientSize(HWND window, int width, int height) {
    RECT outer;
    RECT client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    SetWindowPos(window, nullptr, 0, 0, width + (outer.right - outer.left) - client.right,
                 height + (outer.bottom - outer.top) - client.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// SerNum refuses typed control characters and a paste that holds one.
LRESULT CALLBACK CounterBoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                     DWORD_PTR) {
    if (message == WM_CHAR && CounterRefusesCharacter(static_cast<wchar_t>(wParam))) return 0;
    if (message == WM_PASTE && OpenClipboard(box)) {
        std::wstring pasted;
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
                pasted = text;
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
        if (CounterRefusesPaste(pasted)) {
            MessageBeep(MB_OK);
            return 0;
        }
    }
    return DefSubclassProc(box, message, wParam, lParam);
}

bool IsButton(HWND window) {
    wchar_t className[16] = {};
    return GetClassNameW(window, className, 16) > 0 && lstrcmpiW(className, WC_BUTTONW) == 0;
}

}  // namespace

Win32FormControls::Win32FormControls(HINSTANCE instance, Win32WindowEvents& events) : events_(events) {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Win32FormControls::WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hIconSm = windowClass.hIcon;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);

    // A fixed frame: a caption, the system menu and the minimize box, no
    // sizing border and no maximize box. Created at the 96-DPI size, then
    // sized for the DPI of its monitor.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    RECT frame = {0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    window_ =
        CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, L"Kalvane", style, CW_USEDEFAULT, CW_USEDEFAULT,
                        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
    dpi_ = WindowDpi(window_);
    CreateFonts();

    // Created in tab order: "SaveInfo()", SerNum, "ReadInfo()".
    button2_ = Child(window_, WC_BUTTONW, L"SaveInfo()", WS_TABSTOP | BS_DEFPUSHBUTTON, kButton2Id, bold9_);
    serNum_ = Child(window_, WC_EDITW, L"", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, kSerNumId, bold8_);
    SetWindowSubclass(serNum_, CounterBoxProcedure, 1, 0);
    button1_ = Child(window_, WC_BUTTONW, L"ReadInfo()", WS_TABSTOP | BS_PUSHBUTTON, kButton1Id, bold9_);
    label1_ =
        Child(window_, WC_STATICW, L"Sériové číslo:", SS_RIGHT | SS_NOPREFIX | SS_CENTERIMAGE, 0, bold9_);
    label2_ = Child(window_, WC_STATICW, L"", SS_LEFT | SS_NOPREFIX, 0, bold9_);
    label3_ = Child(window_, WC_STATICW, L"", SS_LEFT | SS_NOPREFIX, 0, bold9_);
    label4_ = Child(window_, WC_STATICW, L"", SS_LEFT | SS_NOPREFIX, 0, italic8_);
    PlaceControls();
    SetClientSize(window_, ScaleToDpi(kClientWidth, dpi_), ScaleToDpi(kClientHeight, dpi_));
}

void Win32FormControls::CreateFonts() {
    bold9_ = ArialFont(9, true, false, dpi_);
    bold8_ = ArialFont(8, true, false, dpi_);
    bold12_ = ArialFont(12, true, false, dpi_);
    italic8_ = ArialFont(8, false, true, dpi_);
}

void Win32FormControls::PlaceControls() {
    PlaceAtDpi(button1_, form_layout::kButton1, dpi_);
    PlaceAtDpi(button2_, form_layout::kButton2, dpi_);
    PlaceAtDpi(serNum_, form_layout::kSerNum, dpi_);
    PlaceAtDpi(label1_, form_layout::kLabel1, dpi_);
    PlaceAtDpi(label2_, form_layout::kLabel2, dpi_);
    PlaceAtDpi(label3_, form_layout::kLabel3, dpi_);
    PlaceAtDpi(label4_, form_layout::kLabel4, dpi_);
}

void Win32FormControls::ChangeDpi(int dpi, const RECT& suggested) {
    const HFONT oldFonts[] = {bold9_, bold8_, bold12_, italic8_};
    dpi_ = dpi;
    CreateFonts();
    const HFONT newFonts[] = {bold9_, bold8_, bold12_, italic8_};
    // Each control keeps its kind of font, at the new size.
    for (HWND control : {button1_, button2_, serNum_, label1_, label2_, label3_, label4_}) {
        const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
        for (size_t i = 0; i < 4; ++i) {
            if (font == oldFonts[i])
                SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(newFonts[i]), FALSE);
        }
    }
    for (HFONT font : oldFonts) DeleteObject(font);
    SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    PlaceControls();
    FitToText(label3_);
    FitToText(label4_);
}

Win32FormControls::~Win32FormControls() {
    if (IsWindow(window_)) DestroyWindow(window_);
    for (HFONT font : {bold9_, bold8_, bold12_, italic8_}) DeleteObject(font);
}

void Win32FormControls::Show(int showCommand) {
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
    SetFocus(button2_);
    PostMessageW(window_, kShownMessage, 0, 0);
}

int Win32FormControls::RunMessageLoop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // A held key clicks once, however long it is held.
        if (HeldKeyRepeat(message.message, message.wParam, message.lParam, IsButton(message.hwnd))) continue;
        if (IsWindow(window_) && IsDialogMessageW(window_, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

std::string Win32FormControls::CounterText() const {
    const int length = GetWindowTextLengthW(serNum_);
    std::wstring shown(static_cast<size_t>(length) + 1, L'\0');
    shown.resize(static_cast<size_t>(GetWindowTextW(serNum_, shown.data(), length + 1)));
    if (shown == counterShown_) return counterBytes_;
    return platform::FromWide(shown, 1250, '?');
}

void Win32FormControls::SetCounterText(const std::string& counterText) {
    counterBytes_ = counterText;
    counterShown_ = platform::ToWide(counterText, 1250);
    SetWindowTextW(serNum_, counterShown_.c_str());
}

void Win32FormControls::SetCounterEnabled(bool enabled) {
    EnableWindow(serNum_, enabled ? TRUE : FALSE);
}

HWND Win32FormControls::LabelOf(FormLabel label) const {
    switch (label) {
        case FormLabel::Label1:
            return label1_;
        case FormLabel::Label2:
            return label2_;
        case FormLabel::Label3:
            return label3_;
        case FormLabel::Label4:
            return label4_;
    }
    return label1_;
}

void Win32FormControls::FitToText(HWND label) {
    const int length = GetWindowTextLengthW(label);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(label, text.data(), length + 1)));
    HDC context = GetDC(label);
    HGDIOBJ previous = SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    RECT bounds = {0, 0, 0, 0};
    DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &bounds,
              DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    SelectObject(context, previous);
    ReleaseDC(label, context);
    SetWindowPos(label, nullptr, 0, 0, bounds.right, bounds.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window_, nullptr, TRUE);
}

void Win32FormControls::SetLabelText(FormLabel label, const std::string& text) {
    HWND shown = LabelOf(label);
    SetWindowTextW(shown, platform::ToWide(text, CP_UTF8).c_str());
    if (label == FormLabel::Label3 || label == FormLabel::Label4) FitToText(shown);
}

void Win32FormControls::SetLabelEnabled(FormLabel label, bool enabled) {
    EnableWindow(LabelOf(label), enabled ? TRUE : FALSE);
}

void Win32FormControls::SetLabelRole(FormLabel label, LabelRole role) {
    HWND shown = LabelOf(label);
    if (label == FormLabel::Label3) label3Warning_ = role == LabelRole::Warning;
    SendMessageW(shown, WM_SETFONT, reinterpret_cast<WPARAM>(role == LabelRole::Warning ? bold12_ : bold8_),
                 TRUE);
    FitToText(shown);
}

void Win32FormControls::CloseLater() {
    PostMessageW(window_, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK Win32FormControls::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* controls = reinterpret_cast<Win32FormControls*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (controls == nullptr || controls->window_ == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    return controls->HandleMessage(message, wParam, lParam);
}

LRESULT Win32FormControls::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kButton1Id) {
                events_.ReadInfoClicked();
                return 0;
            }
            if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kButton2Id && IsWindowEnabled(button2_)) {
                events_.SaveInfoClicked();
                return 0;
            }
            break;
        case DM_GETDEFID:
            return MAKELRESULT(kButton2Id, DC_HASDEFID);
        case WM_CTLCOLORSTATIC: {
            const auto label = reinterpret_cast<HWND>(lParam);
            if (label == serNum_) break;
            auto* context = reinterpret_cast<HDC>(wParam);
            SetBkMode(context, TRANSPARENT);
            if (!IsWindowEnabled(label))
                SetTextColor(context, GetSysColor(COLOR_GRAYTEXT));
            else if (label == label3_ && label3Warning_)
                SetTextColor(context, kWarningColour);
            else
                SetTextColor(context, GetSysColor(COLOR_WINDOWTEXT));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_DPICHANGED:
            // The window moved to a monitor of another DPI, or the scaling
            // changed: Windows suggests the frame that keeps its place.
            ChangeDpi(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        case kShownMessage:
            events_.WindowShown();
            return 0;
        case WM_CLOSE:
            if (events_.CloseRequested()) DestroyWindow(window_);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace kalvane
