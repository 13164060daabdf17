#pragma once

// Layer-internal: keeps the application palette on the desktop's scheme for
// the whole run. It listens to the toolkit (a theme or palette change) and,
// where a session bus is there, to the desktop portal's settings.

#include "forms/detail/SystemColours.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QObject>
#include <QPalette>

#include <functional>
#include <vector>

namespace forms::detail {

class DesktopScheme : public QObject {
    Q_OBJECT
public:
    /// Sets the application palette from the toolkit's and, with `askPortal`,
    /// asks a running portal for its settings. After every later change of
    /// scheme `changed` runs.
    DesktopScheme(bool askPortal, std::function<void()> changed);
    ~DesktopScheme() override;

    /// Takes what the portal has answered by now, waiting a few milliseconds
    /// at most for the rest; an answer that comes later is not looked at.
    /// Call it once, before the first window is shown.
    void Settle();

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

    // The first question asks the bus whether the portal's name has an
    // owner; each of the others reads one setting.
    struct Question {
        QDBusPendingCall answer;
        QString group, key;
    };

    std::function<void()> changed_;
    std::vector<Question> questions_;
    QPalette classic_;
    PortalSettings portal_;
    bool applying_ = false;
    bool refreshQueued_ = false;
};

} // namespace forms::detail
