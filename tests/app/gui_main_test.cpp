// main() of the GUI test program. The program's own entry is reachable through it too
// ("--run-quillatone" FILE...), so tests can start real copies of the program.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstring>

#include "app/main_window.h"
#include "app/program.h"

int main(int argc, char* argv[]) {
    if (argc > 1 && std::strcmp(argv[1], "--run-quillatone") == 0) {
        // The flag stands where the program's name would.
        int programArgc = argc - 1;
        return runQuillatone(programArgc, argv + 1);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(programFont());
    initProgramResources();
    installTranslations(Language::Chinese);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
