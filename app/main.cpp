#include <QApplication>
#include <QMainWindow>

#include "quillatone_version.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillatone");
    QApplication::setApplicationVersion(QUILLATONE_VERSION);
    QMainWindow window;
    window.setWindowTitle("Quillatone");
    window.resize(635, 394);
    window.show();
    return app.exec();
}
