// The main window against the simulated headset: reading and comparing,
// the prompts while the headset is missing, its removal and return, and
// the painting, with every message answered by the test.
#include "headset/CCommands.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/SimControl.h"
#include "tests/support/WaitFor.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CCustomBitmapButton.h"
#include "ui/CFirmwareUpdateDlg.h"
#include "ui/DialogLook.h"
#include "usb/CUSB.h"
#include "usb/DeviceLock.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString kNotDetected = QStringLiteral("Talvo QZ7 headset not detected.");
const QString kUpToDate = QStringLiteral("Your Firmware is Up-To-Date.");
const QString kFailure = QStringLiteral("Firmware Upgrade Failure.");

class MainWindowSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SimControl::Available()) << "run inside qz7-sim";
        ASSERT_TRUE(sim.Ok("reset"));
    }
    void TearDown() override
    {
        window.reset();
        sim.Ok("reset");
    }

    // Opens the main window; it connects and reads at once.
    void Open()
    {
        window = std::make_unique<CFirmwareUpdateDlg>();
        window->show();
    }
    // The reading has finished and no message is waiting.
    bool ReadingDone()
    {
        return !window->m_szMcuVersion.isEmpty() && !answerer.MessageOpen() && !QApplication::activeModalWidget();
    }
    bool InstallEnabled() { return window->InstallButton() && window->InstallButton()->isEnabled(); }
    int Connected() { return window->Commands()->m_pUSB->m_bConnected.load(); }

    SimControl sim;
    ModalAnswerer answerer;
    std::unique_ptr<CFirmwareUpdateDlg> window;
};

struct ReadingCase
{
    const char *name;
    const char *mcu, *dsp1, *dsp2;
    bool dspDue, mcuDue;
    int replaceSlot;
    const char *shownDsp;
    const char *message; // nullptr: none
};

class Readings : public MainWindowSim, public ::testing::WithParamInterface<ReadingCase>
{
};

TEST_P(Readings, CompareWithTheRelease)
{
    const ReadingCase &c = GetParam();
    ASSERT_TRUE(sim.Ok(std::string("set mcu ") + c.mcu));
    ASSERT_TRUE(sim.Ok(std::string("set dsp1 ") + c.dsp1));
    ASSERT_TRUE(sim.Ok(std::string("set dsp2 ") + c.dsp2));
    Open();
    ASSERT_TRUE(WaitFor([&] { return ReadingDone() && (!c.message || !answerer.Messages().empty()); }));

    EXPECT_EQ(window->m_plan.updateDsp, c.dspDue);
    EXPECT_EQ(window->m_plan.updateMcu, c.mcuDue);
    EXPECT_EQ(window->m_nReplaceSlot, c.replaceSlot);
    EXPECT_EQ(window->m_szDspVersion, QString::fromLatin1(c.shownDsp));
    EXPECT_EQ(InstallEnabled(), c.dspDue || c.mcuDue);
    if (c.message) {
        EXPECT_EQ(answerer.Titles(), QStringList{QString::fromLatin1(c.message)});
    } else {
        EXPECT_TRUE(answerer.Messages().empty());
    }
    EXPECT_EQ(window->m_szModelNumber, "QZ7");
    EXPECT_EQ(window->m_szMcuVersion, QString::fromLatin1(c.mcu));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Readings,
    ::testing::Values(
        // Equal slots, release newer: slot 2 is replaced, slot 1's text shown.
        ReadingCase{"equal_slots", "01.01.05", "01.01.00.05", "01.01.00.05", true, true, 2, "01.01.05", nullptr},
        // Slot 1 invalid, slot 2 current: slot 1 is the one to replace, no DSP update.
        ReadingCase{"slot1_invalid", "01.01.05", "invalid", "01.01.00.06", false, true, 1, "01.01.06", nullptr},
        // The older image is replaced.
        ReadingCase{"slot2_older", "01.01.05", "01.01.00.05", "01.01.00.04", true, true, 2, "01.01.05", nullptr},
        // A newer MCU is never downgraded; with the DSP current nothing is due.
        ReadingCase{"mcu_newer", "01.02.00", "01.01.00.06", "01.01.00.06", false, false, 2, "01.01.06",
                    "Your Firmware is Up-To-Date."},
        ReadingCase{"all_equal", "01.01.06", "01.01.00.06", "01.01.00.05", false, false, 2, "01.01.06",
                    "Your Firmware is Up-To-Date."},
        // The third DSP slot counts in the comparison though it is not shown.
        ReadingCase{"dsp_third_slot_newer", "01.01.06", "01.01.01.05", "01.01.00.05", false, false, 2, "01.01.05",
                    "Your Firmware is Up-To-Date."}),
    [](const ::testing::TestParamInfo<ReadingCase> &info) { return std::string(info.param.name); });

TEST_F(MainWindowSim, NoHeadsetAtStartPromptsUntilPluggedIn)
{
    ASSERT_TRUE(sim.Ok("unplug"));
    bool plugged = false;
    answerer.SetScript([&](const ModalAnswerer::Message &) {
        if (!plugged) {
            plugged = sim.Ok("plug");
            return 0; // OK only once the link has seen it
        }
        return Connected() ? 1 : 0;
    });
    Open();
    ASSERT_TRUE(WaitFor([&] { return ReadingDone(); }));
    ASSERT_EQ(answerer.Messages().size(), 1u);
    EXPECT_EQ(answerer.Messages()[0].title, kNotDetected);
    EXPECT_EQ(answerer.Messages()[0].detail, "Please connect your headset to USB.");
    EXPECT_TRUE(answerer.Messages()[0].cancelOffered);
    EXPECT_TRUE(InstallEnabled());
}

TEST_F(MainWindowSim, CancelledPromptWaitsForTheHeadset)
{
    ASSERT_TRUE(sim.Ok("unplug"));
    answerer.SetScript([](const ModalAnswerer::Message &) { return 2; });
    Open();
    ASSERT_TRUE(WaitFor([&] { return answerer.Messages().size() == 1 && !QApplication::activeModalWidget(); }));
    EXPECT_FALSE(InstallEnabled());
    EXPECT_TRUE(window->isVisible());

    answerer.SetScript(nullptr);
    ASSERT_TRUE(sim.Ok("plug"));
    ASSERT_TRUE(WaitFor([&] { return ReadingDone() && InstallEnabled(); }));
    EXPECT_EQ(answerer.Messages().size(), 1u);
}

TEST_F(MainWindowSim, RemovalWhileIdleIsToldOnceAndReturnReadsAgain)
{
    Open();
    ASSERT_TRUE(WaitFor([&] { return ReadingDone() && InstallEnabled(); }));
    ASSERT_TRUE(sim.Ok("unplug"));
    ASSERT_TRUE(WaitFor([&] { return answerer.Messages().size() == 1 && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(answerer.Titles(), QStringList{kNotDetected});
    EXPECT_FALSE(InstallEnabled());
    // No up-to-date message follows the failed reading.
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(answerer.Messages().size(), 1u);

    ASSERT_TRUE(sim.Ok("plug"));
    ASSERT_TRUE(WaitFor([&] { return InstallEnabled(); }));
    EXPECT_EQ(answerer.Messages().size(), 1u);
}

TEST_F(MainWindowSim, UnansweredQueryIsAFailureWithoutUpToDate)
{
    ASSERT_TRUE(sim.Ok("set mcu 01.01.06"));
    ASSERT_TRUE(sim.Ok("set dsp1 01.01.00.06"));
    ASSERT_TRUE(sim.Ok("fault noreply@mcu:serial"));
    Open();
    // The reading stops at the serial number: no version is read.
    ASSERT_TRUE(WaitFor([&] { return !answerer.Messages().empty() && !QApplication::activeModalWidget(); }, 15000));
    WaitFor([] { return false; }, 300);
    ASSERT_EQ(answerer.Messages().size(), 1u);
    EXPECT_EQ(answerer.Messages()[0].title, kFailure);
    EXPECT_EQ(answerer.Messages()[0].detail, "Unable to communicate with headset.");
    EXPECT_FALSE(answerer.Messages()[0].cancelOffered);
    EXPECT_FALSE(InstallEnabled());
    // What was read is still shown.
    EXPECT_EQ(window->m_szModelNumber, "QZ7");
}

// A headset another program is updating (its download holds the node): the
// windows say so, as the command line does, and offer nothing.
TEST_F(MainWindowSim, HeadsetUnderAnotherProgramsDownloadIsBusy)
{
    DeviceLock download;
    ASSERT_EQ(download.TryLock(QStringLiteral("/dev/hidraw0")), DeviceLock::Result::Locked);
    ASSERT_TRUE(download.MarkWriting());
    Open();
    ASSERT_TRUE(WaitFor([&] { return !answerer.Messages().empty() && !QApplication::activeModalWidget(); }, 15000));
    EXPECT_EQ(answerer.Messages()[0].title, kFailure);
    EXPECT_EQ(answerer.Messages()[0].detail, "Another program is updating this headset. Nothing was installed.");
    EXPECT_FALSE(InstallEnabled());
    EXPECT_EQ(sim.State().value("commands").toObject().value("mcu.model").toInt(), 0);
}

// ---------------------------------------------------------------- painting

TEST_F(MainWindowSim, PaintsTheLayoutAtTheScreensScale)
{
    Open();
    ASSERT_TRUE(WaitFor([&] { return ReadingDone() && InstallEnabled(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QImage image = uitest::Grab(window.get());
    const DisplayScale &s = window->Scale();
    const QRgb stripe = qRgb(196, 18, 48), light = qRgb(210, 220, 234), body = qRgb(68, 68, 68),
               panel = qRgb(102, 102, 102);
    auto at = [&](int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; };
    const int midX = s.X(20);

    // Rows in design pixels; each probe is the scaled row.
    EXPECT_EQ(at(midX, 0), light & 0xFFFFFFu);
    EXPECT_EQ(at(0, s.Y(100)), light & 0xFFFFFFu); // the light frame at the left
    EXPECT_EQ(at(midX, s.Y(1)), stripe & 0xFFFFFFu);
    EXPECT_EQ(at(midX, s.Y(6) - 1), stripe & 0xFFFFFFu);
    EXPECT_EQ(at(midX, s.Y(6)), 0u);
    EXPECT_EQ(at(midX, s.Y(56) - 1), 0u);
    EXPECT_EQ(at(midX, s.Y(56)), body & 0xFFFFFFu);
    EXPECT_EQ(at(midX, s.Y(320) - 1), body & 0xFFFFFFu);
    if (image.height() > s.Y(320)) {
        EXPECT_EQ(at(midX, s.Y(320)), light & 0xFFFFFFu);
    }
    // Both panels.
    EXPECT_EQ(at(s.X(45), s.Y(240)), panel & 0xFFFFFFu);
    EXPECT_EQ(at(s.X(600), s.Y(240)), panel & 0xFFFFFFu);
    EXPECT_EQ(at(s.X(355), s.Y(240)), body & 0xFFFFFFu);

    // The logo's corner: (251, 16) at 96 DPI, the band's corner plus (250, 10)
    // scaled at every scale; the image made for the scale, drawn at
    // 158 x 26 scaled, inside the black band.
    const QRect band(QPoint(s.X(1), s.Y(6)), QPoint(image.width() - s.X(1) - 1, s.Y(56) - 1));
    const QRect logoRect(band.left() + s.X(250), band.top() + s.Y(10), s.X(158), s.Y(26));
    switch (uitest::ExpectedDpi()) {
    case 96:
        EXPECT_EQ(logoRect, QRect(251, 16, 158, 26));
        EXPECT_EQ(window->InstallButton()->geometry(), QRect(QPoint(475, 265), QPoint(609, 297)));
        break;
    case 120:
        EXPECT_EQ(logoRect, QRect(313, 19, 197, 32));
        break;
    case 192:
        EXPECT_EQ(logoRect, QRect(502, 32, 316, 52));
        break;
    }
    EXPECT_TRUE(band.contains(logoRect)) << "the logo leaves the band";
    // White word mark inside the rectangle, nothing white just outside it,
    // and the band black to its bottom row beneath the logo.
    EXPECT_GT(uitest::MaxBrightness(image, logoRect), 200);
    EXPECT_EQ(uitest::MaxBrightness(image, QRect(logoRect.left() - 6, logoRect.top(), 5, logoRect.height())), 0);
    EXPECT_EQ(uitest::MaxBrightness(image, QRect(logoRect.right() + 2, logoRect.top(), 5, logoRect.height())), 0);
    EXPECT_EQ(uitest::MaxBrightness(image, QRect(logoRect.left(), logoRect.bottom() + 2, logoRect.width(),
                                                 band.bottom() - logoRect.bottom() - 1)),
              0);
    if (uitest::ExpectedDpi() == 144 || uitest::ExpectedDpi() == 192) {
        const int id = DialogLook::PickLogoForScale(LogoOnBlack, s.m_fScaleX);
        EXPECT_TRUE(uitest::HoldsExactly(image, DialogLook::LoadImage("PNG", id), logoRect.topLeft())) << id;
    }

    // The body fills the client area to its bottom edge, inside a light
    // frame as wide on the right as on the left; the window is the 96-DPI
    // client area scaled, nothing added.
    EXPECT_EQ(image.size(), CFirmwareUpdateDlg::Template102().PixelSize(s));
    const int frame = s.X(1);
    EXPECT_EQ(at(frame, image.height() - 1), body & 0xFFFFFFu);
    EXPECT_EQ(at(image.width() - frame - 1, image.height() - 1), body & 0xFFFFFFu);
    EXPECT_EQ(at(image.width() - frame - 1, s.Y(100)), body & 0xFFFFFFu);
    EXPECT_EQ(at(image.width() - frame, s.Y(100)), light & 0xFFFFFFu);
    EXPECT_EQ(at(frame - 1, s.Y(100)), light & 0xFFFFFFu);
    EXPECT_EQ(at(image.width() - frame - 1, s.Y(3)), stripe & 0xFFFFFFu);
    EXPECT_EQ(at(image.width() - frame - 1, s.Y(30)), 0u);
    EXPECT_EQ(uitest::CountColour(image, QRect(frame, s.Y(56), image.width() - 2 * frame, image.height() - s.Y(56)),
                                  light),
              0);
    // The margins beside the panels are those of 96 DPI scaled (40 and 25;
    // the template is 640.5 pixels wide at 96 DPI, hence a pixel or two).
    EXPECT_NEAR(image.width() - s.X(615), s.X(25), 2);
    EXPECT_EQ(at(s.X(615) - 1, s.Y(160)), panel & 0xFFFFFFu);
    EXPECT_EQ(at(s.X(615), s.Y(160)), body & 0xFFFFFFu);

    // Texts are drawn inside the panels: white pixels where the values stand.
    EXPECT_GT(uitest::CountColour(image, s.Rect(190, 116, 330, 140), qRgb(255, 255, 255)), 5);
    EXPECT_GT(uitest::CountColour(image, s.Rect(510, 146, 610, 170), qRgb(255, 255, 255)), 5);
    // Both release values start in one column.
    // (Each label ends 8 pixels before the value's column.)
    const int mcuLeft = uitest::BrightColumns(image, s.Rect(513, 116, 615, 140)).first;
    const int dspLeft = uitest::BrightColumns(image, s.Rect(513, 146, 615, 170)).first;
    EXPECT_GE(mcuLeft, s.X(514));
    EXPECT_EQ(mcuLeft, dspLeft);
}

// The longest texts a headset can give (16 bytes each) stay inside the
// headset panel at every scale, narrowed as needed, and are drawn in full.
TEST_F(MainWindowSim, PaintsTheLongestModelAndSerialInsideThePanel)
{
    const std::string model(16, 'W'), serial = "QZ7-000123456789";
    ASSERT_TRUE(sim.Ok("set model " + model));
    ASSERT_TRUE(sim.Ok("set serial " + serial));
    Open();
    ASSERT_TRUE(WaitFor([&] { return ReadingDone() && InstallEnabled(); }));
    ASSERT_EQ(window->m_szModelNumber, QString::fromStdString(model));
    ASSERT_EQ(window->m_szSerialNumber, QString::fromStdString(serial));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->update();
    QTest::qWait(50);
    const QImage image = uitest::Grab(window.get());
    const DisplayScale &s = window->Scale();
    for (int top : {116, 146, 176, 206}) {
        SCOPED_TRACE(top);
        // Between the value's room (ending 10 pixels inside the panel) and
        // the release panel: nothing drawn.
        const QRect row(s.X(190), s.Y(top), s.X(370) - s.X(190), s.Y(30));
        const auto columns = uitest::BrightColumns(image, row, 150); // text, not the panel
        ASSERT_GE(columns.first, 0) << "no value drawn";
        EXPECT_LE(columns.second, s.X(330) + 1) << "the value leaves its room";
        // Drawn in full: it reaches well into its room, not cut short.
        if (top == 116 || top == 146) {
            EXPECT_GE(columns.second, s.X(330) - s.X(20));
        }
    }
}

// Every painted text stands where it belongs in the run's language and
// scale: a heading inside its panel's heading room, a label ending before
// its value's column (8 pixels at 96 DPI), a value inside its panel, each
// on its own row; and the Install Update caption inside its face.
TEST_F(MainWindowSim, PaintsEveryTextInItsPlace)
{
    Open();
    ASSERT_TRUE(WaitFor([&] { return ReadingDone() && InstallEnabled(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QImage image = uitest::Grab(window.get());
    const DisplayScale &s = window->Scale();
    const int text = 180; // white text, not the grey panel behind it
    for (const CFirmwareUpdateDlg::Panel &panel : window->Panels()) {
        SCOPED_TRACE(panel.strHeading.toStdString());
        const QRect heading(panel.headingRect.left(), panel.headingRect.top(), panel.rect.right() + 1 - panel.headingRect.left(),
                            s.Y(30));
        const auto headingColumns = uitest::BrightColumns(image, heading, text);
        ASSERT_GE(headingColumns.first, 0) << "no heading drawn";
        EXPECT_LE(headingColumns.second, panel.headingRect.right()) << "the heading leaves its room";
        EXPECT_LT(headingColumns.second, panel.rect.right() - s.X(4)) << "the heading reaches the panel's edge";
        for (const CFirmwareUpdateDlg::PanelRow &row : panel.rows) {
            SCOPED_TRACE(row.strLabel.toStdString());
            const QRect line(row.labelRect.left(), row.labelRect.top(), panel.rect.right() + 1 - row.labelRect.left(),
                             s.Y(30));
            const auto label = uitest::BrightColumns(
                image, QRect(line.left(), line.top(), row.valueRect.left() - line.left(), line.height()), text);
            ASSERT_GE(label.first, 0) << "no label drawn";
            EXPECT_LE(label.second, row.valueRect.left() - s.X(8) + 1) << "the label runs into its value";
            const auto value = uitest::BrightColumns(
                image, QRect(row.valueRect.left(), line.top(), panel.rect.right() + 1 - row.valueRect.left(), line.height()),
                text);
            ASSERT_GE(value.first, 0) << "no value drawn";
            EXPECT_LT(value.second, panel.rect.right() - s.X(4)) << "the value leaves its panel";
            // Nothing of the row drawn below it, into the next one.
            const auto rows = uitest::BrightRows(image, line, text);
            EXPECT_GE(rows.first, line.top());
            EXPECT_LE(rows.second, line.bottom());
        }
    }
    // The caption: white on the black face, clear of its rounded ends.
    const QRect face = window->InstallButton()->geometry();
    const auto caption = uitest::BrightColumns(image, face.adjusted(0, s.Y(4), 0, -s.Y(4)), text);
    ASSERT_GE(caption.first, 0) << "no caption drawn";
    EXPECT_GE(caption.first, face.left() + s.X(4));
    EXPECT_LE(caption.second, face.right() - s.X(4));
}

// What a screen reader is given for the painted texts: a group per panel
// named by its heading, a text per row reading the label with its value,
// each where it is painted; then the window's own button.
TEST_F(MainWindowSim, PaintedTextsAreReadWithTheirValuesWhereTheyArePainted)
{
    Open();
    ASSERT_TRUE(WaitFor([&] { return ReadingDone() && InstallEnabled(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(window.get());
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->text(QAccessible::Name), uitest::Tr("CFirmwareUpdateDlg", "Sundrift Firmware Update Utility"));
    ASSERT_EQ(iface->childCount(), 3);
    // Each label in the run's language, with its value as it is.
    const auto row = [](const char *label, const char *value) {
        return uitest::Tr("CFirmwareUpdateDlg", label) + QLatin1Char(' ') + QLatin1String(value);
    };
    const struct
    {
        const char *heading;
        QRect panel; // 96-DPI pixels
        QStringList rows;
    } panels[] = {
        {"Your Headset Information", {QPoint(40, 76), QPoint(339, 245)},
         {row("Model Number:", "QZ7"), row("Serial Number:", "QZ7-00012345"), row("MCU Firmware:", "01.01.05"),
          row("DSP Firmware:", "01.01.05")}},
        {"Firmware Updates", {QPoint(370, 76), QPoint(614, 245)},
         {row("MCU Firmware:", "01.01.06"), row("DSP Firmware:", "01.01.06")}},
    };
    const DisplayScale &s = window->Scale();
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(panels[p].heading);
        QAccessibleInterface *group = iface->child(p);
        ASSERT_TRUE(group);
        EXPECT_EQ(iface->indexOfChild(group), p);
        EXPECT_EQ(group->parent(), iface);
        EXPECT_EQ(group->role(), QAccessible::Grouping);
        EXPECT_EQ(group->text(QAccessible::Name), uitest::Tr("CFirmwareUpdateDlg", panels[p].heading));
        const QRect area(window->mapToGlobal(QPoint(s.X(panels[p].panel.left()), s.Y(panels[p].panel.top()))),
                         window->mapToGlobal(QPoint(s.X(panels[p].panel.right() + 1) - 1,
                                                    s.Y(panels[p].panel.bottom() + 1) - 1)));
        EXPECT_EQ(group->rect(), area);
        ASSERT_EQ(group->childCount(), panels[p].rows.size());
        for (int r = 0; r < group->childCount(); ++r) {
            QAccessibleInterface *row = group->child(r);
            EXPECT_EQ(row->role(), QAccessible::StaticText);
            EXPECT_EQ(row->text(QAccessible::Name), panels[p].rows[r]);
            EXPECT_EQ(row->parent(), group);
            EXPECT_TRUE(area.contains(row->rect())) << r;
            EXPECT_EQ(group->childAt(row->rect().center().x(), row->rect().center().y()), row);
        }
    }
    QAccessibleInterface *button = iface->child(2);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), uitest::Tr("CFirmwareUpdateDlg", "Install Update"));
    EXPECT_EQ(iface->indexOfChild(button), 2);
}

// Model and serial number with an escape sequence, a carriage return, a
// bidi override and a zero-width space: the window paints them written out,
// and a screen reader is given the same text.
TEST_F(MainWindowSim, HeadsetTextIsShownWrittenOut)
{
    ASSERT_TRUE(sim.Ok("set model QZ7\x1b[5m\xe2\x80\x8b"));
    ASSERT_TRUE(sim.Ok("set serial 42\rX\xe2\x80\xae" "1"));
    Open();
    ASSERT_TRUE(WaitFor([&] { return ReadingDone() && InstallEnabled(); }));
    const auto panels = window->Panels();
    EXPECT_EQ(panels[0].rows[0].strValue, QStringLiteral("QZ7\\x1b[5m\\u200b"));
    EXPECT_EQ(panels[0].rows[1].strValue, QStringLiteral("42\\x0dX\\u202e1"));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(window.get());
    ASSERT_TRUE(iface && iface->child(0) && iface->child(0)->child(1));
    EXPECT_EQ(iface->child(0)->child(1)->text(QAccessible::Name), QStringLiteral("Serial Number: 42\\x0dX\\u202e1"));
}

TEST(MainWindowText, ReleaseDspVersionIsShownWithoutItsThirdSlot)
{
    EXPECT_EQ(CFirmwareUpdateDlg::ShortDspVersion("01.01.00.06"), "01.01.06");
    EXPECT_EQ(CFirmwareUpdateDlg::ShortDspVersion("01.01.06"), "01.01.06");
    EXPECT_EQ(CFirmwareUpdateDlg::ShortDspVersion(""), "");
}

} // namespace

namespace {

// The headset leaves and comes back while the up-to-date message is still
// open: the handlers run nested inside its modal loop, each message is
// answered, and the window ends in the state of the last reading.
TEST_F(MainWindowSim, HeadsetLeavesAndReturnsUnderAnOpenMessage)
{
    ASSERT_TRUE(sim.Ok("set mcu 01.01.06"));
    ASSERT_TRUE(sim.Ok("set dsp1 01.01.00.06"));
    bool unplugged = false, plugged = false;
    answerer.SetScript([&](const ModalAnswerer::Message &m) {
        if (m.index == 0) { // the first up-to-date message stays open meanwhile
            if (!unplugged)
                unplugged = sim.Ok("unplug");
            return answerer.Messages().size() >= 3 ? 1 : 0;
        }
        if (m.title == kNotDetected && !plugged) {
            plugged = sim.Ok("plug");
            return 1;
        }
        return 1;
    });
    Open();
    ASSERT_TRUE(WaitFor([&] { return answerer.Messages().size() >= 3 && !QApplication::activeModalWidget(); }));
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(answerer.Titles(), (QStringList{kUpToDate, kNotDetected, kUpToDate}));
    EXPECT_EQ(Connected(), 1);
    EXPECT_FALSE(InstallEnabled());
    EXPECT_EQ(window->m_szMcuVersion, "01.01.06");
}

// Someone updating one headset after another unplugs it while the message
// of its arrival is still open. The removal is acted on once that message
// is closed, and the next headset plugged in is read.
TEST_F(MainWindowSim, UnpluggedUnderTheMessageOfAnArrival)
{
    ASSERT_TRUE(sim.Ok("set mcu 01.01.06"));
    ASSERT_TRUE(sim.Ok("set dsp1 01.01.00.06"));
    Open();
    ASSERT_TRUE(WaitFor([&] { return ReadingDone() && answerer.Messages().size() == 1; }));
    ASSERT_TRUE(sim.Ok("unplug"));
    ASSERT_TRUE(WaitFor([&] { return answerer.Messages().size() == 2 && !QApplication::activeModalWidget(); }));

    QElapsedTimer open;
    answerer.SetScript([&](const ModalAnswerer::Message &m) {
        if (m.index != 2)
            return 1;
        if (!open.isValid()) { // up to date again: unplugged before OK
            EXPECT_TRUE(sim.Ok("unplug"));
            open.start();
        }
        return open.elapsed() > 600 ? 1 : 0;
    });
    ASSERT_TRUE(sim.Ok("plug"));
    ASSERT_TRUE(WaitFor([&] { return answerer.Messages().size() >= 4 && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(answerer.Titles(), (QStringList{kUpToDate, kNotDetected, kUpToDate, kNotDetected}));
    EXPECT_EQ(Connected(), 0);
    EXPECT_FALSE(InstallEnabled());

    // The next headset, with an update due, is read when it arrives.
    ASSERT_TRUE(sim.Ok("set mcu 01.01.05"));
    ASSERT_TRUE(sim.Ok("plug"));
    ASSERT_TRUE(WaitFor([&] { return InstallEnabled(); }));
    EXPECT_EQ(window->m_szMcuVersion, "01.01.05");
    EXPECT_EQ(Connected(), 1);
    EXPECT_EQ(answerer.Messages().size(), 4u);
}

// The headset is unplugged while the install warning is open. Whatever the
// answer, nothing is installed, no result is told for an install that never
// ran, and the window shows that there is no headset.
class WarningAnswers : public MainWindowSim, public ::testing::WithParamInterface<int>
{
};

TEST_P(WarningAnswers, UnpluggedUnderTheWarningInstallsNothing)
{
    const int answer = GetParam();
    Open();
    ASSERT_TRUE(WaitFor([&] { return ReadingDone() && InstallEnabled(); }));
    const QJsonObject before = sim.State().value("commands").toObject();
    bool unplugged = false;
    answerer.SetScript([&](const ModalAnswerer::Message &m) {
        if (m.index == 0) {
            if (!unplugged)
                unplugged = sim.Ok("unplug");
            // Answered once the removal has been told, over the warning.
            return answerer.Messages().size() >= 2 ? answer : 0;
        }
        return 1;
    });
    QTest::mouseClick(window->InstallButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return answerer.Messages().size() >= 2 && !QApplication::activeModalWidget(); }));
    WaitFor([] { return false; }, 500);
    EXPECT_EQ(answerer.Titles(), (QStringList{" ", kNotDetected}));
    EXPECT_FALSE(InstallEnabled());
    EXPECT_EQ(Connected(), 0);
    EXPECT_EQ(sim.State().value("commands").toObject(), before) << "nothing was sent to the headset";

    // Back again: read, and the update is offered again.
    answerer.SetScript(nullptr);
    ASSERT_TRUE(sim.Ok("plug"));
    ASSERT_TRUE(WaitFor([&] { return InstallEnabled(); }));
    EXPECT_EQ(answerer.Messages().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Answers, WarningAnswers, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == 1 ? "ok" : "cancel");
                         });

// A headset that answers nothing: the reading stops at the first query that
// fails, so the failure is told after one time-out, not one per query; the
// pointer is back to normal by the time the message asks for the user.
TEST_F(MainWindowSim, SilentHeadsetFailsAtTheFirstQuery)
{
    ASSERT_TRUE(sim.Ok("fault silent"));
    bool cursorBusy = true;
    answerer.SetScript([&](const ModalAnswerer::Message &) {
        cursorBusy = QApplication::overrideCursor() != nullptr;
        return 1;
    });
    Open();
    ASSERT_TRUE(WaitFor([&] { return !answerer.Messages().empty() && !QApplication::activeModalWidget(); }, 15000));
    EXPECT_EQ(answerer.Messages()[0].title, kFailure);
    EXPECT_EQ(answerer.Messages()[0].detail, "Unable to communicate with headset.");
    EXPECT_FALSE(cursorBusy);
    const QJsonObject commands = sim.State().value("commands").toObject();
    EXPECT_EQ(commands.value("mcu.model").toInt(), 1);
    EXPECT_EQ(commands.value("mcu.serial").toInt(), 0);
    EXPECT_EQ(commands.value("mcu.version").toInt(), 0);
    EXPECT_EQ(commands.value("dsp.version").toInt(), 0);
}

// Replies cut short are failures of the reading, never values: a cut MCU
// version would read as 00.00.00 and offer a downgrade; a cut image header
// would make a newer slot 1 look invalid and get it overwritten.
struct CutReading
{
    const char *name;
    const char *fault;
    const char *mcu, *dsp1, *dsp2;
};

class CutReadings : public MainWindowSim, public ::testing::WithParamInterface<CutReading>
{
};

TEST_P(CutReadings, FailInsteadOfOfferingAnUpdate)
{
    const CutReading &c = GetParam();
    ASSERT_TRUE(sim.Ok(std::string("set mcu ") + c.mcu));
    ASSERT_TRUE(sim.Ok(std::string("set dsp1 ") + c.dsp1));
    ASSERT_TRUE(sim.Ok(std::string("set dsp2 ") + c.dsp2));
    ASSERT_TRUE(sim.Ok(std::string("fault ") + c.fault));
    Open();
    ASSERT_TRUE(WaitFor([&] { return !answerer.Messages().empty() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(answerer.Titles(), QStringList{kFailure});
    EXPECT_EQ(answerer.Messages()[0].detail, "Unable to communicate with headset.");
    EXPECT_FALSE(InstallEnabled());
    EXPECT_NE(window->m_szMcuVersion, "00.00.00");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutReadings,
    ::testing::Values(CutReading{"mcu_version_newer_than_release", "short=5@mcu:version", "01.02.00",
                                 "01.01.00.06", "01.01.00.06"},
                      CutReading{"slot1_newer_cut_before_its_mark", "short=2@dsp:version#1", "01.01.06",
                                 "01.01.00.07", "01.01.00.04"},
                      CutReading{"serial_cut_inside_its_text", "short=8@mcu:serial", "01.01.05", "01.01.00.05",
                                 "01.01.00.05"}),
    [](const ::testing::TestParamInfo<CutReading> &info) { return std::string(info.param.name); });

} // namespace
