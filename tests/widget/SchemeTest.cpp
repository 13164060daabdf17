#include "FormFixture.h"

#include <QImage>

namespace {

class SchemeChange : public FormTest {
protected:
    QColor PanelFace()
    {
        QCoreApplication::processEvents();
        return WidgetOf(form->Panel1)->grab().toImage().pixelColor(100, 100);
    }
};

// A platform theme may set the application's palette itself when the user
// changes the scheme. The layer's palette, every role of it, takes over
// again at once, and the window shows it without waiting for anything else.
TEST_F(SchemeChange, APaletteSetFromOutsideGivesWayToTheLayersAtOnce)
{
    ShowAndActivate();
    const QColor face = PanelFace();
    const QColor text = Window()->palette().color(QPalette::WindowText);
    QApplication::setPalette(QPalette(QColor(0xff, 0x00, 0x00), QColor(0x00, 0xff, 0x00)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return PanelFace() == face; })) << PanelFace().name().toStdString();
    const auto name = [](const QColor& colour) { return colour.name().toStdString(); };
    EXPECT_EQ(name(QApplication::palette().color(QPalette::Button)), name(face));
    EXPECT_EQ(name(QApplication::palette().color(QPalette::Highlight)), "#000080");
    EXPECT_EQ(name(Window()->palette().color(QPalette::Window)), name(face));
    EXPECT_EQ(name(Window()->palette().color(QPalette::WindowText)), name(text));
}

} // namespace
