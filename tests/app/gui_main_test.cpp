// main() of the GUI test program. The program's own entry is reachable through it too
// ("--run-quillatone"), so tests can start real copies of the program.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstring>

#include "app/main_window.h"
#include "app/program.h"

int main(int argc, char* argv[]) {
    if (argc > 1 && std::strcmp(argv[1], "--run-quillatone") == 0) {
        int programArgc = 1;
        return runQuillatone(programArgc, argv);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(programFont());
    initProgramResources();
    installQtTranslations();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
