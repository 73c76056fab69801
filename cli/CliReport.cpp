/*
 * Turns what is known of headsets and their updates into what the command line prints: tables and
 * progress lines for a terminal, JSON objects for programs. RowOf flattens a HeadsetUpdate into a
 * Row, and the table, the row's JSON and the counts are made from Rows, so they agree on what is
 * readable, busy or due; the verdict is then drawn from the counts. Text for a terminal goes
 * through Columns, Wrap or Fit, which take a width of zero or less as no limit and otherwise leave
 * the last column free where they can. The functions keep nothing between calls but constant
 * strings and patterns.
 */
#include "cli/CliReport.h"

#include "headset/DeviceText.h"
#include "headset/MessageText.h"
#include "headset/UnfinishedUpdates.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>

namespace {
// Has to equal the context in each QT_TRANSLATE_NOOP below: the strings are collected for
// translation under that name, and TextFor is handed this one along with the string.
constexpr char kContext[] = "CliReport";
} // namespace

// A headset is read in steps, and each further answer fills one more field; the fields past the
// last answer keep the defaults of Row. PORT is stored as given and shortened only when it is
// shown.
CliReport::Row CliReport::RowOf(const HeadsetUpdate &headset, const QString &port)
{
    Row row;
    row.node = headset.Node();
    row.port = port;
    // What is known of it now: the reading after the install when there was
    // one; nothing of its versions after an install that was not read back.
    const bool after = headset.ReadBack();
    int answered = 0;
    // Now also sets answered, so it has to run before the fields are filled. The count goes 1
    // model, 2 serial, 3 MCU version, 4 and 5 the two DSP slots.
    const HeadsetInfo &info = headset.Now(&answered);
    const UpdatePlan &plan = after ? headset.PlanAfter() : headset.Plan();
    // Once something was sent, the first reading no longer tells what is on the headset, so only a
    // reading after the install makes the row readable again.
    row.readable = after || (headset.Readable() && !headset.Sent());
    // A busy row is an unreadable one too; code that tells the two apart has to test busy first,
    // as DueText and CountOf do.
    row.busy = !row.readable && (headset.Outcome() == UpdateOutcome::Busy || headset.Outcome() == UpdateOutcome::InUse);
    row.reading = headset.Outcome() == UpdateOutcome::InUse;
    row.answered = answered;
    // This asks about the first reading, not about row.readable. A headset that was read, sent an
    // image and not read back is unreadable here without a read failure, and RowJson then gives no
    // reason for it.
    row.readFailed = !headset.Readable();
    if (row.readFailed)
        row.readFailure = headset.Outcome();
    if (row.answered >= 1)
        row.model = info.Model();
    if (row.answered >= 2)
        row.serial = info.Serial();
    if (row.answered >= 3)
        row.mcu = info.mcuVersion.Text();
    // Slot 0 needs four answers and slot 1 needs five: with answered at 4 only the first DSP image
    // is copied.
    for (int slot = 0; slot < 2 && slot + 4 <= row.answered; ++slot) {
        row.dsp[slot] = info.dspImage[slot].FullText();
        row.dspValid[slot] = info.dspImage[slot].IsValid();
    }
    // What is due is copied for a readable row only, so look at readable before using updateMcu,
    // updateDsp or replaceSlot.
    if (!row.readable)
        return row;
    row.updateMcu = plan.updateMcu;
    row.updateDsp = plan.updateDsp;
    row.replaceSlot = plan.replaceSlot;
    return row;
}

// For example usb-0000:00:14.0-3/input0 becomes 00:14.0-3. Only the first interface's suffix is
// cut, so /input1 stays visible and two interfaces of one device keep different names. Text that
// does not start with usb- comes back unchanged.
QString CliReport::ShortPort(const QString &port)
{
    static const QLatin1String usb("usb-"), firstInterface("/input0");
    if (!port.startsWith(usb))
        return port;
    QString text = port.mid(usb.size());
    if (text.endsWith(firstInterface))
        text.chop(firstInterface.size());
    // The PCI domain, when it is the only one: 0000:00:14.0 is 00:14.0.
    static const QRegularExpression domain(QStringLiteral("^0000:(?=[0-9a-fA-F]{2}:[0-9a-fA-F]{2}\\.[0-7]-)"));
    // The lookahead checks that a PCI address follows but is not part of the match, so only
    // "0000:" goes. Any other domain stays, which keeps equal addresses in two domains apart.
    text.remove(domain);
    return text;
}

namespace {

// Runs of digits compared as numbers, the rest character by character:
// hidraw9 before hidraw10.
int CompareNatural(const QString &a, const QString &b)
{
    // The two positions move separately because equal numbers can differ in length: in a007b and
    // a7b the runs 007 and 7 are equal, and the comparison goes on at b in both.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // A run too long for 64 bits converts to 0, so two such runs count as equal here and
            // the text after them, or the plain comparison at the end, decides.
            const qulonglong x = a.mid(i, ei - i).toULongLong(), y = b.mid(j, ej - j).toULongLong();
            if (x != y)
                return x < y ? -1 : 1;
            i = ei;
            j = ej;
        } else if (a[i] != b[j]) {
            return a[i] < b[j] ? -1 : 1;
        } else {
            ++i;
            ++j;
        }
    }
    // One text ran out while everything before was equal: the shorter one comes first, hidraw
    // before hidraw1.
    if ((i < a.size()) != (j < b.size()))
        return i < a.size() ? 1 : -1;
    return QString::compare(a, b); // "01" and "1": still one order
}

} // namespace

// An empty port sorts after every named one. For two equal ports, empty ones included, the answer
// is false both ways, as a sort's comparison needs.
bool CliReport::PortBefore(const QString &a, const QString &b)
{
    if (a.isEmpty() != b.isEmpty())
        return b.isEmpty();
    // "usb-CONTROLLER-PORTS/inputN": the controller's name as text (a PCI
    // address is hexadecimal), then the ports from it as numbers, a hub's
    // port after the hub's own (10 before 10.1 before 10.2 before 11).
    static const QRegularExpression usb(QStringLiteral("^(.*)-([0-9]+(?:\\.[0-9]+)*)(/.*)?$"));
    // The first group is greedy, so the ports are taken after the last fitting dash:
    // usb-0000:00:14.0-10.2/input0 splits into usb-0000:00:14.0 and 10.2. If either text does not
    // fit the pattern, such as a device path, both are compared as natural text.
    const QRegularExpressionMatch x = usb.match(a), y = usb.match(b);
    if (!x.hasMatch() || !y.hasMatch())
        return CompareNatural(a, b) < 0;
    if (x.captured(1) != y.captured(1))
        return x.captured(1) < y.captured(1);
    const QStringList px = x.captured(2).split(QLatin1Char('.')), py = y.captured(2).split(QLatin1Char('.'));
    // Level by level as numbers, so 2.9 comes before 2.10, which a comparison as text would turn
    // round.
    for (qsizetype k = 0; k < std::min(px.size(), py.size()); ++k) {
        const qulonglong nx = px[k].toULongLong(), ny = py[k].toULongLong();
        if (nx != ny)
            return nx < ny;
    }
    if (px.size() != py.size())
        return px.size() < py.size();
    // Same controller and same ports: what is left to differ is mostly the interface, /input0
    // before /input1.
    return CompareNatural(a, b) < 0;
}

// The state has no subject and starts in lower case because the caller puts one in front, as
// RowJson does with "The headset ". The second part is what to do next and can be empty for
// outcomes that take it from OutcomeTable.
CliReport::NotRead CliReport::NotReadText(UpdateOutcome outcome, Reader reader)
{
    const auto text = [reader](const char *source) { return TextFor(reader, kContext, source); };
    switch (outcome) {
    case UpdateOutcome::Busy:
        return {text(QT_TRANSLATE_NOOP("CliReport", "is busy: another program is updating it.")),
                text(QT_TRANSLATE_NOOP("CliReport", "Run the command again once it has finished."))};
    case UpdateOutcome::InUse:
        return {text(QT_TRANSLATE_NOOP("CliReport", "is busy: another program kept reading it.")),
                text(QT_TRANSLATE_NOOP("CliReport", "Run the command again once it has finished."))};
    case UpdateOutcome::Disconnected:
        return {text(QT_TRANSLATE_NOOP("CliReport", "was unplugged while it was read.")),
                text(QT_TRANSLATE_NOOP("CliReport", "Plug it back in and run the command again."))};
    // Every other outcome shares the general sentence below, with its detail looked up by the
    // outcome's kind and reason.
    default: break;
    }
    return {text(QT_TRANSLATE_NOOP("CliReport", "could not be read: %1"))
                .arg(MessageText::Detail(OutcomeTable::Kind(outcome), OutcomeTable::Reason(outcome), reader)),
            OutcomeTable::NextStep(outcome, reader)};
}

// Busy is tested before unreadable because RowOf sets busy only on rows that are not readable; the
// other way round the busy texts would not be reached. With both parts due the result reads "MCU,
// DSP slot 2".
QString CliReport::DueText(const Row &row)
{
    if (row.busy && row.reading)
        return tr("busy (another program is reading it)");
    if (row.busy)
        return tr("busy (another program is updating it)");
    if (!row.readable)
        return tr("unreadable");
    QStringList due;
    if (row.updateMcu)
        due << QStringLiteral("MCU");
    if (row.updateDsp)
        due << tr("DSP slot %1").arg(row.replaceSlot);
    return due.isEmpty() ? tr("up to date") : due.join(QStringLiteral(", "));
}

// Each row lands in exactly one count, by the first test that fits, so the four add up to the
// number of rows. Unfinished updates have no row here, and that count is left as Counts starts it.
CliReport::Counts CliReport::CountOf(const std::vector<Row> &rows)
{
    Counts counts;
    for (const Row &row : rows) {
        if (row.busy)
            ++counts.busy;
        else if (!row.readable)
            ++counts.unreadable;
        else if (row.updateMcu || row.updateDsp)
            ++counts.due;
        else
            ++counts.upToDate;
    }
    return counts;
}

// The words are fixed and not translated, since scripts compare them. The order of the tests is
// the priority: one due and one unreadable headset give update-due, one unreadable and one busy
// give communication-failure.
QString CliReport::Verdict(const Counts &counts)
{
    // What a script acts on first: an update to run, here or on a headset
    // to be plugged in again. The others are named on their own (and the
    // update tells of them again).
    if (counts.due > 0 || counts.unfinished > 0)
        return QStringLiteral("update-due");
    // This comes after the unfinished test on purpose: with nothing attached but an update left
    // unfinished, the verdict is update-due and not no-headset.
    if (counts.Total() == 0)
        return QStringLiteral("no-headset");
    if (counts.unreadable > 0)
        return QStringLiteral("communication-failure");
    // Read it once the other program is done: not a fault of the headset.
    if (counts.busy > 0)
        return QStringLiteral("busy");
    return QStringLiteral("up-to-date");
}

QString CliReport::CountsText(const Counts &counts)
{
    // The numbers are made strings so that one arg call can take all four and fill the markers in
    // a single pass.
    const QString attached = tr("%1 due, %2 up to date, %3 unreadable, %4 busy")
                                 .arg(QString::number(counts.due), QString::number(counts.upToDate),
                                      QString::number(counts.unreadable), QString::number(counts.busy));
    // The first part has no full stop of its own, since either the stop or the unfinished part
    // follows it.
    if (counts.unfinished == 0)
        return attached + QLatin1Char('.');
    return attached + tr("; %1 left unfinished, not attached.").arg(counts.unfinished);
}

QString CliReport::UnfinishedText(const UpdateRecord &record, Reader reader)
{
    const auto text = [reader](const char *source) { return TextFor(reader, kContext, source); };
    // The serial comes from a stored record and goes through Printable before it reaches the
    // terminal; so does the port below.
    const QString who = record.serial.isEmpty() ? text(QT_TRANSLATE_NOOP("CliReport", "The headset"))
                                                : DeviceText::Printable(record.serial);
    // A port that starts with a slash is a path and is shown whole. Any other is shortened and
    // introduced by "port": usb-0000:00:14.0-3/input0 reads "port 00:14.0-3".
    const QString port = record.port.isEmpty() ? text(QT_TRANSLATE_NOOP("CliReport", "an unknown port"))
                         : record.port.startsWith(QLatin1Char('/'))
                             ? DeviceText::Printable(record.port)
                             : text(QT_TRANSLATE_NOOP("CliReport", "port %1"))
                                   .arg(DeviceText::Printable(ShortPort(record.port)));
    // All four values go into one arg call: a serial that held %2 would be taken for a marker if
    // the calls were chained.
    return text(QT_TRANSLATE_NOOP("CliReport", "%1 on %2, left unfinished on %3 (%4): plug it in to finish."))
        .arg(who, port, record.startedUtc.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'")),
             UnfinishedUpdates::Cause(record.outcome, reader));
}

QJsonObject CliReport::UnfinishedJson(const UpdateRecord &record)
{
    // What the record does not know is null in the JSON, so a program need not treat an empty
    // string as a special case.
    const auto text = [](const QString &t) { return t.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(t); };
    return QJsonObject{
        {QStringLiteral("serial"), text(record.serial)},
        {QStringLiteral("model"), text(record.model)},
        {QStringLiteral("port"), text(record.port)},
        {QStringLiteral("port_short"), PortShortJson(record.port)},
        {QStringLiteral("started_utc"), record.startedUtc.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("outcome"), record.outcome},
        {QStringLiteral("message"), UnfinishedText(record, Reader::Program)},
    };
}

QString CliReport::Table(const std::vector<Row> &rows, int width)
{
    const QStringList header{tr("PORT"),  tr("NODE"),  tr("MODEL"), tr("SERIAL"),
                             tr("MCU"),   tr("DSP 1"), tr("DSP 2"), tr("DUE")};
    std::vector<QStringList> lines{header};
    for (const Row &row : rows) {
        // An empty cell means the slot's state is not known; "invalid" means it was read and holds
        // no valid image. The model, serial and MCU cells, by contrast, show whatever was answered
        // even on an unreadable row.
        auto dsp = [&row](int slot) {
            return !row.readable ? QString() : row.dspValid[slot] ? row.dsp[slot] : tr("invalid");
        };
        // The cells have to stay in the order of the header, and the column numbers given to
        // Columns below (1 the node, 2 the model) count in that same order.
        lines.push_back({row.port.isEmpty() ? QStringLiteral("-") : ShortPort(row.port), row.node,
                         DeviceText::Printable(row.model), DeviceText::Printable(row.serial), row.mcu,
                         dsp(0), dsp(1), DueText(row)});
    }
    // The node and the model are what a narrow terminal can do without.
    return Columns(lines, width, {1, 2});
}

// Pads every column but the last to its widest cell plus two spaces. If the longest line does not
// fit, the columns in DROP are left out one at a time, in the order given, and what is still too
// long is wrapped in the last column. A line of a single cell is a sentence between the rows: it
// takes no part in the measuring and is printed from the left edge.
QString CliReport::Columns(const std::vector<QStringList> &lines, int width, const std::vector<int> &drop)
{
    qsizetype count = 0;
    for (const QStringList &line : lines)
        count = std::max(count, line.size());
    std::vector<bool> keep(std::size_t(count), true);
    std::vector<int> widths(std::size_t(count), 0);
    // The kept cells of each line; the widths of the kept columns; the
    // longest line.
    const auto cells = [&](const QStringList &line) {
        // keep is indexed by the original column, the list returned by position among the kept
        // ones. With column 1 dropped, the original column 2 is at index 1 in kept and in widths.
        QStringList kept;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (keep[std::size_t(i)])
                kept << line[i];
        }
        return kept;
    };
    const auto measure = [&] {
        std::vector<int> w;
        for (const QStringList &line : lines) {
            if (line.size() == 1)
                continue;
            const QStringList kept = cells(line);
            w.resize(std::max(w.size(), std::size_t(kept.size())), 0);
            for (qsizetype i = 0; i < kept.size(); ++i)
                w[std::size_t(i)] = std::max(w[std::size_t(i)], int(kept[i].size()));
        }
        return w;
    };
    const auto longest = [&](const std::vector<int> &w) {
        int most = 0;
        for (const QStringList &line : lines) {
            if (line.size() == 1)
                continue;
            const QStringList kept = cells(line);
            int length = 0;
            // Every cell but the last takes its column's full width and the gap; the last is not
            // padded and counts with its own length. Cells AB and CDE under a first column 4 wide
            // give 4 + 2 + 3 = 9.
            for (qsizetype i = 0; i < kept.size(); ++i)
                length += i + 1 < kept.size() ? w[std::size_t(i)] + 2 : int(kept[i].size());
            most = std::max(most, length);
        }
        return most;
    };
    widths = measure();
    // Shorter than the width, as Fit has it.
    for (std::size_t k = 0; width > 0 && k < drop.size() && longest(widths) >= width; ++k) {
        // Numbers outside the table are passed over, so a drop list may name columns that these
        // lines do not have.
        if (drop[k] >= 0 && drop[k] < count)
            keep[std::size_t(drop[k])] = false;
        // The widths go by position among the kept columns, so after a drop the old ones would
        // belong to the wrong cells.
        widths = measure();
    }
    QString text;
    for (const QStringList &line : lines) {
        // Taken as it is, since cells would empty a single-cell line if column 0 were dropped.
        const QStringList kept = line.size() == 1 ? line : cells(line);
        QString out;
        int start = 0;
        // start ends up as the position where the last column begins; the wrapped pieces are
        // indented by it.
        for (qsizetype i = 0; i + 1 < kept.size(); ++i) {
            out += kept[i].leftJustified(widths[std::size_t(i)] + 2);
            start += widths[std::size_t(i)] + 2;
        }
        // A line without cells prints as a blank one, and leaving here keeps last() below from
        // being called on an empty list.
        if (kept.isEmpty()) {
            text += QLatin1Char('\n');
            continue;
        }
        // The last column wrapped in its place when there is room for a few
        // words a line; else on lines of its own below the others.
        constexpr int kNarrowest = 12, kIndent = 4;
        // At width 40 with the last column starting at 30, 9 places are left, fewer than 12. A
        // last cell of 10 or more then goes below, indented by 4 and wrapped at 35; a shorter one
        // still fits and stays on its row.
        if (width > 0 && kept.size() > 1 && width - 1 - start < kNarrowest && out.size() + kept.last().size() >= width) {
            text += out.trimmed() + QLatin1Char('\n');
            out.clear();
            start = kIndent;
            for (const QString &part : Wrap(kept.last(), width - 1 - start))
                text += QString(start, QLatin1Char(' ')) + part + QLatin1Char('\n');
            continue;
        }
        // At width 80 with start at 30 the last cell is wrapped at 49. With less than the
        // narrowest room it stays whole: either it fits, or it is a sentence on a terminal too
        // narrow to wrap for.
        const QStringList parts = width > 0 && width - 1 - start >= kNarrowest ? Wrap(kept.last(), width - 1 - start)
                                                                                : QStringList{kept.last()};
        for (qsizetype p = 0; p < parts.size(); ++p)
            text += (p == 0 ? out : QString(start, QLatin1Char(' '))) + parts[p] + QLatin1Char('\n');
    }
    return text;
}

// Fills each line with as many words as fit. Text that fits already is returned untouched, spaces
// included; longer text loses its runs of spaces. The list is never empty, so callers can take its
// first or last element.
QStringList CliReport::Wrap(const QString &text, int width)
{
    if (width <= 0 || text.size() <= width)
        return {text};
    QStringList lines;
    QString line;
    for (QString word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() <= width) {
            line += QLatin1Char(' ') + word;
            continue;
        }
        if (!line.isEmpty())
            lines << line;
        // A word longer than a whole line is cut: at width 5, abcdefghijkl gives abcde and fghij,
        // and kl stays as the start of the next line. A word of exactly the width is not cut.
        while (word.size() > width) {
            lines << word.left(width);
            word = word.mid(width);
        }
        line = word;
    }
    // Text of nothing but spaces leaves no words, and still gives one empty line.
    if (!line.isEmpty() || lines.isEmpty())
        lines << line;
    return lines;
}

// Each line of TEXT is wrapped on its own, so its line breaks are kept, and the result ends with a
// line break. Lines that continue one are indented by INDENT.
QString CliReport::Paragraph(const QString &text, int width, int indent)
{
    QString out;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        QStringList parts = Wrap(line, width - 1);
        // The first wrapping only settles what fits on the first line. The rest is joined and
        // wrapped again, narrower by the indent: at width 40 and indent 4, 39 places for the first
        // line and 35 for the others. Without room for the indent the first wrapping stands.
        if (parts.size() > 1 && width - 1 - indent > 0) {
            const QString first = parts.takeFirst();
            parts = Wrap(parts.join(QLatin1Char(' ')), width - 1 - indent);
            for (QString &part : parts)
                part.prepend(QString(indent, QLatin1Char(' ')));
            parts.prepend(first);
        }
        out += parts.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    return out;
}

QJsonObject CliReport::RowJson(const Row &row)
{
    // A readable row counts as fully answered; otherwise the count from RowOf decides, field by
    // field, between a value and null.
    const int answered = row.readable ? 5 : row.answered;
    const auto known = [answered](int queries, const QString &text) {
        return answered >= queries ? QJsonValue(text) : QJsonValue(QJsonValue::Null);
    };
    QJsonArray dsp;
    for (int slot = 0; slot < 2; ++slot) {
        // The same numbering as in RowOf: slot 0 needs four answers, slot 1 five. The two places
        // have to change together.
        const bool read = answered >= slot + 4;
        // valid has three states: null for a slot not read, false for one read without a valid
        // image, true otherwise. Only the last has a version. Slots are numbered from 1 in the
        // JSON.
        dsp.append(QJsonObject{
            {QStringLiteral("slot"), slot + 1},
            {QStringLiteral("valid"), read ? QJsonValue(row.dspValid[slot]) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("version"),
             read && row.dspValid[slot] ? QJsonValue(row.dsp[slot]) : QJsonValue(QJsonValue::Null)}});
    }
    // Null means it is not known what is due; an object with both parts false means that nothing
    // is.
    QJsonValue due(QJsonValue::Null);
    if (row.readable) {
        due = QJsonObject{{QStringLiteral("mcu"), row.updateMcu},
                          {QStringLiteral("dsp"), row.updateDsp},
                          {QStringLiteral("dsp_slot"),
                           row.updateDsp ? QJsonValue(row.replaceSlot) : QJsonValue(QJsonValue::Null)}};
    }
    QJsonValue reason(QJsonValue::Null), message(QJsonValue::Null), next(QJsonValue::Null);
    if (row.readFailed) {
        // What a program reads: in English.
        const NotRead why = NotReadText(row.readFailure, Reader::Program);
        reason = OutcomeTable::Name(row.readFailure);
        message = QStringLiteral("The headset ") + why.state;
        if (!why.next.isEmpty())
            next = why.next;
    }
    return QJsonObject{{QStringLiteral("node"), row.node},
                       {QStringLiteral("port"), row.port.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(row.port)},
                       {QStringLiteral("port_short"), PortShortJson(row.port)},
                       {QStringLiteral("reason"), reason},
                       {QStringLiteral("message"), message},
                       {QStringLiteral("next_step"), next},
                       {QStringLiteral("readable"), row.readable},
                       {QStringLiteral("busy"), row.busy},
                       {QStringLiteral("model"), known(1, row.model)},
                       {QStringLiteral("serial"), known(2, row.serial)},
                       {QStringLiteral("mcu"), known(3, row.mcu)},
                       {QStringLiteral("dsp"), dsp},
                       {QStringLiteral("due"), due}};
}

QJsonValue CliReport::PortShortJson(const QString &port)
{
    return port.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(ShortPort(port));
}

QJsonObject CliReport::ReleaseJson(const ReleaseManifest &release)
{
    const QString &rule = release.m_szReplaceSlot;
    // Only these three texts become a number. Any other, even one that toInt could read such as 7,
    // is null.
    const bool digit = rule == QLatin1String("0") || rule == QLatin1String("1") || rule == QLatin1String("2");
    return QJsonObject{{QStringLiteral("mcu"), release.m_szNewMcuVersion},
                       {QStringLiteral("dsp"), release.m_szNewDspVersion},
                       {QStringLiteral("replace_slot"), digit ? QJsonValue(rule.toInt()) : QJsonValue(QJsonValue::Null)}};
}

QJsonObject CliReport::ImagesJson(const FirmwareRelease &release)
{
    auto image = [](const FirmwareRelease::Part &part) -> QJsonValue {
        // A part the release does not carry is null, not an object with zero bytes.
        if (!part.Present())
            return QJsonValue::Null;
        return QJsonObject{{QStringLiteral("bytes"), qint64(part.Size())}, {QStringLiteral("sha256"), part.Sha256()}};
    };
    return QJsonObject{{QStringLiteral("mcu"), image(release.Mcu())}, {QStringLiteral("dsp"), image(release.Dsp())}};
}

CliReport::Progress CliReport::ProgressOf(unsigned steps, unsigned total, qint64 elapsedMs)
{
    Progress p;
    // No packets to count: the defaults of Progress are returned, and the division below is
    // avoided.
    if (total == 0)
        return p;
    // The limit keeps the percentage at 100 at most and the unsigned subtraction below from
    // wrapping round.
    const unsigned done = std::min(steps, total);
    // Computed in 64 bits, so that a large count times 100 does not overflow, and rounded down:
    // 199 of 200 is 99, and 100 appears only when all is done.
    p.percent = int(100ull * done / total);
    // Too early a rate would jump about, and no steps would mean dividing by zero. 300 of 1000
    // steps after 2000 ms give 150 a second, and 700 / 150 = 4.67, shown as 5 seconds left.
    if (elapsedMs >= 500 && done > 0) {
        const double rate = done * 1000.0 / double(elapsedMs);
        p.packetsPerSecond = int(rate + 0.5);
        p.secondsLeft = int((total - done) / rate + 0.5);
    }
    return p;
}

// Builds the same line in several lengths, longest first, and lets Fit take the first that fits.
// PORT is printed as given, so the caller shortens it.
QString CliReport::ProgressLine(const QString &serial, const QString &port, UpdatePhase phase,
                                const Progress &progress, int width)
{
    const QString who = DeviceText::Printable(serial);
    const QString where = QStringLiteral("%1 %2").arg(who, port);
    const QString gap = QStringLiteral("  ");
    switch (phase) {
    case UpdatePhase::Restart: {
        const QString restarting = tr("restarting");
        return Fit({where + gap + tr("restarting: waiting for the headset to come back"), where + gap + restarting,
                    who + gap + restarting},
                   width);
    }
    case UpdatePhase::Verify: {
        const QString back = tr("reading back");
        return Fit({where + gap + tr("reading the headset back"), where + gap + back, who + gap + back}, width);
    }
    case UpdatePhase::Reading: {
        const QString reading = tr("reading");
        return Fit({where + gap + reading, who + gap + reading}, width);
    }
    case UpdatePhase::Dsp:
    case UpdatePhase::Mcu: break;
    }
    // The percentage is padded to three places so that the line keeps its length from 7 % to 100 %
    // when it is drawn over itself.
    const QString done = QStringLiteral("%1 %2 %")
                             .arg(phase == UpdatePhase::Dsp ? QStringLiteral("DSP") : QStringLiteral("MCU"))
                             .arg(progress.percent, 3);
    // A negative rate means none is known yet, and the time left would mean nothing either.
    if (progress.packetsPerSecond < 0)
        return Fit({where + gap + done, who + gap + done}, width);
    // The seconds are padded with a zero: 125 seconds left read 2:05.
    const QString left = tr("%1 left").arg(QStringLiteral("%1:%2")
                                               .arg(progress.secondsLeft / 60)
                                               .arg(progress.secondsLeft % 60, 2, 10, QLatin1Char('0')));
    const QString rate = tr("%1 packets/s").arg(progress.packetsPerSecond, 5);
    // The rate is given up first, then the port, then the time left; the serial, the part and the
    // percentage stay longest.
    return Fit({QStringLiteral("%1  %2  %3  %4").arg(where, done, rate, left),
                QStringLiteral("%1  %2  %3").arg(where, done, left), QStringLiteral("%1  %2  %3").arg(who, done, left),
                QStringLiteral("%1  %2").arg(who, done)},
               width);
}

// A stop during the restart or the reading back comes after the sending, so these texts point to a
// check and not to another update. Other cases use the outcome's general text. NextStepText draws
// the same line between phases.
QString CliReport::ResultText(UpdateOutcome outcome, UpdatePhase phase, Reader reader)
{
    if (outcome == UpdateOutcome::Stopped && phase == UpdatePhase::Restart)
        return TextFor(reader, kContext,
                       QT_TRANSLATE_NOOP("CliReport", "Stopped while the headset restarts: it finishes the restart on "
                                                      "its own. Run talvo-qz7 check once it is back."));
    if (outcome == UpdateOutcome::Stopped && phase == UpdatePhase::Verify)
        return TextFor(reader, kContext,
                       QT_TRANSLATE_NOOP("CliReport", "Stopped before the headset was read back: run talvo-qz7 check "
                                                      "to confirm the update."));
    return OutcomeTable::Text(outcome, reader);
}

QString CliReport::NextStepText(UpdateOutcome outcome, UpdatePhase phase, Reader reader)
{
    if (outcome != UpdateOutcome::Stopped)
        return OutcomeTable::NextStep(outcome, reader);
    switch (phase) {
    case UpdatePhase::Restart:
        return TextFor(reader, kContext,
                       QT_TRANSLATE_NOOP("CliReport", "Run talvo-qz7 check once the headset is back from its restart."));
    case UpdatePhase::Verify:
        return TextFor(reader, kContext, QT_TRANSLATE_NOOP("CliReport", "Run talvo-qz7 check to confirm the update."));
    case UpdatePhase::Reading:
    case UpdatePhase::Dsp:
    case UpdatePhase::Mcu: break;
    }
    // Stopped while reading or sending: the update has not been carried through and has to be run
    // again.
    return TextFor(reader, kContext, QT_TRANSLATE_NOOP("CliReport", "Run the update again."));
}

QString CliReport::EndedLine(const QString &serial, const QString &port, UpdateOutcome outcome, int width)
{
    const QString who = DeviceText::Printable(serial);
    // A failure names its reason code, as the JSON and the history do.
    QString end = tr("installed");
    // "installed" remains for every outcome that none of these tests catches. UpToDate and
    // Unconfirmed are tested before Failed, so they keep their own words whatever Failed says of
    // them.
    if (outcome == UpdateOutcome::UpToDate)
        end = tr("up to date");
    else if (outcome == UpdateOutcome::Unconfirmed)
        end = tr("installed, not confirmed");
    else if (OutcomeTable::Failed(outcome))
        end = tr("failed (%1)").arg(OutcomeTable::Name(outcome));
    return Fit({QStringLiteral("%1 %2  %3").arg(who, port, end), QStringLiteral("%1  %2").arg(who, end)}, width);
}

QString CliReport::Results(const std::vector<Result> &results, int width)
{
    const auto who = [](const Result &r) {
        return r.serial.isEmpty() ? tr("(not read)") : DeviceText::Printable(r.serial);
    };
    // The results and the failed ones line up: one set of columns.
    std::vector<QStringList> lines{{tr("SERIAL"), tr("PORT"), tr("RESULT")}};
    int installed = 0, upToDate = 0, failed = 0;
    for (const Result &r : results) {
        lines.push_back({who(r), r.port, ResultText(r.outcome, r.phase)});
        // The comparison adds 1 or 0. An outcome that fits none of the three is listed but not
        // counted, so the counts can add up to less than the rows.
        installed += r.outcome == UpdateOutcome::Installed;
        upToDate += r.outcome == UpdateOutcome::UpToDate;
        failed += OutcomeTable::Failed(r.outcome);
    }
    const QStringList counts{QString::number(installed), QString::number(upToDate), QString::number(failed)};
    // A line of one cell, which Columns keeps out of the column widths. It announces the list
    // below only when something failed and there is a list.
    lines.push_back({failed ? tr("%1 installed, %2 up to date, %3 failed. What to do:").arg(counts[0], counts[1], counts[2])
                            : tr("%1 installed, %2 up to date, %3 failed.").arg(counts[0], counts[1], counts[2])});
    for (const Result &r : results) {
        // Only failed headsets are listed again, now with what to do in the third column; a next
        // step stored with the result goes before the general one.
        if (OutcomeTable::Failed(r.outcome))
            lines.push_back({who(r), r.port, r.next.isEmpty() ? NextStepText(r.outcome, r.phase) : r.next});
    }
    return Columns(lines, width);
}

// VARIANTS has to run from the longest to the shortest: the first that fits is taken, not the best
// one.
QString CliReport::Fit(const QStringList &variants, int width)
{
    if (variants.isEmpty())
        return QString();
    if (width <= 0)
        return variants.first();
    // Shorter than the width: a line that reaches the last column makes
    // some terminals wrap, and the lines drawn again would be miscounted.
    for (const QString &line : variants) {
        if (line.size() < width)
            return line;
    }
    // None fits, so the last variant is cut: at width 20 its first 19 characters remain.
    return variants.last().left(width - 1);
}
