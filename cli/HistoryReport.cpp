/*
 * Turns update records into a table, CSV or JSON. One list of named getters, AllFields, drives the
 * CSV header, the CSV rows and the JSON objects, so a field added there appears in all three; the
 * table has columns of its own. The getters return JSON values, null for what is not known, and
 * CsvCell turns those into cell text. The printing methods keep the order they are given, so a
 * caller that wants the newest first calls Order beforehand.
 */
#include "cli/HistoryReport.h"

#include "cli/CliReport.h"
#include "headset/DeviceText.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonValue>
#include <algorithm>
#include <functional>
#include <limits>

namespace {

QString StartedText(const UpdateRecord &r)
{
    // An invalid time gives an empty text, which the getter's Text call turns into null.
    return r.startedUtc.isValid() ? r.startedUtc.toUTC().toString(Qt::ISODateWithMs) : QString();
}

// The fields of CSV and JSON, in their order.
struct Field
{
    const char *name;
    std::function<QJsonValue(const UpdateRecord &)> value;
};

QJsonValue Text(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

const std::vector<Field> &AllFields()
{
    using R = UpdateRecord;
    // Built on the first call and shared from then on. The order here is the order of the CSV
    // columns, so moving an entry moves its column.
    static const std::vector<Field> fields{
        {"id", [](const R &r) { return QJsonValue(r.id); }},
        {"started_utc", [](const R &r) { return Text(StartedText(r)); }},
        {"utility_version", [](const R &r) { return Text(r.utilityVersion); }},
        {"front_end", [](const R &r) { return Text(r.frontEnd); }},
        {"model", [](const R &r) { return Text(r.model); }},
        {"serial", [](const R &r) { return Text(r.serial); }},
        {"port", [](const R &r) { return Text(r.port); }},
        {"mcu_before", [](const R &r) { return Text(r.mcuBefore); }},
        {"dsp1_before", [](const R &r) { return Text(r.dsp1Before); }},
        {"dsp2_before", [](const R &r) { return Text(r.dsp2Before); }},
        {"release_mcu", [](const R &r) { return Text(r.releaseMcu); }},
        {"release_dsp", [](const R &r) { return Text(r.releaseDsp); }},
        {"release_replace",
         [](const R &r) {
             // The rule as a number, as the release is shown everywhere.
             bool digit = false;
             // "2" becomes the number 2. A text that is no number stays a text, and an empty one
             // fails the conversion and ends as null.
             const int rule = r.releaseReplace.toInt(&digit);
             return digit ? QJsonValue(rule) : Text(r.releaseReplace);
         }},
        {"slot_written", [](const R &r) { return QJsonValue(r.slotWritten); }},
        {"outcome", [](const R &r) { return Text(r.outcome); }},
        {"mcu_after", [](const R &r) { return Text(r.mcuAfter); }},
        {"dsp1_after", [](const R &r) { return Text(r.dsp1After); }},
        {"dsp2_after", [](const R &r) { return Text(r.dsp2After); }},
        {"duration_ms",
         [](const R &r) { return r.durationMs >= 0 ? QJsonValue(r.durationMs) : QJsonValue(QJsonValue::Null); }},
    };
    return fields;
}

QString CsvCell(const QJsonValue &value)
{
    // CsvText comes before CsvField, so that its apostrophe and escapes end up inside the quotes.
    // Numbers skip both, so a negative one gets no apostrophe; null falls through to an empty
    // cell.
    if (value.isString())
        return HistoryReport::CsvField(HistoryReport::CsvText(value.toString()));
    if (value.isDouble())
        return QString::number(value.toInteger());
    return QString();
}

// A value on the terminal: escaped, "-" when not known.
QString Shown(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : DeviceText::Printable(text);
}

// "01.01.05 -> 01.01.06"; the version before alone when nothing was read
// after or it did not change, "-" when neither is known.
QString Versions(const QString &before, const QString &after, bool readAfter)
{
    // The texts are compared as recorded, before escaping. Once something was read after, a
    // version missing on one side still shows: "01.01.05" and an empty text give "01.01.05 -> -".
    if (!readAfter || before == after)
        return Shown(before);
    return Shown(before) + QStringLiteral(" -> ") + Shown(after);
}

// The front end that ran an update, as people call it; one this version
// does not know, as recorded.
QString FrontEndText(const QString &frontEnd)
{
    if (frontEnd == QLatin1String("command-line"))
        return QCoreApplication::translate("HistoryReport", "command line");
    if (frontEnd == QLatin1String("windows"))
        //: The front end of an update: the utility's windows (not the operating system).
        return QCoreApplication::translate("HistoryReport", "windows");
    return Shown(frontEnd);
}

QString Duration(qint64 ms)
{
    if (ms < 0)
        return QStringLiteral("-");
    // Rounded to the nearest second before the split into minutes, so the seconds never show as
    // 60: 59500 ms gives 60 s and "1:00", while 1499 ms gives "0:01". Hours are not split off:
    // 3600000 ms is "60:00".
    const qint64 s = (ms + 500) / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QStringList HistoryReport::Fields()
{
    QStringList names;
    for (const Field &f : AllFields())
        names << QString::fromLatin1(f.name);
    return names;
}

QString HistoryReport::CsvField(const QString &field)
{
    static const QString special = QStringLiteral(",\"\r\n");
    if (std::none_of(field.begin(), field.end(), [](QChar c) { return special.contains(c); }))
        return field;
    QString quoted = field;
    // Inner quotes are doubled before the outer ones are added, or the outer ones would be doubled
    // too: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString HistoryReport::CsvText(const QString &text)
{
    // What a spreadsheet takes for the start of a formula (TAB and CR are
    // escaped by Printable already).
    static const QString formula = QStringLiteral("=+-@\t\r");
    const QString printable = DeviceText::Printable(text);
    // The escaped text is tested, as that is what the cell will begin with: "=1+1" becomes
    // "'=1+1". The test for empty comes first because front() needs a character.
    if (!printable.isEmpty() && formula.contains(printable.front()))
        return QLatin1Char('\'') + printable;
    return printable;
}

QString HistoryReport::Csv(const std::vector<UpdateRecord> &records)
{
    static const QString crlf = QStringLiteral("\r\n");
    // Names and values come from the same list, so the header matches the rows. Without records
    // the header stands alone.
    QString text = Fields().join(QLatin1Char(',')) + crlf;
    for (const UpdateRecord &r : records) {
        QStringList row;
        for (const Field &f : AllFields())
            row << CsvCell(f.value(r));
        text += row.join(QLatin1Char(',')) + crlf;
    }
    return text;
}

QJsonObject HistoryReport::Json(const std::vector<UpdateRecord> &records)
{
    QJsonArray list;
    for (const UpdateRecord &r : records) {
        QJsonObject o;
        // Each object gets every key, with null where the value is not known, so a script need not
        // test whether a key is there.
        for (const Field &f : AllFields())
            o.insert(QString::fromLatin1(f.name), f.value(r));
        list.append(o);
    }
    return QJsonObject{{QStringLiteral("schema"), kJsonSchema}, {QStringLiteral("records"), list}};
}

QString HistoryReport::Table(const std::vector<UpdateRecord> &records, int width)
{
    // The cells of each row below follow this order, and the list of columns to drop passed to
    // Columns counts from 0 in it: 2 is MODEL, 3 is PORT. A column added or moved here needs both
    // changed with it.
    const QStringList header{tr("STARTED (UTC)"), tr("SERIAL"), tr("MODEL"), tr("PORT"),
                             tr("BY"),            tr("RELEASE"), tr("MCU"), tr("DSP 1"),
                             tr("DSP 2"),         tr("SLOT"),   tr("TIME"), tr("OUTCOME")};
    std::vector<QStringList> lines{header};
    for (const UpdateRecord &r : records) {
        // The versions after are shown once the update got as far as
        // reading them back (or tried to).
        const bool readAfter = !r.mcuAfter.isEmpty() || !r.dsp1After.isEmpty() || !r.dsp2After.isEmpty();
        // A single "-" stands for a release with neither version known; with the MCU version alone
        // it reads "01.01.06 -".
        const QString release = r.releaseMcu.isEmpty() && r.releaseDsp.isEmpty()
                                    ? QStringLiteral("-")
                                    : Shown(r.releaseMcu) + QLatin1Char(' ') + Shown(r.releaseDsp);
        lines.push_back({r.startedUtc.isValid() ? r.startedUtc.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                                : QStringLiteral("-"),
                         Shown(r.serial), Shown(r.model), Shown(CliReport::ShortPort(r.port)),
                         FrontEndText(r.frontEnd),
                         release, Versions(r.mcuBefore, r.mcuAfter, readAfter),
                         Versions(r.dsp1Before, r.dsp1After, readAfter), Versions(r.dsp2Before, r.dsp2After, readAfter),
                         r.slotWritten > 0 ? QString::number(r.slotWritten) : QStringLiteral("-"),
                         Duration(r.durationMs), Shown(r.outcome)});
    }
    // MODEL, BY, RELEASE, SLOT, TIME, DSP 1, DSP 2, MCU, PORT: the port
    // names a headset whose serial number was not read.
    return CliReport::Columns(lines, width, {2, 4, 5, 9, 10, 7, 8, 6, 3});
}

void HistoryReport::Order(std::vector<UpdateRecord> *records)
{
    // Whole seconds, so that starts at 10:00:05.100 and 10:00:05.900 tie and their ports decide. A
    // record without a valid time gets the smallest value, which puts it last when the newest come
    // first.
    const auto second = [](const UpdateRecord &r) {
        return r.startedUtc.isValid() ? r.startedUtc.toSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    std::stable_sort(records->begin(), records->end(), [&](const UpdateRecord &a, const UpdateRecord &b) {
        if (second(a) != second(b))
            return second(a) > second(b);
        if (a.port != b.port)
            return CliReport::PortBefore(a.port, b.port);
        // For the same second and the same port, the higher id comes first.
        return a.id > b.id;
    });
}
