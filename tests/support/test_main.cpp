// GoogleTest main for every test binary: one QApplication for the whole run,
// Qt's own high-DPI scaling off (the program scales by itself), in the
// language of the locale as the program loads it (ctest runs the tests in
// C.UTF-8, English, and the windows' tests once more in German and French).
#include "resources/Translations.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Translations::Install(app, true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
