// The resources the build embeds: the agreement text and the release files.
#include "resources/ResourceStore.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <map>
#include <gtest/gtest.h>

namespace {

// The status starts as NotFound, so a Find that never sets it fails the check too. The check is an
// EXPECT: after a failed lookup the caller goes on with whatever bytes came back.
QByteArray Load(const char *type, int number)
{
    ResourceStore::Status status = ResourceStore::Status::NotFound;
    QByteArrayView bytes = ResourceStore::Find(type, number, &status);
    EXPECT_EQ(status, ResourceStore::Status::Found) << type << "/" << number;
    return bytes.toByteArray();
}

// Every line ends with CR LF; no CR or LF stands alone.
bool OnlyCrLfLineEnds(const QByteArray &text)
{
    // Empty text is refused here. In the loop a CR looks ahead and an LF looks back, so for CR CR
    // LF the first CR already fails.
    if (!text.endsWith("\r\n"))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))
            return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    }
    return true;
}

bool PlainAscii(const QByteArray &text)
{
    for (char c : text) {
        // Plain char may be signed; the cast makes a byte such as 0xE9 count as 233 on every
        // platform. The bound 0x7E refuses DEL (0x7F) as well.
        const auto u = static_cast<unsigned char>(c);
        if (u > 0x7E || (u < 0x20 && c != '\r' && c != '\n' && c != '\t'))
            return false;
    }
    return true;
}

qsizetype CountMatches(const QString &text, const QString &pattern)
{
    QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
    qsizetype n = 0;
    for (auto it = re.globalMatch(text); it.hasNext(); it.next())
        ++n;
    return n;
}

} // namespace

TEST(AgreementText, IsAsciiWithCrLfLineEnds)
{
    const QByteArray html = Load("HTML", 129);
    EXPECT_GE(html.size(), 12'000);
    EXPECT_LE(html.size(), 14'000);
    EXPECT_TRUE(PlainAscii(html));
    EXPECT_TRUE(OnlyCrLfLineEnds(html));
}

TEST(AgreementText, HasTheDocumentStructure)
{
    const QString html = QString::fromLatin1(Load("HTML", 129));
    struct Element { const char *pattern; qsizetype count; };
    // The class after each tag name ends the name, so the p pattern counts paragraphs with or
    // without attributes but not a pre element. Opening and closing tags are counted apart, so an
    // unclosed one shows.
    const Element elements[] = {
        {"<h1[\\s>]", 1}, {"</h1>", 1},
        {"<h2[\\s>]", 16}, {"</h2>", 16},
        {"<p[\\s>]", 44}, {"</p>", 44},
        {"<a\\s+href=\"mailto:[^\"@]+@[^\"]+\"", 1},
        {"class=\"footer\"", 1},
        {"<style[\\s>]", 1},
    };
    for (const Element &e : elements)
        EXPECT_EQ(CountMatches(html, QString::fromLatin1(e.pattern)), e.count) << e.pattern;

    // The inline style sheet carries the look the view relies on.
    for (const char *rule : {"font-family: Arial, Helvetica, sans-serif", "font-size: 14px",
                             "line-height: 120%", "h1 { font-size: 18px",
                             "h2 { font-size: 16px", ".footer { text-align: center"})
        EXPECT_TRUE(html.contains(QLatin1String(rule))) << rule;
}

TEST(AgreementText, ReferencesNothingOutside)
{
    const QString html = QString::fromLatin1(Load("HTML", 129));
    for (const char *pattern : {"<script", "<img", "<iframe", "<object", "<embed", "<link",
                                "http:", "https:", "ftp:", "file:", "src\\s*=", "url\\("})
        EXPECT_EQ(CountMatches(html, QString::fromLatin1(pattern)), 0) << pattern;
    // The one link is the mail link.
    EXPECT_EQ(CountMatches(html, "href\\s*="), 1);
}

TEST(ReleaseResources, ManifestAndDspImageArePresent)
{
    EXPECT_FALSE(Load("INSTRUCTIONS_FILE", 128).isEmpty());
    EXPECT_EQ(Load("DSP_FIRMWARE_IMAGE", 141).size(), 539'096);
}

TEST(ReleaseResources, McuImageIsAValidIntelHexFile)
{
    const QByteArray hex = Load("MCU_FIRMWARE_IMAGE", 142);
    // The size agrees with the record counts checked below: 2836 lines of 45 characters, one of
    // 25, one of 29 and the end record's 13, CR LF included, make 127687. A new image changes
    // these numbers together.
    ASSERT_EQ(hex.size(), 127'687);
    ASSERT_TRUE(OnlyCrLfLineEnds(hex));

    // The text ends in LF, so the split yields an empty last element. takeLast removes it inside
    // the assertion, which the line count after it depends on.
    QList<QByteArray> lines = hex.split('\n');
    ASSERT_TRUE(lines.takeLast().isEmpty()); // after the last line end
    ASSERT_EQ(lines.size(), 2'839);

    std::map<int, int> dataRecordsByLength;
    int endRecords = 0;
    int otherRecords = 0;
    int nextAddress = 0;
    for (int n = 0; n < lines.size(); ++n) {
        const QByteArray line = lines[n].chopped(1); // the CR
        SCOPED_TRACE(n + 1);
        ASSERT_TRUE(line.startsWith(':'));
        const QByteArray bytes = QByteArray::fromHex(line.mid(1));
        // fromHex skips characters that are not hex digits, so a bad digit shows only as a shorter
        // result. The end record has 11 characters with its colon: 10 digits, 5 bytes.
        ASSERT_EQ(bytes.size() * 2, line.size() - 1); // only hex digits
        ASSERT_GE(bytes.size(), 5);
        const int length = static_cast<unsigned char>(bytes[0]);
        // Five bytes surround the data: the count, two of address, the type and the checksum.
        ASSERT_EQ(bytes.size(), length + 5);
        // The checksum byte brings the sum of the whole record to a multiple of 256: the end
        // record gives 0x01 + 0xFF = 0x100.
        unsigned sum = 0;
        for (char b : bytes)
            sum += static_cast<unsigned char>(b);
        EXPECT_EQ(sum & 0xFF, 0u) << "checksum";
        const int address = (static_cast<unsigned char>(bytes[1]) << 8) | static_cast<unsigned char>(bytes[2]);
        switch (bytes[3]) {
        case 0x00:
            ++dataRecordsByLength[length];
            // Gaps between records are allowed, overlaps are not: after 16 bytes at 0x0100 the
            // next record may start at 0x0110 or later.
            EXPECT_GE(address, nextAddress) << "data records ascend without overlap";
            nextAddress = address + length;
            break;
        case 0x01:
            ++endRecords;
            EXPECT_EQ(n, lines.size() - 1) << "end record last";
            break;
        default:
            ++otherRecords; // extended addresses (02, 04) and the rest
            break;
        }
    }
    EXPECT_EQ(dataRecordsByLength, (std::map<int, int>{{6, 1}, {8, 1}, {16, 2'836}}));
    EXPECT_EQ(endRecords, 1);
    EXPECT_EQ(otherRecords, 0);
    EXPECT_EQ(lines.last(), ":00000001FF\r");
}
