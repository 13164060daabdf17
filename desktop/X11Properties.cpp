#include "desktop/X11Properties.h"

#include <QGuiApplication>
#include <QString>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

namespace desktop {

// The toolkit names the minimised window only in _NET_WM_ICON_NAME; task
// bars that read the older WM_ICON_NAME alone would show nothing. That one
// is Latin-1 text, so a name that does not fit it goes as UTF-8, which such
// readers take in practice.
void SetLegacyIconName(QWidget& window, const QString& name)
{
    // The offscreen platform answers as X11 too, with no connection.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11 || !x11->connection())
        return;
    bool latin1 = true;
    for (const QChar c : name)
        latin1 = latin1 && c.unicode() < 0x100;
    const QByteArray text = latin1 ? name.toLatin1() : name.toUtf8();
    xcb_atom_t type = XCB_ATOM_STRING;
    if (!latin1) {
        const char utf8[] = "UTF8_STRING";
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            x11->connection(), xcb_intern_atom(x11->connection(), 0, sizeof utf8 - 1, utf8), nullptr);
        if (!reply)
            return;
        type = reply->atom;
        std::free(reply);
    }
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                        XCB_ATOM_WM_ICON_NAME, type, 8, static_cast<std::uint32_t>(text.size()), text.constData());
}

} // namespace desktop
