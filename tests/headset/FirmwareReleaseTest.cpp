// A release read from its parts: what each part gives and what is wrong with
// it, and the release built into the program (the stand-ins).
#include "headset/BuiltInRelease.h"
#include "headset/FirmwareRelease.h"

#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>
#include <ostream>

// Checks how a release is put together from three sources (manifest, DSP image, MCU image) and
// what is reported when one of them is unusable. A table of cases goes through
// FirmwareRelease::Read, and a single test body compares statuses, messages, bytes and hashes;
// separate tests cover the parsed manifest values, merging them into values already held, and the
// built-in release. The sample parts are constants shared by the cases, each of which spoils at
// most one of them. PrintTo stays outside the unnamed namespace because GoogleTest finds it by
// argument-dependent lookup, and QString is a global type; failed comparisons then print quoted
// text.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using Status = FirmwareRelease::Status;
using Source = FirmwareRelease::Source;

// The commented line holds a different MCU version, so reading it by mistake would show up as
// 09.09.09. The last line has no line ending, which covers a manifest that stops right after its
// value.
const QByteArray kManifest = "% comment MCU=09.09.09\r\nMCU=01.01.06\r\nDSP=01.01.00.06\r\nreplace=2";
// The length is given because the data begins with a zero byte: taken as a C string, it would be
// an empty array.
const QByteArray kDsp("\x00\x01\x02\xff", 4);
// One data record and the end record. The bytes of a record, checksum included, add up to 0 modulo
// 256: 01 + 00 + 00 + 00 + 41 + BE = 0x100.
const QByteArray kHex = ":0100000041BE\r\n:00000001FF\r\n";

// Lowercase hex digest computed here with Qt, so the expected value does not come from the class
// under test.
QString Sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

Source Loaded(const QByteArray &bytes)
{
    return Source{Status::Loaded, bytes};
}

// A default Source reads as Missing, while kNotLoaded gives its status explicitly; both carry no
// bytes, so only the status tells them apart.
const Source kMissing{};
const Source kNotLoaded{Status::NotLoaded, {}};

// One row: the three sources given to Read and what must come back. The strings are plain
// pointers, so rows should use literals, which outlive the tests.
struct Case
{
    const char *name;
    Source manifest, dsp, mcu;
    // The status of each part, and the problem of the one at fault (none
    // when all are loaded).
    Status manifestStatus, dspStatus, mcuStatus;
    // The whole sentence with the part's name, such as "the DSP image is empty"; the fault below
    // is only "is empty".
    const char *problem;
    // The line at fault and the fault, as the release check names them.
    int faultLine;
    const char *fault;
};

class FirmwareReleaseCases : public ::testing::TestWithParam<Case>
{
};

TEST_P(FirmwareReleaseCases, Read)
{
    const Case &c = GetParam();
    const FirmwareRelease release = FirmwareRelease::Read(c.manifest, c.dsp, c.mcu);
    EXPECT_EQ(release.ManifestPart().status, c.manifestStatus);
    EXPECT_EQ(release.Dsp().status, c.dspStatus);
    EXPECT_EQ(release.Mcu().status, c.mcuStatus);

    // Problems are gathered from all three parts and joined, so a second part wrongly reported
    // would change the text and fail the row, even though a row names just one problem.
    QStringList problems;
    for (const FirmwareRelease::Part *part : {&release.ManifestPart(), &release.Dsp(), &release.Mcu()}) {
        EXPECT_EQ(part->Usable(), part->status == Status::Loaded);
        EXPECT_EQ(part->problem.isEmpty(), part->Usable());
        if (part->Usable())
            continue;
        problems << part->problem;
        EXPECT_EQ(part->faultLine, c.faultLine);
        EXPECT_EQ(part->fault, QString::fromLatin1(c.fault));
    }
    EXPECT_EQ(problems.join(u'|'), QString::fromLatin1(c.problem));

    // Each image: its bytes, their size and SHA-256, or none.
    for (const auto &[part, source] : {std::pair{&release.Dsp(), &c.dsp}, std::pair{&release.Mcu(), &c.mcu}}) {
        EXPECT_EQ(part->bytes, source->bytes);
        EXPECT_EQ(part->Size(), source->bytes.size());
        // Presence follows the bytes, not the status: the row with a bad checksum is unusable yet
        // still present, with a size and a hash, while an empty MCU image is HexInvalid and not
        // present.
        if (source->bytes.isEmpty()) {
            EXPECT_FALSE(part->Present());
            EXPECT_TRUE(part->Sha256().isEmpty());
            EXPECT_EQ(part->Summary(), "none in this release");
        } else {
            EXPECT_TRUE(part->Present());
            EXPECT_EQ(part->Sha256(), Sha256(source->bytes));
            EXPECT_EQ(part->Summary(),
                      QStringLiteral("%1 bytes, SHA-256 %2").arg(source->bytes.size()).arg(Sha256(source->bytes)));
        }
    }
    EXPECT_EQ(release.ImageLines(),
              QStringLiteral("MCU image: %1\nDSP image: %2\n").arg(release.Mcu().Summary(), release.Dsp().Summary()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareReleaseCases,
    ::testing::Values(
        Case{"good_release", Loaded(kManifest), Loaded(kDsp), Loaded(kHex), Status::Loaded, Status::Loaded,
             Status::Loaded, "", 0, ""},
        Case{"manifest_missing", kMissing, Loaded(kDsp), Loaded(kHex), Status::Missing, Status::Loaded,
             Status::Loaded, "the release manifest is missing", 0, "is missing"},
        Case{"manifest_not_loaded", kNotLoaded, Loaded(kDsp), Loaded(kHex), Status::NotLoaded, Status::Loaded,
             Status::Loaded, "the release manifest could not be loaded", 0, "could not be loaded"},
        // Only a commented-out key and one key taken: a release needs two.
        Case{"manifest_fields_missing", Loaded("% MCU=01.01.06\r\nreplace=1\r\nDSP=1.1.0.6"), Loaded(kDsp),
             Loaded(kHex), Status::FieldsMissing, Status::Loaded, Status::Loaded,
             "the release manifest has no MCU=, DSP= (it needs two of MCU=, DSP= and replace=)", 0,
             "has no MCU=, DSP="},
        Case{"hex_invalid", Loaded(kManifest), Loaded(kDsp), Loaded(":0100000041BE\r\n:0100000041BF\r\n:00000001FF"),
             Status::Loaded, Status::Loaded, Status::HexInvalid,
             "the MCU image is not valid Intel HEX (line 2: checksum does not match)", 2,
             "checksum does not match"},
        Case{"hex_empty", Loaded(kManifest), Loaded(kDsp), Loaded(""), Status::Loaded, Status::Loaded,
             Status::HexInvalid, "the MCU image is not valid Intel HEX (line 0: empty image)", 0, "empty image"},
        Case{"mcu_image_missing", Loaded(kManifest), Loaded(kDsp), kMissing, Status::Loaded, Status::Loaded,
             Status::Missing, "the MCU image is missing", 0, "is missing"},
        Case{"dsp_image_missing", Loaded(kManifest), kMissing, Loaded(kHex), Status::Loaded, Status::Missing,
             Status::Loaded, "the DSP image is missing", 0, "is missing"},
        Case{"dsp_image_empty", Loaded(kManifest), Loaded(""), Loaded(kHex), Status::Loaded, Status::Missing,
             Status::Loaded, "the DSP image is empty", 0, "is empty"},
        Case{"dsp_image_not_loaded", Loaded(kManifest), kNotLoaded, Loaded(kHex), Status::Loaded,
             Status::NotLoaded, Status::Loaded, "the DSP image could not be loaded", 0, "could not be loaded"}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(FirmwareRelease, ManifestIsReadAsTheParserReadsIt)
{
    // Both images are missing here, and the manifest must still be parsed: the parts are judged
    // independently.
    const FirmwareRelease release = FirmwareRelease::Read(Loaded(kManifest), kMissing, kMissing);
    const ReleaseManifest &m = release.Manifest();
    EXPECT_EQ(m.m_szNewMcuVersion, "01.01.06");
    // Each dotted group fills one byte, the first one highest: 01.01.06 becomes 0x010106.
    EXPECT_EQ(m.m_nNewMcuVersion, 0x010106u);
    EXPECT_EQ(m.m_szNewDspVersion, "01.01.00.06");
    EXPECT_EQ(m.m_NewDspVersionBytes, (std::array<std::uint8_t, 4>{1, 1, 0, 6}));
    EXPECT_EQ(m.m_szReplaceSlot, "2");
    EXPECT_FALSE(release.IsStandIn());
    EXPECT_TRUE(FirmwareRelease::Read(kMissing, kMissing, kMissing, true).IsStandIn());
}

// A key the manifest lacks leaves what the caller held; the others are
// written over.
TEST(FirmwareRelease, ApplyingTheManifestKeepsTheFieldsOfAKeyItLacks)
{
    // Every held value differs from the one in the manifest below, so an overwritten field and a
    // kept one cannot be confused.
    ReleaseManifest held;
    held.m_szNewMcuVersion = QStringLiteral("00.00.01");
    held.m_nNewMcuVersion = 1;
    held.m_szNewDspVersion = QStringLiteral("03.02.00.01");
    held.m_nNewDspVersion = 0x03020001u;
    held.m_NewDspVersionBytes = {3, 2, 0, 1};
    held.m_szReplaceSlot = QStringLiteral("1");

    // Two of the three keys are enough for a usable manifest, so DSP= can be left out; its text,
    // number and byte array must then all keep their held values.
    FirmwareRelease::Read(Loaded("MCU=01.01.06\r\nreplace=0\r\n"), kMissing, kMissing).ApplyManifest(held);
    EXPECT_EQ(held.m_szNewMcuVersion, "01.01.06");
    EXPECT_EQ(held.m_nNewMcuVersion, 0x010106u);
    EXPECT_EQ(held.m_szReplaceSlot, "0");
    EXPECT_EQ(held.m_szNewDspVersion, "03.02.00.01");
    EXPECT_EQ(held.m_nNewDspVersion, 0x03020001u);
    EXPECT_EQ(held.m_NewDspVersionBytes, (std::array<std::uint8_t, 4>{3, 2, 0, 1}));
}

// Gives an empty array when the file cannot be opened, so callers have to check for that before
// comparing.
QByteArray FileBytes(const char *path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The release built into the tests: the stand-ins, every part usable, the
// images those the build generated.
TEST(BuiltInRelease, IsTheStandInReleaseWithItsImages)
{
    const FirmwareRelease &release = BuiltInRelease::Get();
    // Compares addresses: repeated calls must hand out the same object, not equal copies.
    EXPECT_EQ(&release, &BuiltInRelease::Get());
    EXPECT_TRUE(release.IsStandIn());
    EXPECT_TRUE(release.ManifestPart().Usable()) << release.ManifestPart().problem.toStdString();
    EXPECT_EQ(release.Manifest().m_szNewMcuVersion, "01.01.06");
    for (const auto &[part, path] : {std::pair{&release.Mcu(), MCU_IMAGE}, std::pair{&release.Dsp(), DSP_IMAGE}}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(part->Usable()) << part->problem.toStdString();
        const QByteArray file = FileBytes(path);
        // Stops the test here, because an unreadable file would otherwise be compared as if it
        // were an empty image.
        ASSERT_FALSE(file.isEmpty());
        EXPECT_EQ(part->bytes, file);
        EXPECT_EQ(part->Sha256(), Sha256(file));
    }
}

} // namespace
