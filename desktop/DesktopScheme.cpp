#include "desktop/DesktopScheme.h"

#include "desktop/Guard.h"
#include "desktop/UserScheme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <thread>

namespace desktop {

namespace {

const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");
const QString gnomeA11y = QStringLiteral("org.gnome.desktop.a11y.interface");
const QString highContrast = QStringLiteral("high-contrast");
// The KDE portal hands on the settings of kdeglobals under this prefix, the
// colour scheme's among them.
const QString kdeGlobals = QStringLiteral("org.kde.kdeglobals.");

// The portal is asked as the application starts and its answers are taken
// just before the window is first shown, so that it has all the time that
// the form takes to build. If they are not in by then, the window waits for
// them this long at most, so that a slow portal can never hold it up; an
// answer that comes later recolours the window then.
constexpr auto waitAtShow = std::chrono::milliseconds(10);
// How long the bus keeps a question open. On a fresh login the question
// starts the portal, which may take seconds; the bus itself gives up on a
// service that has not started after 25 s.
constexpr int questionTimeoutMs = 30000;
// Changes are applied at most once a frame of the ball's timer, however
// many arrive: a flood of them costs one repaint a frame and no more.
constexpr qint64 refreshSpacingMs = 20;

// Read wraps the setting's value in one more variant than SettingChanged
// does; unwrapping up to twice takes either.
QVariant Unwrapped(QVariant value)
{
    for (int i = 0; i < 2 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++i)
        value = value.value<QDBusVariant>().variant();
    return value;
}

// The classes of widgets to which the toolkit gives the theme's palettes of
// their own.
const char* const themedClasses[] = {
    "QToolButton",      "QAbstractButton", "QCheckBox", "QRadioButton", "QHeaderView", "QAbstractItemView",
    "QMessageBoxLabel", "QTabBar",         "QLabel",    "QGroupBox",    "QMenu",       "QMenuBar",
    "QTextEdit",        "QTextControl",    "QLineEdit",
};

const char* const groupProperty = "bouncingBallGroup";
const char* const keyProperty = "bouncingBallKey";

} // namespace

DesktopScheme::DesktopScheme(bool askPortal, std::function<void()> changed)
    : changed_(std::move(changed))
{
    if (QStyle* style = QApplication::style())
        classic_ = ClassicPalette(style->standardPalette());
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setTimerType(Qt::PreciseTimer);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { Guard([this] { Refresh(); }); });
    if (askPortal) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            // Matching on the path and interface alone needs no call to the
            // bus; asking the toolkit to match a service name would make it
            // look the owner up and wait for that. Who sent a signal is
            // checked as it comes.
            bus.connect(QString(), portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
                        SLOT(SettingChanged(QDBusMessage)));
            bus.connect(QString(), busPath, busService, QStringLiteral("NameOwnerChanged"), {portalService},
                        QStringLiteral("sss"), this, SLOT(OwnerChanged(QDBusMessage)));
            // KDE says so when its colour settings change, and what it
            // says is only a reason to read them again.
            bus.connect(QString(), QStringLiteral("/KGlobalSettings"), QStringLiteral("org.kde.KGlobalSettings"),
                        QStringLiteral("notifyChange"), this, SLOT(KdeSettingsChanged(QDBusMessage)));
            bus.connect(QString(), QStringLiteral("/kdeglobals"), QStringLiteral("org.kde.kconfig.notify"),
                        QStringLiteral("ConfigChanged"), this, SLOT(KdeSettingsChanged(QDBusMessage)));
            AskOwner();
            AskSettings();
        }
    }
    Refresh();
}

DesktopScheme::~DesktopScheme() = default;

void DesktopScheme::AskOwner()
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("GetNameOwner"));
    message << portalService;
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, questionTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* w) { Guard([&] { OwnerAnswered(w); }); });
}

// The questions go out with auto-start allowed, as every GTK 4 program's do:
// on a fresh login nothing may have asked for the portal yet, and the bus
// then starts it. Both go out together, so that neither waits for the
// other. Read, not the newer ReadOne, so that older portals answer too.
void DesktopScheme::AskSettings()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (const auto& setting : {std::pair{appearance, colorScheme}, std::pair{gnomeA11y, highContrast}}) {
        // Named copies, which a lambda can take, unlike a structured binding
        // in every compiler the project builds with.
        const QString group = setting.first, key = setting.second;
        QDBusMessage message =
            QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, QStringLiteral("Read"));
        message << group << key;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, questionTimeoutMs), this);
        watcher->setProperty(groupProperty, group);
        watcher->setProperty(keyProperty, key);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, group, key](QDBusPendingCallWatcher* w) { Guard([&] { Answered(w, group, key); }); });
    }
}

void DesktopScheme::Settle()
{
    // The answers are read on the bus's own thread, so they come in while
    // this waits without running the event loop: nothing of the program's
    // runs before the message loop does.
    const auto pending = [this] {
        const QList<QDBusPendingCallWatcher*> watchers = findChildren<QDBusPendingCallWatcher*>();
        return std::any_of(watchers.begin(), watchers.end(), [](auto* w) { return !w->isFinished(); });
    };
    const auto deadline = std::chrono::steady_clock::now() + waitAtShow;
    while (pending() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    settled_ = true;
    for (QDBusPendingCallWatcher* watcher : findChildren<QDBusPendingCallWatcher*>()) {
        if (!watcher->isFinished())
            continue;
        const QString group = watcher->property(groupProperty).toString();
        if (group.isEmpty())
            OwnerAnswered(watcher);
        else
            Answered(watcher, group, watcher->property(keyProperty).toString());
    }
    refreshTimer_.stop();
    Refresh();
    // Until the event loop runs, the toolkit tells no widget of a new
    // palette, so the widgets made since keep the one they were made with,
    // or a platform theme's that came between. They are told here, as the
    // toolkit would tell them, before anything is shown.
    QEvent news(QEvent::ApplicationPaletteChange);
    for (QWidget* widget : QApplication::allWidgets())
        QCoreApplication::sendEvent(widget, &news);
}

// An answer is taken once: its watcher goes, and with it its signal if that
// is still to come.
void DesktopScheme::Done(QDBusPendingCallWatcher* watcher)
{
    watcher->disconnect(this);
    watcher->setParent(nullptr);
    watcher->deleteLater();
}

// The news of a new theme reaches each window, and of a new palette each
// widget: a form's window hears both, without the cost of looking at every
// event of the application, the ticks of the ball's timer among them.
void DesktopScheme::Watch(QObject& window)
{
    window.installEventFilter(this);
}

void DesktopScheme::Answered(QDBusPendingCallWatcher* watcher, const QString& group, const QString& key)
{
    const QDBusMessage reply = watcher->reply();
    Done(watcher);
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 &&
        Take(group, key, reply.arguments().constFirst()) && settled_)
        ScheduleRefresh();
}

void DesktopScheme::OwnerAnswered(QDBusPendingCallWatcher* watcher)
{
    const QDBusMessage reply = watcher->reply();
    Done(watcher);
    // A change of owner that the bus has told since is newer than this.
    if (ownerTold_)
        return;
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1)
        owner_ = reply.arguments().constFirst().toString();
}

// The bus tells whenever the portal's name changes hands: a portal that
// starts after the program did, or anew, is asked then.
void DesktopScheme::OwnerChanged(const QDBusMessage& message)
{
    Guard([&] {
        const QVariantList arguments = message.arguments();
        if (message.service() != busService || arguments.size() != 3 || arguments[0].toString() != portalService)
            return;
        ownerTold_ = true;
        owner_ = arguments[2].toString();
        if (!owner_.isEmpty())
            AskSettings();
    });
}

// Takes one setting, if it is one of ours and of the type that the portal
// documents; anything else leaves the settings as they were.
bool DesktopScheme::Take(const QString& group, const QString& key, const QVariant& wrapped)
{
    const QVariant value = Unwrapped(wrapped);
    PortalSettings next = portal_;
    if (group == appearance && key == colorScheme) {
        if (value.metaType() != QMetaType::fromType<uint>())
            return false;
        switch (value.toUInt()) {
        case 1:
            next.preference = PortalSettings::Preference::Dark;
            break;
        case 2:
            next.preference = PortalSettings::Preference::Light;
            break;
        default:
            next.preference = PortalSettings::Preference::None;
            break;
        }
    } else if (group == gnomeA11y && key == highContrast) {
        if (value.metaType() != QMetaType::fromType<bool>())
            return false;
        next.highContrast = value.toBool();
    } else {
        return false;
    }
    if (next == portal_)
        return false;
    portal_ = next;
    return true;
}

// The toolkit calls in here from its event loop, which no error may cross.
// Only the portal speaks for the portal: a signal counts only from the name
// that owns the portal's name now, not from anyone else on the bus.
void DesktopScheme::SettingChanged(const QDBusMessage& message)
{
    Guard([&] {
        if (owner_.isEmpty() || message.service() != owner_)
            return;
        const QVariantList arguments = message.arguments();
        if (arguments.size() != 3)
            return;
        const QString group = arguments[0].toString();
        if (group.startsWith(kdeGlobals) || Take(group, arguments[1].toString(), arguments[2]))
            ScheduleRefresh();
    });
}

void DesktopScheme::KdeSettingsChanged(const QDBusMessage&)
{
    Guard([this] { ScheduleRefresh(); });
}

bool DesktopScheme::eventFilter(QObject*, QEvent* event)
{
    // The palette that this sets itself is not news; the widgets hear of it
    // only after it is set, so it is told from another by what it is.
    const QEvent::Type type = event->type();
    if (type == QEvent::ThemeChange ||
        (type == QEvent::ApplicationPaletteChange && !applying_ && QApplication::palette() != applied_))
        ScheduleRefresh();
    return false;
}

// However many changes come, and from however many windows, the palette is
// worked out once after them, and not again within a frame of the ball's.
// Until then the application palette is the old one, whole, so nothing is
// painted in a mixture.
void DesktopScheme::ScheduleRefresh()
{
    if (refreshTimer_.isActive())
        return;
    const qint64 since = sinceRefresh_.isValid() ? sinceRefresh_.elapsed() : refreshSpacingMs;
    refreshTimer_.start(int(std::clamp<qint64>(refreshSpacingMs - since, 0, refreshSpacingMs)));
}

void DesktopScheme::Refresh()
{
    sinceRefresh_.start();
    applying_ = true;
    const QPalette before = QApplication::palette();
    const QPalette next = SchemePalette(UserScheme(), portal_, classic_);
    if (next != before)
        QApplication::setPalette(next);
    // A platform theme may give classes of widgets palettes of their own,
    // which hide the application's (qt6ct gives every one of them its
    // palette), and gives them anew with every new theme: the layer's
    // palette takes their place, so that every control is painted alike.
    for (const char* className : themedClasses)
        if (QApplication::palette(className) != next)
            QApplication::setPalette(next, className);
    applied_ = QApplication::palette();
    applying_ = false;
    if (changed_ && next != before)
        changed_();
}

} // namespace desktop
