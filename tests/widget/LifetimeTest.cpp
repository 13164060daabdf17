// The end of the program, which the other widget tests cannot see: they
// share one application object for the whole run. Here the layer is started
// as the program starts it and then ended as the program ends it, and what
// the layer had watching the window must have gone while the toolkit was
// still there: an object that outlives the application would be taken apart
// with the toolkit's event dispatcher and its platform gone, and may still
// be called from the bus's thread meanwhile.

#include "forms/TApplication.h"
#include "forms/detail/ToolkitWidget.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QPointer>
#include <QtCore/private/qobject_p.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Who watches a window's events: the objects that filter them.
std::vector<QObject*> FiltersOf(QObject& watched)
{
    std::vector<QObject*> filters;
    const QObjectPrivate* inner = QObjectPrivate::get(&watched);
    if (inner->extraData)
        for (const QPointer<QObject>& filter : inner->extraData->eventFilters)
            if (filter)
                filters.push_back(filter.data());
    return filters;
}

TEST(Lifetime, WhatWatchesTheWindowGoesBeforeTheToolkit)
{
    Application = new TApplication;
    Application->CreateForm(Form1);
    const std::vector<QObject*> watchers = FiltersOf(forms::detail::WidgetOf(*Form1));
    // The layer follows the desktop's scheme through the window's news of a
    // new theme or palette; without a watcher there is nothing to check.
    ASSERT_FALSE(watchers.empty()) << "nothing of the layer's watches the main window";

    struct End {
        std::string name;
        bool seen = false;
        bool toolkitThere = false;
    };
    std::vector<End> ends(watchers.size());
    for (size_t i = 0; i < watchers.size(); ++i) {
        ends[i].name = watchers[i]->metaObject()->className();
        QObject::connect(watchers[i], &QObject::destroyed, [&end = ends[i]] {
            end.seen = true;
            end.toolkitThere = QCoreApplication::instance() != nullptr && !QCoreApplication::closingDown();
        });
    }
    delete Application;
    Application = nullptr;
    Form1 = nullptr;

    for (const End& end : ends) {
        EXPECT_TRUE(end.seen) << end.name << " outlived the program's end";
        EXPECT_TRUE(end.toolkitThere) << end.name << " went only after the toolkit";
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
