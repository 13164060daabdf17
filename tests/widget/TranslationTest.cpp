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

struct LocaleCase {
    const char* lang;
    // The speed bar's menu, as the toolkit's translation for the locale has it.
    QStringList menu;
    // The catalogue whose word for OK the report's button must show, or
    // none for the toolkit's English.
    const char* catalogue;
};

const QStringList english{"Scroll here", "Left edge",   "Right edge",  "Page left",
                          "Page right",  "Scroll left", "Scroll right"};

const std::vector<LocaleCase>& Cases()
{
    static const std::vector<LocaleCase> cases{
        {"C", english, nullptr},
        {"ja_JP.UTF-8",
         {"ここにスクロール", "左端にスクロール", "右端にスクロール", "１ページ左へスクロール",
          "１ページ右へスクロール", "左へスクロール", "右へスクロール"},
         "qtbase_ja"},
        {"de_DE.UTF-8",
         {"Hierher scrollen", "Linker Rand", "Rechter Rand", "Eine Seite nach links", "Eine Seite nach rechts",
          "Nach links scrollen", "Nach rechts scrollen"},
         "qtbase_de"},
        // Icelandic has no translation of the toolkit's: its English stays.
        {"is_IS.UTF-8", english, nullptr},
    };
    return cases;
}

} // namespace

// Texts as a failure message shows them.
void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << "{ \"" << texts.join(QStringLiteral("\", \"")).toStdString() << "\" }";
}

class ToolkitTexts : public FormTest { };

TEST_F(ToolkitTexts, AreInTheUsersLanguage)
{
    const char* lang = std::getenv("LANG");
    ASSERT_NE(lang, nullptr) << "run with LANG set to one of the table's locales";
    const LocaleCase* row = nullptr;
    for (const LocaleCase& c : Cases())
        if (std::string(c.lang) == lang)
            row = &c;
    ASSERT_NE(row, nullptr) << "no row for LANG=" << lang;
    ShowAndActivate();

    EXPECT_EQ(ContextMenuOf(WidgetOf(form->ScrollBar1)), row->menu);

    QString ok = QStringLiteral("OK");
    if (row->catalogue) {
        QTranslator catalogue;
        ASSERT_TRUE(catalogue.load(row->catalogue, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            << row->catalogue << " is not installed";
        const QString translated = catalogue.translate("QPlatformTheme", "OK");
        if (!translated.isEmpty())
            ok = translated;
    }
    forms::detail::TestAccess::SetTimerCreationFails(true);
    QString button;
    const auto report = DismissReport([&] { Push(form->Button1); },
                                      [&](QMessageBox& box) { button = box.button(QMessageBox::Ok)->text(); });
    forms::detail::TestAccess::SetTimerCreationFails(false);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(button, ok);
    // The program's own texts stay its own in every language.
    EXPECT_EQ(report->text, QStringLiteral("タイマーを取得できません"));
    EXPECT_EQ(QString::fromStdString(form->Button1->Caption()), QStringLiteral("Start"));
}
