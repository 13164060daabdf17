#pragma once

// The window properties that the toolkit leaves unset on X11, written with
// libxcb. This is the one part of the program that speaks to the X server
// directly.

class QString;
class QWidget;

namespace desktop {

// Names the minimised window in WM_ICON_NAME as well as the toolkit's
// _NET_WM_ICON_NAME. Does nothing off X11. Call it once the native window
// exists, before it is first mapped.
void SetLegacyIconName(QWidget& window, const QString& name);

} // namespace desktop
