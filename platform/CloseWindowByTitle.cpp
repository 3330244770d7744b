/*
 * Asks every top-level window on the X display whose title equals the given text to close, talking
 * to the X server through Xlib. For each screen it gathers the top-level windows and reads each
 * title. It then sends a close request either to the root for the window manager or to the window
 * itself. An error handler that ignores errors stays installed for the whole walk and is restored
 * after a final sync, so windows that vanish midway are skipped.
 */
#include "CloseWindowByTitle.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <QByteArray>
#include <QList>
#include <cstdlib>

namespace {

// Reads a text property (UTF8_STRING or a compound/locale string).
QString textProperty(Display *dpy, Window w, Atom property, Atom utf8)
{
    // The length argument counts 32-bit units, so at most 4096 bytes of a title are read.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, w, property, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after, &data) != Success)
        return {};
    QString out;
    // Only 8-bit data is text. UTF8_STRING and STRING are decoded directly, while any other type
    // goes through Xlib's converter and only its first string is kept.
    if (data && format == 8) {
        if (type == utf8 || type == XA_STRING)
            out = type == utf8 ? QString::fromUtf8(reinterpret_cast<char *>(data), int(count))
                               : QString::fromLatin1(reinterpret_cast<char *>(data), int(count));
        else {
            XTextProperty tp{data, type, format, count};
            char **list = nullptr;
            int n = 0;
            if (Xutf8TextPropertyToTextList(dpy, &tp, &list, &n) == Success && n > 0 && list) {
                out = QString::fromUtf8(list[0]);
                XFreeStringList(list);
            }
        }
    }
    if (data)
        XFree(data);
    return out;
}

QString windowTitle(Display *dpy, Window w, Atom netWmName, Atom utf8)
{
    // _NET_WM_NAME carries UTF-8 and is tried first; an unset or empty value falls back to
    // WM_NAME.
    const QString net = textProperty(dpy, w, netWmName, utf8);
    if (!net.isEmpty())
        return net;
    return textProperty(dpy, w, XA_WM_NAME, utf8);
}

QList<Window> windowListProperty(Display *dpy, Window w, Atom property)
{
    QList<Window> out;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // Xlib hands back format-32 data as an array of C long whatever the server's word size, which
    // is why the items are read as unsigned long.
    if (XGetWindowProperty(dpy, w, property, 0, 65536, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success
        && data && format == 32) {
        const auto *ids = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count; ++i)
            out << Window(ids[i]);
    }
    if (data)
        XFree(data);
    return out;
}

bool supports(Display *dpy, Window root, Atom supported, Atom what)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    bool found = false;
    if (XGetWindowProperty(dpy, root, supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after, &data) == Success
        && data && format == 32) {
        const auto *atoms = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count && !found; ++i)
            found = Atom(atoms[i]) == what;
    }
    if (data)
        XFree(data);
    return found;
}

// Top-level windows: the window manager's client list when there is one,
// otherwise the children of the root (and, for reparenting managers without a
// list, their children).
QList<Window> topLevelWindows(Display *dpy, Window root, Atom clientList)
{
    QList<Window> list = windowListProperty(dpy, root, clientList);
    if (!list.isEmpty())
        return list;
    Window rootRet = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    // Only two levels are walked: the frames directly under the root and the windows directly
    // inside them.
    if (XQueryTree(dpy, root, &rootRet, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i) {
            list << children[i];
            Window r2 = 0, p2 = 0, *grand = nullptr;
            unsigned int m = 0;
            if (XQueryTree(dpy, children[i], &r2, &p2, &grand, &m)) {
                for (unsigned int k = 0; k < m; ++k)
                    list << grand[k];
                if (grand)
                    XFree(grand);
            }
        }
        if (children)
            XFree(children);
    }
    return list;
}

int ignoreErrors(Display *, XErrorEvent *)
{
    return 0; // a window that vanished while we looked is simply skipped
}

} // namespace

int CloseWindowByTitle(const QString &title)
{
    const char *displayName = std::getenv("DISPLAY");
    // An empty title returns before the display is opened, so it never matches untitled windows.
    if (!displayName || !*displayName || title.isEmpty())
        return 0;
    Display *dpy = XOpenDisplay(displayName);
    if (!dpy)
        return 0;
    // A window may vanish between being listed and being read. This handler keeps Xlib's default
    // handler, which exits the program, from firing.
    auto oldHandler = XSetErrorHandler(ignoreErrors);

    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    const Atom netWmName = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Atom clientList = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
    const Atom netSupported = XInternAtom(dpy, "_NET_SUPPORTED", False);
    const Atom netClose = XInternAtom(dpy, "_NET_CLOSE_WINDOW", False);
    const Atom wmProtocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    const Atom wmDelete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);

    int closed = 0;
    for (int s = 0; s < ScreenCount(dpy); ++s) {
        const Window root = RootWindow(dpy, s);
        // Decided once per screen from the root's _NET_SUPPORTED, so every match on that screen
        // takes the same route.
        const bool viaManager = supports(dpy, root, netSupported, netClose);
        for (Window w : topLevelWindows(dpy, root, clientList)) {
            if (windowTitle(dpy, w, netWmName, utf8) != title)
                continue;
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.display = dpy;
            ev.xclient.window = w;
            ev.xclient.format = 32;
            if (viaManager) {
                ev.xclient.message_type = netClose;
                ev.xclient.data.l[0] = CurrentTime;
                ev.xclient.data.l[1] = 2; // source: a pager or other tool acting for the user
                // The request goes to the root with these masks so that the manager, which
                // redirects substructure, receives it.
                XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
            } else {
                ev.xclient.message_type = wmProtocols;
                ev.xclient.data.l[0] = long(wmDelete);
                ev.xclient.data.l[1] = CurrentTime;
                XSendEvent(dpy, w, False, NoEventMask, &ev);
            }
            ++closed;
        }
    }
    // The sync sends the queued events and drains their errors while the ignoring handler is still
    // installed; restoring the old handler first could hand late errors to it.
    XSync(dpy, False);
    XSetErrorHandler(oldHandler);
    XCloseDisplay(dpy);
    return closed;
}
