// GoogleTest main for the tests of the link and the command layer: one
// QCoreApplication for the whole run, no GUI. These parts of the program use
// Qt Core (and D-Bus) only, and their tests keep it that way.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
