#include "desktop/Gnome.h"

#include <QByteArray>
#include <QList>

namespace desktop {

bool NamesGnome()
{
    for (const QByteArray& desktop : qgetenv("XDG_CURRENT_DESKTOP").split(':'))
        if (desktop.trimmed().compare("GNOME", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::optional<SchemeColours> GnomeLightScheme()
{
    if (!NamesGnome())
        return std::nullopt;
    // GTK 3's Adwaita, on every GNOME release the program is built for:
    // GTK 3 programs wear it on GNOME 43 and 48 alike. GNOME's newer
    // programs, on libadwaita, have moved their face by a step or two from
    // one release to the next (to (250,250,251) on 48), which stands 1.04:1
    // off this and which no one tells apart side by side; one face needs no
    // look at what is installed while the program starts. The window's
    // text, a view's black on white and the blue selection are Adwaita's
    // too.
    return SchemeColours{QColor(0xf6, 0xf5, 0xf4), QColor(0x2e, 0x34, 0x36), QColor(0xff, 0xff, 0xff),
                         QColor(0x00, 0x00, 0x00), QColor(0x35, 0x84, 0xe4), QColor(0xff, 0xff, 0xff)};
}

} // namespace desktop
