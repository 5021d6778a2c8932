/*
 * Answers from a pinned value if there is one, otherwise from the Qt platform name. Only on xcb is
 * the X server asked, in two round trips: one for the selection's atom and one for its owner.
 * Nothing is cached, so each call sees a compositor that has started or stopped since.
 */
#include "app/shell/window_compositing.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QString>

#include <atomic>
#include <cstdlib>

#include <xcb/xcb.h>

namespace tq {

namespace {

std::atomic<int> g_pinned{-1};

// The screen number of $DISPLAY (":1.2" is screen 2), 0 when it names none.
int DisplayScreen() {
    const QByteArray display = qgetenv("DISPLAY");
    const int colon = display.lastIndexOf(':');
    // Searching from the colon on skips dots in a host name: "a.b:0.1" gives screen 1.
    const int dot = display.indexOf('.', colon < 0 ? 0 : colon);
    if (colon < 0 || dot < 0) return 0;
    bool ok = false;
    const int screen = display.mid(dot + 1).toInt(&ok);
    return ok && screen >= 0 ? screen : 0;
}

bool X11SelectionOwned(xcb_connection_t* connection, const QByteArray& name) {
    // The 1 asks for an existing atom only, so the query does not create the name. Replies belong
    // to the caller and are freed with free().
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom) return false;
    const xcb_atom_t id = atom->atom;
    std::free(atom);
    if (id == XCB_ATOM_NONE) return false;  // never interned: nobody owns it
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, id), nullptr);
    if (!owner) return false;
    const bool owned = owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

} // namespace

bool CompositorRunning() {
    const int pinned = g_pinned.load();
    if (pinned >= 0) return pinned == 1;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a GUI application there is no platform to ask.
    if (!app) return false;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) {
        auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
        if (!connection) return false;
        return X11SelectionOwned(connection, "_NET_WM_CM_S" + QByteArray::number(DisplayScreen()));
    }
    for (const char* bare : {"offscreen", "minimal", "linuxfb", "vnc", "eglfs", "vkkhrdisplay"})
        if (platform == QLatin1String(bare)) return false;
    return true;  // Wayland, macOS, Windows
}

void SetCompositorRunningForTesting(int running) { g_pinned = running; }

} // namespace tq
