#include "desktop/DesktopScheme.h"

#include "desktop/Gnome.h"
#include "desktop/Guard.h"
#include "desktop/Kde.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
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
// the form takes to build. If a running portal's answers are not in by
// then, the window waits for them this long at most, so that a slow portal
// can never hold it up; an answer that comes later recolours the window
// then.
constexpr auto waitAtShow = std::chrono::milliseconds(10);
// Where the program's own questions are starting the portal, as on the
// first start after a fresh login, its answers cannot be in by then: the
// window would open in the classic colours and change a second later, a
// bright flash for a user of a dark style. It waits for them instead, up to
// this long from the moment they were asked. The real portal with its GTK
// backend, started so by the bus, answered its first question within 0.3 s
// on an idle machine, and on one loaded three times over its cores in 1 s
// in the median and 2.0 s at the most of 60 starts (bench/portal_start.sh);
// a portal not up by then is not coming soon, and the window opens without
// it and takes its answers when they come.
constexpr auto waitForStart = std::chrono::milliseconds(3000);
// How long the bus keeps a question open. On a fresh login the question
// starts the portal, which may take seconds; the bus itself gives up on a
// service that has not started after 25 s.
constexpr int questionTimeoutMs = 30000;
// Changes are applied at most once a frame of the ball's timer, however
// many arrive: a flood of them costs one repaint a frame and no more.
constexpr qint64 refreshSpacingMs = 20;
// After one of KDE's notices, the program hears no more of them for this
// long: a flood of them then costs a few refreshes a second, and a single
// change is still shown at the next frame.
constexpr int kdePauseMs = 100;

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

// The settings asked of the portal, in the order of the questions kept
// for them.
const std::array<std::pair<QString, QString>, 2> portalSettings = {
    std::pair{appearance, colorScheme},
    std::pair{gnomeA11y, highContrast},
};

// Whether the bus itself answered the question for the portal's owner,
// with the owner or with word that there is none, rather than the question
// having timed out or the connection having gone.
bool BusAnswered(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    return reply.type() == QDBusMessage::ErrorMessage &&
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

const char* const kdeSlot = SLOT(KdeSettingsChanged(QDBusMessage));

} // namespace

DesktopScheme::DesktopScheme(bool askPortal, std::function<void()> changed)
    : changed_(std::move(changed))
{
    static_assert(portalSettings.size() == settingCount);
    if (QStyle* style = QApplication::style())
        classic_ = ClassicPalette(style->standardPalette());
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setTimerType(Qt::PreciseTimer);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { Guard([this] { Refresh(); }); });
    kdeResumeTimer_.setSingleShot(true);
    connect(&kdeResumeTimer_, &QTimer::timeout, this, [this] { Guard([this] { ListenToKdeAgain(); }); });
    if (askPortal) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            // The bus itself is the sender named here: the toolkit has no
            // owner to look up for it, so this costs no wait, and nobody
            // else's word on the portal's name reaches the program.
            bus.connect(busService, busPath, busService, QStringLiteral("NameOwnerChanged"), {portalService},
                        QStringLiteral("sss"), this, SLOT(OwnerChanged(QDBusMessage)));
            ListenForKdeChanges(bus, this, kdeSlot);
            kdeListening_ = true;
            AskOwner();
            AskActivatable();
            asked_ = std::chrono::steady_clock::now();
            AskSettings();
        }
    }
    Refresh();
}

DesktopScheme::~DesktopScheme() = default;

void DesktopScheme::AskOwner()
{
    if (ownerQuestion_.watcher) {
        ownerQuestion_.again = true;
        return;
    }
    QDBusMessage message =
        QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("GetNameOwner"));
    message << portalService;
    ownerQuestion_.watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, questionTimeoutMs), this);
    connect(ownerQuestion_.watcher, &QDBusPendingCallWatcher::finished, this,
            [this] { Guard([this] { OwnerAnswered(); }); });
}

// Whether the bus can start the portal tells, with the owner asked just
// before, whether the settings' questions that follow are starting it: the
// bus takes a connection's messages in order, so the owner's answer tells
// how things stood before those questions could start anything.
void DesktopScheme::AskActivatable()
{
    const QDBusMessage message =
        QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("ListActivatableNames"));
    activatable_ = QDBusConnection::sessionBus().asyncCall(message, questionTimeoutMs);
}

// The portal's name had no owner when the program asked, and the bus can
// start it: the program's questions are starting it, as far as the
// answers in by now tell.
bool DesktopScheme::PortalStarting() const
{
    if (!ownerQuestion_.watcher || !ownerQuestion_.watcher->isFinished() || !activatable_ ||
        !activatable_->isFinished())
        return false;
    const QDBusMessage owner = ownerQuestion_.watcher->reply();
    if (owner.type() != QDBusMessage::ErrorMessage ||
        owner.errorName() != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return false;
    const QDBusMessage names = activatable_->reply();
    return names.type() == QDBusMessage::ReplyMessage && names.arguments().size() == 1 &&
        names.arguments().constFirst().toStringList().contains(portalService);
}

// The questions go out with auto-start allowed, as every GTK 4 program's do:
// on a fresh login nothing may have asked for the portal yet, and the bus
// then starts it. Both go out together, so that neither waits for the
// other. Read, not the newer ReadOne, so that older portals answer too.
void DesktopScheme::AskSettings()
{
    for (size_t setting = 0; setting < settingCount; ++setting)
        AskSetting(setting);
}

// However often the portal's name changes hands, one question a setting is
// out at a time: each waits up to its timeout for a portal that may be gone,
// and may start one, so a question for every change would pile up for as
// long. One asked for meanwhile goes out once the one that is out is
// answered, and asks whoever owns the name by then.
void DesktopScheme::AskSetting(size_t setting)
{
    Question& question = settingQuestions_[setting];
    if (question.watcher) {
        question.again = true;
        return;
    }
    const auto& [group, key] = portalSettings[setting];
    QDBusMessage message =
        QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, QStringLiteral("Read"));
    message << group << key;
    question.watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, questionTimeoutMs), this);
    connect(question.watcher, &QDBusPendingCallWatcher::finished, this,
            [this, setting] { Guard([this, setting] { SettingAnswered(setting); }); });
}

void DesktopScheme::Settle()
{
    // The answers are read on the bus's own thread, so they come in while
    // this waits without running the event loop: nothing of the program's
    // runs before the message loop does.
    const auto pending = [this] {
        if (ownerQuestion_.watcher && !ownerQuestion_.watcher->isFinished())
            return true;
        return std::any_of(settingQuestions_.begin(), settingQuestions_.end(),
                           [](const Question& q) { return q.watcher && !q.watcher->isFinished(); });
    };
    auto deadline = std::chrono::steady_clock::now() + waitAtShow;
    bool starting = false;
    while (pending()) {
        // Decided once, on the bus's answers: a portal that was running
        // when asked gets the short wait however slow it is.
        if (!starting && PortalStarting()) {
            starting = true;
            deadline = std::max(deadline, asked_ + waitForStart);
            // The bus has answered, and the portal is not up yet: the
            // toolkit learns now that the name has no owner, as it then
            // has none, and follows its change of hands. Asked only once
            // the portal is up, with the bus's word of that change still
            // on its way to it, the toolkit would find the two at odds and
            // print a warning on every first start.
            ListenToPortal();
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        // A portal that is starting takes a second or so, for which a look
        // every millisecond is soon enough and costs a quarter of the
        // wake-ups.
        std::this_thread::sleep_for(starting ? std::chrono::microseconds(1000) : std::chrono::microseconds(250));
    }
    activatable_.reset();
    settled_ = true;
    if (ownerQuestion_.watcher && ownerQuestion_.watcher->isFinished())
        OwnerAnswered();
    for (size_t setting = 0; setting < settingCount; ++setting)
        if (settingQuestions_[setting].watcher && settingQuestions_[setting].watcher->isFinished())
            SettingAnswered(setting);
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
void DesktopScheme::ForgetQuestion(Question& question)
{
    question.watcher->disconnect(this);
    question.watcher->setParent(nullptr);
    question.watcher->deleteLater();
    question.watcher = nullptr;
    question.again = false;
}

// The news of a new theme reaches each window, and of a new palette each
// widget: a form's window hears both, without the cost of looking at every
// event of the application, the ticks of the ball's timer among them.
void DesktopScheme::Watch(QObject& window)
{
    window.installEventFilter(this);
}

void DesktopScheme::SettingAnswered(size_t setting)
{
    Question& question = settingQuestions_[setting];
    const QDBusMessage reply = question.watcher->reply();
    const bool again = question.again;
    ForgetQuestion(question);
    const auto& [group, key] = portalSettings[setting];
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 &&
        TakePortalSetting(group, key, reply.arguments().constFirst()) && settled_)
        ScheduleRefresh();
    if (again)
        AskSetting(setting);
}

void DesktopScheme::OwnerAnswered()
{
    const QDBusMessage reply = ownerQuestion_.watcher->reply();
    const bool again = ownerQuestion_.again;
    ForgetQuestion(ownerQuestion_);
    // A change of owner that the bus has told since is newer than this.
    if (!ownerTold_ && reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1)
        owner_ = reply.arguments().constFirst().toString();
    if (BusAnswered(reply))
        ListenToPortal();
    if (again)
        AskOwner();
}

// The portal's signals are asked of the bus from the portal's name alone, so
// that the bus sends the program nobody else's: a client flooding the bus
// with settings of its own costs the program nothing. For a signal matched
// on a name, the toolkit asks the bus who owns it, and waits for the answer
// on its bus thread while the caller waits for that thread; so this is done
// only once the bus has shown that it answers, by an answer of its own or a
// signal, and never while the start waits on a bus that does not.
void DesktopScheme::ListenToPortal()
{
    if (listeningToPortal_)
        return;
    listeningToPortal_ = true;
    QDBusConnection::sessionBus().connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"),
                                          this, SLOT(SettingChanged(QDBusMessage)));
    // A change said before the bus forwarded the portal's signals went
    // unheard: the settings are asked once more, after the answers now out.
    AskSettings();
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
        ListenToPortal();
        if (!owner_.isEmpty())
            AskSettings();
    });
}

// Takes one setting, if it is one of ours and of the type that the portal
// documents; anything else leaves the settings as they were.
bool DesktopScheme::TakePortalSetting(const QString& group, const QString& key, const QVariant& wrapped)
{
    const QVariant value = Unwrapped(wrapped);
    PortalSettings next = portal_;
    if (group == appearance && key == colorScheme) {
        if (value.metaType() != QMetaType::fromType<uint>())
            return false;
        next.schemeTold = true;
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
// Only the portal speaks for the portal: the bus forwards only the signals
// of the name's owner, and a signal counts only from the unique name that
// owns the portal's name now, as far as the program has been told.
void DesktopScheme::SettingChanged(const QDBusMessage& message)
{
    Guard([&] {
        if (owner_.isEmpty() || message.service() != owner_)
            return;
        const QVariantList arguments = message.arguments();
        if (arguments.size() != 3)
            return;
        const QString group = arguments[0].toString();
        if (group.startsWith(kdeGlobals) || TakePortalSetting(group, arguments[1].toString(), arguments[2]))
            ScheduleRefresh();
    });
}

// Both of KDE's signals come here. Anyone on the bus may send them, as
// often as it likes, and each costs the toolkit's bus thread and this one
// a wake-up, however little is done with it; so once one has come, the
// palette is refreshed at the next frame, and the bus is asked to send no
// more of them for a few frames, after which the program listens again
// and, once the bus has taken that up, refreshes once more: a change made
// before then is in the files' stamps, and one made after is told.
void DesktopScheme::KdeSettingsChanged(const QDBusMessage&)
{
    Guard([this] {
        // A notice that was on its way before the bus heard the last word.
        if (!kdeListening_)
            return;
        kdeListening_ = false;
        QDBusConnection bus = QDBusConnection::sessionBus();
        StopListeningForKdeChanges(bus, this, kdeSlot);
        ScheduleRefresh();
        kdeResumeTimer_.start(kdePauseMs);
    });
}

void DesktopScheme::ListenToKdeAgain()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ListenForKdeChanges(bus, this, kdeSlot);
    kdeListening_ = true;
    if (kdeResumed_.watcher) {
        kdeResumed_.again = true;
        return;
    }
    // The bus takes a connection's messages in order: once it answers
    // this, it has taken up the program's wish for KDE's signals.
    const QDBusMessage message =
        QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("GetId"));
    kdeResumed_.watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, questionTimeoutMs), this);
    connect(kdeResumed_.watcher, &QDBusPendingCallWatcher::finished, this,
            [this] { Guard([this] { KdeListeningConfirmed(); }); });
}

void DesktopScheme::KdeListeningConfirmed()
{
    const bool again = kdeResumed_.again;
    ForgetQuestion(kdeResumed_);
    ScheduleRefresh();
    if (again)
        ListenToKdeAgain();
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
    const QPalette next = SchemePalette(userScheme_.Read(), portal_, classic_, GnomeLightScheme());
    if (next != before)
        QApplication::setPalette(next);
    // A platform theme may give classes of widgets palettes of their own,
    // which hide the application's (qt6ct gives every one of them its
    // palette), and gives them anew with every new theme: the program's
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
