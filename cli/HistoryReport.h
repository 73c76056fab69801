#pragma once

#include "cli/CliReport.h"
#include "headset/UpdateRecord.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QString>
#include <vector>

// What `talvo-qz7 history` prints of the update history's records: a table
// for people, CSV (RFC 4180) for maintenance logs and spreadsheets, and JSON
// for scripts. CSV and JSON have the same fields under the same names, in
// the order of Fields(); a value not known is an empty CSV field and a JSON
// null. JSON has each text exactly as it is on record; CSV, which is read on
// terminals and in spreadsheets, as CsvText makes it. Values in, text out.
class HistoryReport
{
    Q_DECLARE_TR_FUNCTIONS(HistoryReport)

public:
    static constexpr int kJsonSchema = CliReport::kJsonSchema;

    // "id", "started_utc", "utility_version", "front_end", "model", ...
    static QStringList Fields();

    // RECORDS newest first as people read them: by the second they began,
    // and those begun in the same second (the headsets of one update --all)
    // in the order of their ports.
    static void Order(std::vector<UpdateRecord> *records);
    // Columns aligned, a header; device texts with their control characters
    // escaped (DeviceText::Printable), unknown values "-", ports in their
    // short form, a version that an update changed as "before -> after".
    // With WIDTH, the columns a narrow terminal can do without are left out
    // until the lines are shorter than that (model, front end, release,
    // slot, time, the DSP slots, MCU, port), as CliReport::Columns does;
    // time, serial number and outcome stay.
    static QString Table(const std::vector<UpdateRecord> &records, int width = 0);
    // A header row, then one row per record; lines end in CRLF. Texts as
    // CsvText makes them, numbers in decimal.
    static QString Csv(const std::vector<UpdateRecord> &records);
    // {"records": [{...}, ...], "schema": 1}
    static QJsonObject Json(const std::vector<UpdateRecord> &records);

    // FIELD as RFC 4180 has it: in double quotes (and its double quotes
    // doubled) when it holds a comma, a double quote, CR or LF.
    static QString CsvField(const QString &field);
    // A text value as a CSV cell holds it, before quoting: made printable
    // (DeviceText::Printable: a headset's model or serial number, or a
    // history file written by anything, carries no control character to a
    // terminal the CSV is shown on), and with an apostrophe before it when
    // it begins with what a spreadsheet takes for a formula ("=", "+", "-",
    // "@", TAB, CR), so that it stays text there.
    static QString CsvText(const QString &text);
};
