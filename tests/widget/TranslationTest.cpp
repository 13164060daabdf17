// The toolkit's own texts, the scroll bar's menu and the report's button,
// in the user's language. ctest runs this suite once for each locale of the
// table, each in a fresh process started with that LANG, since the language
// is chosen when the application object is made.

#include "FormFixture.h"

#include <QContextMenuEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The texts of the menu that a right click on `widget` opens, separators
// left out; the menu is closed again at once.
QStringList ContextMenuOf(QWidget* widget)
{
    QStringList texts;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll.stop();
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                texts << action->text();
        menu->close();
    });
    poll.start(5);
    const QPoint at(widget->width() / 2, widget->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    poll.stop();
    return texts;
}

// The languages the table expects, each with the speed bar's menu as the
// toolkit's translation has it and the catalogue it comes from (none for
// the toolkit's English).
struct Language {
    QStringList menu;
    const char* catalogue;
};

const Language english{
    {"Scroll here", "Left edge", "Right edge", "Page left", "Page right", "Scroll left", "Scroll right"}, nullptr};
const Language japanese{{"ここにスクロール", "左端にスクロール", "右端にスクロール", "１ページ左へスクロール",
                         "１ページ右へスクロール", "左へスクロール", "右へスクロール"},
                        "qtbase_ja"};
const Language german{{"Hierher scrollen", "Linker Rand", "Rechter Rand", "Eine Seite nach links",
                       "Eine Seite nach rechts", "Nach links scrollen", "Nach rechts scrollen"},
                      "qtbase_de"};

// One start of the program: the four variables the language comes from
// (empty for unset), and the language that must win. The variables count in
// gettext's order: LANGUAGE, a list tried in order, before LC_ALL, before
// LC_MESSAGES, before LANG. Unlike gettext, the toolkit takes LANGUAGE under
// the C locale too, so LANGUAGE=de beside LANG=C gives German; the table
// holds that, so that a change of it is seen. ctest starts one process for each row
// with exactly these variables (tests/CMakeLists.txt), and the test finds
// its row by them.
struct LocaleCase {
    const char* lang;
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const Language* expected;
};

const std::vector<LocaleCase>& Cases()
{
    static const std::vector<LocaleCase> cases{
        {"C", "", "", "", &english},
        {"ja_JP.UTF-8", "", "", "", &japanese},
        {"de_DE.UTF-8", "", "", "", &german},
        // Icelandic has no translation of the toolkit's: its English stays.
        {"is_IS.UTF-8", "", "", "", &english},
        // Each variable alone beside LANG=C.
        {"C", "de", "", "", &german},
        {"C", "", "de_DE.UTF-8", "", &german},
        {"C", "", "", "de_DE.UTF-8", &german},
        // Each before the next.
        {"C", "ja", "de_DE.UTF-8", "", &japanese},
        {"C", "", "de_DE.UTF-8", "ja_JP.UTF-8", &german},
        {"de_DE.UTF-8", "", "", "ja_JP.UTF-8", &japanese},
        // LANGUAGE's list goes on past a language with no translation.
        {"C", "is:de", "", "", &german},
    };
    return cases;
}

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Stands in for a catalogue with its own word for the report's button, so
// that the button is seen to take the toolkit's translation rather than a
// text of its own: the catalogues' words for OK are "OK" too.
class MarkedOk : public QTranslator {
public:
    static constexpr const char* word = "[OK]";
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "QPlatformTheme") == 0 && qstrcmp(source, "OK") == 0)
            return QString::fromLatin1(word);
        return {};
    }
};

} // namespace

// Texts as a failure message shows them.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << "\"" << text.toStdString() << "\"";
}
void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << "{ \"" << texts.join(QStringLiteral("\", \"")).toStdString() << "\" }";
}

class ToolkitTexts : public FormTest { };

TEST_F(ToolkitTexts, AreInTheUsersLanguage)
{
    const std::string lang = Variable("LANG"), language = Variable("LANGUAGE"), lcAll = Variable("LC_ALL"),
                      lcMessages = Variable("LC_MESSAGES");
    const LocaleCase* row = nullptr;
    for (const LocaleCase& c : Cases())
        if (lang == c.lang && language == c.language && lcAll == c.lcAll && lcMessages == c.lcMessages)
            row = &c;
    ASSERT_NE(row, nullptr) << "no row for LANG=" << lang << " LANGUAGE=" << language << " LC_ALL=" << lcAll
                            << " LC_MESSAGES=" << lcMessages;
    ShowAndActivate();

    EXPECT_EQ(ContextMenuOf(WidgetOf(form->ScrollBar1)), row->expected->menu);

    // A text that the catalogue has in words of its own, unlike OK: the
    // application translates it as the catalogue does, or keeps the English.
    const char* const cancel = "Cancel";
    QString expected = QString::fromLatin1(cancel);
    if (row->expected->catalogue) {
        QTranslator catalogue;
        ASSERT_TRUE(catalogue.load(row->expected->catalogue, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            << row->expected->catalogue << " is not installed";
        expected = catalogue.translate("QPlatformTheme", cancel);
        ASSERT_FALSE(expected.isEmpty() || expected == QLatin1String(cancel))
            << row->expected->catalogue << " has no words of its own for " << cancel;
    }
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", cancel), expected);

    // The report's button shows the toolkit's translation of OK, whichever
    // is installed when the report opens.
    MarkedOk marked;
    ASSERT_TRUE(QCoreApplication::installTranslator(&marked));
    forms::detail::TestAccess::SetTimerCreationFails(true);
    QString button;
    const auto report = DismissReport([&] { Push(form->Button1); },
                                      [&](QMessageBox& box) { button = box.button(QMessageBox::Ok)->text(); });
    forms::detail::TestAccess::SetTimerCreationFails(false);
    QCoreApplication::removeTranslator(&marked);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(button, QString::fromLatin1(MarkedOk::word));
    // The program's own texts stay its own in every language.
    EXPECT_EQ(report->text, QStringLiteral("タイマーを取得できません"));
    EXPECT_EQ(QString::fromStdString(form->Button1->Caption()), QStringLiteral("Start"));
}
