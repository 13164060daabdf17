#pragma once

// Layer-internal: keeps the application palette on the desktop's scheme for
// the whole run. It listens to the toolkit (a theme or palette change) and,
// where a session bus is there, to the desktop portal's settings.

#include "forms/detail/SystemColours.h"

#include <QDBusMessage>
#include <QObject>
#include <QPalette>

#include <functional>

namespace forms::detail {

class DesktopScheme : public QObject {
    Q_OBJECT
public:
    /// Sets the application palette from the toolkit's and, with `askPortal`,
    /// from what a running portal answers within a few milliseconds. After
    /// every later change of scheme `changed` runs.
    DesktopScheme(bool askPortal, std::function<void()> changed);
    ~DesktopScheme() override;

    // The toolkit's bus connects only to a public slot, and (in Qt 6.4) to
    // none that takes a variant: the whole message is taken instead.
public Q_SLOTS:
    void SettingChanged(const QDBusMessage& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AskPortal();
    bool Take(const QString& group, const QString& key, const QVariant& value);
    void ScheduleRefresh();
    void Refresh();

    std::function<void()> changed_;
    QPalette classic_;
    PortalSettings portal_;
    bool applying_ = false;
    bool refreshQueued_ = false;
};

} // namespace forms::detail
