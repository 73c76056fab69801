// The utility's command line and its start without a display, on the built
// programs: the stand-in build and the build of a test-made release folder;
// beside them talvo-qz7 built with the same releases.
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

// gtest finds this through argument-dependent lookup, so it has to stand in QString's own
// namespace, the global one, and not in the unnamed one below.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// If finished is false, the other fields describe a process that was killed or did not start, so
// the tests assert it before they look at the rest.
struct ProgramRun
{
    bool finished = false;
    bool crashed = false;
    int status = -1;
    QString out, err;
};

// Runs PROGRAM with ARGS; no display unless ENV names one.
ProgramRun Start(const char *program, const QStringList &args, const QStringList &env = {})
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // Without this the session the tests run in would decide the outcome: a display would let
    // windows open, and logging rules could add lines to the standard error that is compared here.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "QT_LOGGING_RULES"})
        e.remove(QString::fromLatin1(name));
    // Comes after the removals, so a case can put one of those variables back. Only the first "="
    // separates: "A=b=c" sets A to "b=c".
    for (const QString &assignment : env)
        e.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
    QProcess p;
    p.setProcessEnvironment(e);
    p.start(QString::fromLatin1(program), args);
    ProgramRun run;
    // Also false when the program could not be started. The second wait, after the kill, lets the
    // process end before its exit state and output are read.
    run.finished = p.waitForFinished(20000);
    if (!run.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    run.crashed = p.exitStatus() != QProcess::NormalExit;
    run.status = p.exitCode();
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

QString Sha256OfFile(const char *path)
{
    QFile file(QString::fromLatin1(path));
    // The message takes the digest's place in the expected text, so a missing image shows up as a
    // failed comparison that names the path.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1").arg(QString::fromLatin1(path));
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

QString ImageLine(const char *label, const char *path)
{
    // Size and digest are read from the image when the test runs, so the expectations follow
    // images that are built anew.
    return QStringLiteral("%1: %2 bytes, SHA-256 %3")
        .arg(QLatin1String(label))
        .arg(QFile(QString::fromLatin1(path)).size())
        .arg(Sha256OfFile(path));
}

TEST(CommandLine, VersionOfTheStandInBuildSaysSoWithoutADisplay)
{
    const ProgramRun run = Start(UTILITY, {"--version"});
    ASSERT_TRUE(run.finished);
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // The output ends in a newline, so splitting leaves an empty last element. The closing ""
    // therefore checks both that newline and that nothing follows it.
    EXPECT_EQ(run.out.split(u'\n'), (QStringList{
        "talvo-firmware-update " UTILITY_VERSION,
        "MCU firmware: 01.01.06",
        "DSP firmware: 01.01.00.06",
        "DSP slot: replace=0 (the DSP slot with the older image)",
        ImageLine("MCU image", MCU_IMAGE),
        ImageLine("DSP image", DSP_IMAGE),
        "Stand-in images: yes. They are generated for development and tests; this is not a firmware release and "
        "no headset runs them.",
        ""}));
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

TEST(CommandLine, VersionOfAReleaseBuildNamesItsImages)
{
    const ProgramRun run = Start(TEST_RELEASE_UTILITY, {"--version"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.split(u'\n'), (QStringList{
        "talvo-firmware-update " UTILITY_VERSION,
        "MCU firmware: 02.03.04",
        "DSP firmware: 02.00.00.07",
        "DSP slot: replace=1 (DSP slot 1)",
        ImageLine("MCU image", TEST_RELEASE_MCU),
        ImageLine("DSP image", TEST_RELEASE_DSP),
        "Stand-in images: no",
        ""}));
}

// The images' lines of "talvo-qz7 version" are those of the utility's
// --version, and its JSON gives each image the same size and SHA-256: the
// stand-in build, and a release with other images.
TEST(CommandLine, BothFrontEndsNameTheSameImages)
{
    // Each row pairs the two programs built with one set of images. The command-line tool's text
    // is compared in full, and its image lines are then held against the utility's.
    const struct
    {
        const char *utility, *cli, *mcu, *dsp;
        QStringList cliText;
    } cases[] = {
        {UTILITY, CLI, MCU_IMAGE, DSP_IMAGE,
         {"talvo-qz7 " UTILITY_VERSION, "MCU firmware: 01.01.06", "DSP firmware: 01.01.00.06",
          "DSP slot: oldest (the slot with the older image)", ImageLine("MCU image", MCU_IMAGE),
          ImageLine("DSP image", DSP_IMAGE), "Stand-in images: yes", ""}},
        {TEST_RELEASE_UTILITY, TEST_RELEASE_CLI, TEST_RELEASE_MCU, TEST_RELEASE_DSP,
         {"talvo-qz7 " UTILITY_VERSION, "MCU firmware: 02.03.04", "DSP firmware: 02.00.00.07", "DSP slot: 1",
          ImageLine("MCU image", TEST_RELEASE_MCU), ImageLine("DSP image", TEST_RELEASE_DSP), "Stand-in images: no",
          ""}},
    };
    // Keeps the lines' order, so the two programs must also name the images in the same order.
    auto imageLines = [](const QString &text) {
        QStringList lines;
        for (const QString &line : text.split(u'\n')) {
            if (line.startsWith(QLatin1String("MCU image: ")) || line.startsWith(QLatin1String("DSP image: ")))
                lines << line;
        }
        return lines;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cli);
        const ProgramRun windows = Start(c.utility, {"--version"});
        const ProgramRun text = Start(c.cli, {"version"});
        const ProgramRun json = Start(c.cli, {"version", "--json"});
        // All three runs must have succeeded before any output is compared; otherwise a failed
        // start would show up as a confusing difference in text.
        for (const ProgramRun *run : {&windows, &text, &json}) {
            ASSERT_TRUE(run->finished);
            ASSERT_EQ(run->status, 0) << run->err.toStdString();
        }
        EXPECT_EQ(text.out.split(u'\n'), c.cliText);
        EXPECT_EQ(imageLines(text.out), imageLines(windows.out));
        // Two empty lists would also be equal, so the count makes sure that both image lines were
        // really found.
        EXPECT_EQ(imageLines(windows.out).size(), 2);

        // Output that is not JSON gives an empty object here, and the checks below then fail
        // without a crash.
        const QJsonObject images = QJsonDocument::fromJson(json.out.toUtf8()).object().value("images").toObject();
        for (const auto &[key, path] : {std::pair{"mcu", c.mcu}, std::pair{"dsp", c.dsp}}) {
            SCOPED_TRACE(key);
            const QJsonObject image = images.value(QLatin1String(key)).toObject();
            // A missing or non-integer value becomes -1, which no file size equals.
            EXPECT_EQ(image.value("bytes").toInteger(-1), QFile(QString::fromLatin1(path)).size());
            EXPECT_EQ(image.value("sha256").toString(), Sha256OfFile(path));
        }
    }
}

TEST(CommandLine, HelpListsTheOptionsWithoutADisplay)
{
    const ProgramRun run = Start(UTILITY, {"--help"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0);
    // The newline belongs to the prefix, so the usage line must end right there.
    EXPECT_TRUE(run.out.startsWith("Usage: talvo-firmware-update [--version | --help]\n")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("\n  --version ")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("\n  -h, --help ")) << run.out.toStdString();
    EXPECT_EQ(Start(UTILITY, {"-h"}).out, run.out);
}

// Refused at once with status 2 and one line, before any window: with a
// display platform at hand the windows would open and the run time out.
TEST(CommandLine, AnythingElseIsRefusedWithStatusTwo)
{
    // "--version --help" shows that a valid option does not excuse a second argument, and the
    // message names the second. "-platform" is an option QApplication would take for itself. The
    // last row passes one empty argument, which is not the same as passing none.
    const struct
    {
        QStringList args;
        const char *message;
    } cases[] = {
        {{"--bogus"}, "talvo-firmware-update: unknown option '--bogus'; try 'talvo-firmware-update --help'\n"},
        {{"-v"}, "talvo-firmware-update: unknown option '-v'; try 'talvo-firmware-update --help'\n"},
        {{"install"}, "talvo-firmware-update: unexpected argument 'install'; try 'talvo-firmware-update --help'\n"},
        {{"--version", "--help"}, "talvo-firmware-update: unexpected argument '--help'; try 'talvo-firmware-update --help'\n"},
        {{"-platform", "offscreen"}, "talvo-firmware-update: unknown option '-platform'; try 'talvo-firmware-update --help'\n"},
        {{""}, "talvo-firmware-update: unexpected argument ''; try 'talvo-firmware-update --help'\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ProgramRun run = Start(UTILITY, c.args, {"QT_QPA_PLATFORM=offscreen"});
        ASSERT_TRUE(run.finished);
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, QString::fromLatin1(c.message));
        EXPECT_TRUE(run.out.isEmpty());
    }
}

// No display at all, or one that cannot be reached: one line and status 1,
// not Qt's abort.
TEST(CommandLine, WithoutADisplayItSaysSoInOneLine)
{
    // The rows are: nothing set at all, a display number that no server answers on, and a platform
    // that needs a display while DISPLAY is unset.
    const struct
    {
        QStringList env;
        const char *begins;
    } cases[] = {
        {{}, "talvo-firmware-update: no display to show the windows on (DISPLAY and WAYLAND_DISPLAY are unset)"},
        {{"DISPLAY=:87"}, "talvo-firmware-update: cannot open the display ("},
        {{"QT_QPA_PLATFORM=xcb"}, "talvo-firmware-update: cannot open the display ("},
    };
    // Local X servers listen on a socket of this name. With one on :87 the second row could open
    // its windows and run into the time limit.
    ASSERT_FALSE(QFile::exists("/tmp/.X11-unix/X87")) << "an X server runs on :87";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.env.join(u' ').toStdString());
        const ProgramRun run = Start(UTILITY, {}, c.env);
        ASSERT_TRUE(run.finished);
        EXPECT_FALSE(run.crashed) << run.err.toStdString();
        EXPECT_EQ(run.status, 1);
        // Only the beginning is compared, as the reason that follows may differ between systems.
        // One newline in all, and that at the end, proves it is a single line.
        EXPECT_TRUE(run.err.startsWith(QString::fromLatin1(c.begins))) << run.err.toStdString();
        EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.endsWith(u'\n'));
    }
}

} // namespace
