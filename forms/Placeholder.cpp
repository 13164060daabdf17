/*
 * Shows one empty window and blocks in the toolkit's event loop until that ends, returning its
 * exit code.
 */
#include "forms/Placeholder.h"
#include <QApplication>
#include <QWidget>
int RunPlaceholderWindow(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Form1");
    window.resize(378, 446);
    window.show();
    return application.exec();
}
