#include "forms/detail/DesktopScheme.h"

#include "forms/detail/Dispatch.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QStyle>

#include <algorithm>
#include <chrono>
#include <thread>

namespace forms::detail {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");
const QString gnomeA11y = QStringLiteral("org.gnome.desktop.a11y.interface");
const QString highContrast = QStringLiteral("high-contrast");

// The portal is asked as the application starts and its answers are taken
// just before the window is first shown, so that it has all the time that
// the form takes to build. If they are not in by then, the window waits for
// them this long at most; a portal that is slower still is treated as
// absent, so that it can never hold the window up.
constexpr auto waitAtShow = std::chrono::milliseconds(10);
// How long the bus keeps an unanswered question open; by then nobody looks.
constexpr int questionTimeoutMs = 1000;

// Read wraps the setting's value in one more variant than SettingChanged
// does; unwrapping up to twice takes either.
QVariant Unwrapped(QVariant value)
{
    for (int i = 0; i < 2 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++i)
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

DesktopScheme::DesktopScheme(bool askPortal, std::function<void()> changed)
    : changed_(std::move(changed))
{
    if (QStyle* style = QApplication::style())
        classic_ = ClassicPalette(style->standardPalette());
    if (askPortal)
        AskPortal();
    Refresh();
    qApp->installEventFilter(this);
}

DesktopScheme::~DesktopScheme() = default;

void DesktopScheme::AskPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // A change arrives as a signal. Matching on the path and interface alone
    // needs no call to the bus; asking the bus to match the service name
    // would make the toolkit look its owner up, and wait for that.
    bus.connect(QString(), portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
                SLOT(SettingChanged(QDBusMessage)));

    // Only a portal that is already running is asked: without auto-start the
    // bus answers at once that nobody has the name, rather than starting it,
    // and its answers count only if the name had an owner when asked. All
    // three questions go out together, so that none waits for another.
    // Read, not the newer ReadOne, so that older portals answer too.
    QDBusMessage owned =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    owned << portalService;
    questions_.push_back({bus.asyncCall(owned, questionTimeoutMs), QString(), QString()});
    const auto read = [this, &bus](const QString& group, const QString& key) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, QStringLiteral("Read"));
        message << group << key;
        message.setAutoStartService(false);
        questions_.push_back({bus.asyncCall(message, questionTimeoutMs), group, key});
    };
    read(appearance, colorScheme);
    read(gnomeA11y, highContrast);
}

void DesktopScheme::Settle()
{
    // The answers are read on the bus's own thread, so they come in while
    // this waits without running the event loop: nothing of the program's
    // runs before the message loop does.
    const auto answered = [this] {
        return std::all_of(questions_.begin(), questions_.end(),
                           [](const Question& q) { return q.answer.isFinished(); });
    };
    const auto deadline = std::chrono::steady_clock::now() + waitAtShow;
    while (!answered() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    bool changed = false;
    const QDBusMessage owner = !questions_.empty() && questions_.front().answer.isFinished()
        ? questions_.front().answer.reply()
        : QDBusMessage();
    const bool running = owner.type() == QDBusMessage::ReplyMessage && owner.arguments().size() == 1 &&
        owner.arguments().constFirst().metaType() == QMetaType::fromType<bool>() &&
        owner.arguments().constFirst().toBool();
    for (const Question& question : questions_) {
        if (!running || question.group.isEmpty() || !question.answer.isFinished())
            continue;
        const QDBusMessage reply = question.answer.reply();
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1)
            changed |= Take(question.group, question.key, reply.arguments().constFirst());
    }
    questions_.clear();
    if (changed)
        Refresh();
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
void DesktopScheme::SettingChanged(const QDBusMessage& message)
{
    Guard([&] {
        const QVariantList arguments = message.arguments();
        if (arguments.size() == 3 && Take(arguments[0].toString(), arguments[1].toString(), arguments[2]))
            Refresh();
    });
}

bool DesktopScheme::eventFilter(QObject* watched, QEvent* event)
{
    // A new theme reaches every window, a new palette the application
    // object; the palette that this sets itself is not news.
    const QEvent::Type type = event->type();
    if (!applying_ && (type == QEvent::ThemeChange || (type == QEvent::ApplicationPaletteChange && watched == qApp)))
        ScheduleRefresh();
    return false;
}

// A theme change reaches each window in turn; the palette is worked out
// once, after all of them. Until then the application palette is the old
// one, whole, so nothing is painted in a mixture.
void DesktopScheme::ScheduleRefresh()
{
    if (refreshQueued_)
        return;
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshQueued_ = false;
            Guard([this] { Refresh(); });
        },
        Qt::QueuedConnection);
}

void DesktopScheme::Refresh()
{
    // The toolkit's palette shows only while the application has none of its
    // own: one with nothing set hands it back. Both palettes are set before
    // anything is painted again, so the window never shows the one between.
    applying_ = true;
    QPalette none(Qt::black);
    none.setResolveMask(0);
    const QPalette before = QApplication::palette();
    QApplication::setPalette(none);
    const QPalette next = SchemePalette(QApplication::palette(), portal_, classic_);
    QApplication::setPalette(next);
    applying_ = false;
    if (changed_ && next != before)
        changed_();
}

} // namespace forms::detail
