// Device text as a person sees it: every character that a terminal or a text
// layout would act on is written out, everything else stays; and the JSON of
// such a text stays the same document with no such character raw in it.
#include "headset/DeviceText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

struct PrintableCase
{
    const char *name;
    QString device;
    QString shown;
};

class Printable : public ::testing::TestWithParam<PrintableCase>
{
};

TEST_P(Printable, WritesOutWhatWouldAct)
{
    const PrintableCase &c = GetParam();
    EXPECT_EQ(DeviceText::Printable(c.device), c.shown);
    // Once printable, it stays as it is.
    EXPECT_EQ(DeviceText::Printable(c.shown), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Printable,
    ::testing::Values(
        PrintableCase{"plain", QStringLiteral("QZ7-00012345"), QStringLiteral("QZ7-00012345")},
        PrintableCase{"utf8_letters", QStringLiteral("Zürich Ωμέγα 東京"), QStringLiteral("Zürich Ωμέγα 東京")},
        PrintableCase{"emoji_beyond_bmp", QStringLiteral("QZ7 \U0001F3A7"), QStringLiteral("QZ7 \U0001F3A7")},
        PrintableCase{"empty", QString(), QString()},
        PrintableCase{"escape_sequences", QStringLiteral("\x1b[2J\x1b]0;pwned\x07"), QStringLiteral("\\x1b[2J\\x1b]0;pwned\\x07")},
        PrintableCase{"cr_bs_bel_tab_lf", QStringLiteral("A\rB\bC\aD\tE\nF"), QStringLiteral("A\\x0dB\\x08C\\x07D\\x09E\\x0aF")},
        PrintableCase{"nul", QStringLiteral("a\0b"), QStringLiteral("a\\x00b")},
        PrintableCase{"del", QStringLiteral("QZ7\x7f"), QStringLiteral("QZ7\\x7f")},
        PrintableCase{"c1_csi_and_bounds", QStringLiteral("\u0080\u009b31m\u009f\u00a0"), QStringLiteral("\\x80\\x9b31m\\x9f\u00a0")},
        PrintableCase{"soft_hyphen", QStringLiteral("QZ\u00ad7"), QStringLiteral("QZ\\xad7")},
        PrintableCase{"bidi_override", QStringLiteral("QZ7-\u202e1234"), QStringLiteral("QZ7-\\u202e1234")},
        PrintableCase{"bidi_isolates", QStringLiteral("\u2066a\u2069"), QStringLiteral("\\u2066a\\u2069")},
        PrintableCase{"zero_width", QStringLiteral("QZ7\u200b-\u200d1\ufeff"), QStringLiteral("QZ7\\u200b-\\u200d1\\ufeff")},
        PrintableCase{"line_separators", QStringLiteral("a\u2028b\u2029c"), QStringLiteral("a\\u2028b\\u2029c")},
        PrintableCase{"format_beyond_bmp", QStringLiteral("QZ7\U000E0001"), QStringLiteral("QZ7\\U000e0001")},
        PrintableCase{"lone_surrogate", QString(QChar(u'a')) + QChar(0xD800) + QChar(u'b'), QStringLiteral("a\\ud800b")},
        PrintableCase{"backslash_stays", QStringLiteral("C:\\QZ7\\x1b"), QStringLiteral("C:\\QZ7\\x1b")}),
    [](const auto &info) { return std::string(info.param.name); });

// Bytes of serialized JSON that a terminal would act on: C0, DEL, C1 (as
// UTF-8) and the format characters of the table.
bool HasRawControl(const QByteArray &json)
{
    const QString text = QString::fromUtf8(json);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || c.category() == QChar::Other_Format || u == 0x2028)
            return true;
    }
    return false;
}

TEST(PrintableJson, EscapesWhatWouldActAndReadsBackTheSame)
{
    const QString hostile =
        QStringLiteral("\x1b]52;c;cm0=\x07\r\x7f\u0085\u009b2J\u202e\u200b\u2028\U000E0041 \"q\" \\x1b Zürich \U0001F3A7");
    const QJsonObject object{{QStringLiteral("serial"), hostile}, {QStringLiteral("model"), QStringLiteral("QZ7")}};
    const QByteArray raw = QJsonDocument(object).toJson(QJsonDocument::Compact);
    const QByteArray json = DeviceText::PrintableJson(raw);

    EXPECT_FALSE(HasRawControl(json)) << json.toStdString();
    EXPECT_TRUE(json.contains("\\u007f")) << json.toStdString();
    EXPECT_TRUE(json.contains("\\u0085\\u009b2J")) << json.toStdString();
    EXPECT_TRUE(json.contains("\\u202e\\u200b\\u2028")) << json.toStdString();
    // Beyond U+FFFF as JSON writes it: a surrogate pair.
    EXPECT_TRUE(json.contains("\\udb40\\udc41")) << json.toStdString();
    // Printable characters stay raw, escapes already there stay as they are.
    EXPECT_TRUE(json.contains("Zürich \xf0\x9f\x8e\xa7")) << json.toStdString();
    EXPECT_TRUE(json.contains(R"(\"q\" \\x1b)")) << json.toStdString();

    QJsonParseError error;
    const QJsonDocument back = QJsonDocument::fromJson(json, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(back.object(), object);
}

TEST(PrintableJson, PlainDocumentUnchanged)
{
    const QByteArray json = R"({"headsets":[{"model":"QZ7","serial":"Zürich-1"}],"release":{"mcu":"01.01.06"}})";
    EXPECT_EQ(DeviceText::PrintableJson(json), json);
}

} // namespace
