#pragma once

// Keeps the application palette on the desktop's scheme for
// the whole run. It listens where the news of a change arrives: the windows'
// theme and palette changes, the desktop portal's settings, and KDE's word
// that its colour settings changed.

#include "desktop/SystemColours.h"
#include "desktop/UserScheme.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QTimer>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

class QDBusPendingCallWatcher;

namespace desktop {

class DesktopScheme : public QObject {
    Q_OBJECT
public:
    // Sets the application palette from the user's scheme and, with
    // `askPortal`, asks the portal for its settings, starting it where it is
    // not running yet. After every later change of scheme `changed` runs.
    DesktopScheme(bool askPortal, std::function<void()> changed);
    ~DesktopScheme() override;

    // Takes what the portal has answered by now, waiting a few milliseconds
    // at most for the rest, or up to a few seconds where the program's
    // questions are starting the portal; an answer that comes later
    // recolours the windows when it comes. Call it once, before the first
    // window is shown.
    void Settle();

    // Listens to a form's window for the news of a new theme or palette.
    void Watch(QObject& window);

    // The toolkit's bus connects only to a public slot, and (in Qt 6.4) to
    // none that takes a variant: the whole message is taken instead.
public Q_SLOTS:
    void SettingChanged(const QDBusMessage& message);
    void OwnerChanged(const QDBusMessage& message);
    void KdeSettingsChanged(const QDBusMessage& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One question to the bus or the portal: at most one of each kind is
    // out at a time, and one asked for while it is out goes out once more
    // when it is answered.
    struct Question {
        QDBusPendingCallWatcher* watcher = nullptr;
        bool again = false;
    };
    static constexpr size_t settingCount = 2;

    void AskOwner();
    void AskActivatable();
    bool PortalStarting() const;
    void AskSettings();
    void AskSetting(size_t setting);
    void SettingAnswered(size_t setting);
    void OwnerAnswered();
    void ListenToPortal();
    void ListenToKdeAgain();
    void KdeListeningConfirmed();
    void ForgetQuestion(Question& question);
    bool TakePortalSetting(const QString& group, const QString& key, const QVariant& value);
    void ScheduleRefresh();
    void Refresh();

    std::function<void()> changed_;
    QPalette classic_;
    // The palette as this set it last.
    QPalette applied_;
    PortalSettings portal_;
    UserSchemeReader userScheme_;
    std::array<Question, settingCount> settingQuestions_;
    Question ownerQuestion_;
    // The names the bus can start, asked once, for Settle alone.
    std::optional<QDBusPendingCall> activatable_;
    // When the portal's settings were first asked.
    std::chrono::steady_clock::time_point asked_;
    // KDE's signals are listened to between one notice and the next
    // refresh, not for every notice of a flood; the question that tells
    // when the bus has taken them up again.
    bool kdeListening_ = false;
    QTimer kdeResumeTimer_;
    Question kdeResumed_;
    // The unique name that owns the portal's name, as far as the bus has
    // told; only its signals count.
    QString owner_;
    bool ownerTold_ = false;
    bool listeningToPortal_ = false;
    bool settled_ = false;
    bool applying_ = false;
    QTimer refreshTimer_;
    QElapsedTimer sinceRefresh_;
};

} // namespace desktop
