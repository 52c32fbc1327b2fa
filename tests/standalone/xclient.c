/* Tiny X client for the standalone test, on a bare Xvfb without a window manager:
 *   xclient intern            interns the window-manager atoms JUCE windows expect
 *   xclient close WINDOW_ID   asks a window to close, as a window manager's close button does
 */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main (int argc, char** argv)
{
    Display* display = XOpenDisplay (NULL);
    if (display == NULL)
    {
        fprintf (stderr, "xclient: cannot open display\n");
        return 1;
    }

    Atom protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
    const char* more[] = { "WM_TAKE_FOCUS", "_NET_WM_PING", "_NET_WM_NAME", "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_ICON", "_NET_WM_PID", "_MOTIF_WM_HINTS", "UTF8_STRING",
                           "_NET_FRAME_EXTENTS", "_NET_SUPPORTED", "XdndAware" };
    for (size_t i = 0; i < sizeof (more) / sizeof (more[0]); ++i)
        XInternAtom (display, more[i], False);

    if (argc == 3 && strcmp (argv[1], "close") == 0)
    {
        XEvent event;
        memset (&event, 0, sizeof (event));
        event.xclient.type = ClientMessage;
        event.xclient.window = (Window) strtoul (argv[2], NULL, 0);
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) deleteWindow;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    }

    XSync (display, False);
    XCloseDisplay (display);
    return 0;
}
