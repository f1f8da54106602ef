/* close-window DISPLAY-WINDOW-ID: asks an X11 window to close the way a
 * window manager does when its close button is pressed: a WM_PROTOCOLS
 * client message carrying WM_DELETE_WINDOW. The client decides whether to
 * close (and runs its close handler), unlike xdotool's windowkill, which
 * cuts the client's connection. Under a bare X server there is no window
 * manager to send it, so the end-to-end test sends it with this program.
 *
 * The window id is decimal or 0x-prefixed hexadecimal; the display is taken
 * from DISPLAY. Exits 0 once the message is flushed to the server; 1 with a
 * message on stderr when the display cannot be opened, the id is not a
 * number, or the window does not take part in WM_DELETE_WINDOW. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

static int TakesDeleteWindow(Display* display, Window window, Atom deleteWindow) {
    Atom* protocols = NULL;
    int count = 0;
    int found = 0;
    if (!XGetWMProtocols(display, window, &protocols, &count)) return 0;
    for (int i = 0; i < count; ++i) {
        if (protocols[i] == deleteWindow) found = 1;
    }
    XFree(protocols);
    return found;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: close-window WINDOW-ID\n");
        return 1;
    }
    char* end = NULL;
    const unsigned long id = strtoul(argv[1], &end, 0);
    if (end == argv[1] || *end != '\0' || id == 0) {
        fprintf(stderr, "close-window: not a window id: %s\n", argv[1]);
        return 1;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "close-window: cannot open display %s\n", XDisplayName(NULL));
        return 1;
    }
    const Window window = (Window)id;
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    if (!TakesDeleteWindow(display, window, deleteWindow)) {
        fprintf(stderr, "close-window: window 0x%lx does not take WM_DELETE_WINDOW\n", id);
        XCloseDisplay(display);
        return 1;
    }

    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)deleteWindow;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
