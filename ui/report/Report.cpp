/*
 * Reads report templates, written as bracketed sections of "name = value" lines with English or
 * Chinese names, into a ReportTemplate, and flattens a model into ReportData rows keyed by column
 * caption. Report::lines turns the two into a flat list of heading, text, header, row, group and
 * total lines with placeholders filled from the data. layOut measures those lines and splits them
 * into pages on a QPrinter. Painting runs layOut twice, first without a painter to count pages and
 * then with one, so "{pages}" can show the count. Preview and print hand a painting callback and
 * tab-separated plain text to UiServices.
 */
#include "Report.h"

#include <algorithm>

#include "UiServices.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringConverter>
#include <QTextStream>

#include <cmath>

// ---- template ----

namespace {

// Splits on '|' and trims each part; a value without '|' gives one part, and an empty value gives
// one empty part.
QStringList splitParts(const QString &value)
{
    QStringList parts = value.split(QLatin1Char('|'));
    for (QString &p : parts)
        p = p.trimmed();
    return parts;
}

bool parsePageSize(const QString &value, QPageSize *out)
{
    // Named sizes match case-insensitively, so "a4" and "Letter" both work.
    static const QList<QPair<QString, QPageSize::PageSizeId>> named = {
        {QStringLiteral("A3"), QPageSize::A3}, {QStringLiteral("A4"), QPageSize::A4}, {QStringLiteral("A5"), QPageSize::A5},
        {QStringLiteral("A6"), QPageSize::A6}, {QStringLiteral("B5"), QPageSize::B5}, {QStringLiteral("LETTER"), QPageSize::Letter}};
    for (const auto &[name, id] : named)
        if (value.compare(name, Qt::CaseInsensitive) == 0) {
            *out = QPageSize(id);
            return true;
        }
    // Otherwise the value is width and height in millimetres separated by x, X, × or *, with
    // optional spaces and decimals, e.g. "210 x 297" or "148*210.5".
    static const QRegularExpression mm(QStringLiteral("^(\\d+(?:\\.\\d+)?)\\s*[xX×*]\\s*(\\d+(?:\\.\\d+)?)$"));
    const auto m = mm.match(value);
    if (!m.hasMatch())
        return false;
    const QSizeF size(m.captured(1).toDouble(), m.captured(2).toDouble());
    // Sides under 20 mm are refused, so "10x297" fails while "20x20" passes; ExactMatch keeps the
    // custom size instead of snapping it to a nearby standard one.
    if (size.width() < 20 || size.height() < 20)
        return false;
    *out = QPageSize(size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    return true;
}

bool parseColumn(const QString &value, ReportColumn *column)
{
    // Parts are caption | field | width | align | options; only the field is required, and empty
    // later parts keep the column's defaults.
    const QStringList parts = splitParts(value);
    if (parts.size() < 2 || parts[1].isEmpty())
        return false;
    column->caption = parts[0];
    column->field = parts[1];
    if (parts.size() > 2 && !parts[2].isEmpty()) {
        bool ok = false;
        // A width that is not a number or is not positive fails the whole column.
        column->width = parts[2].toDouble(&ok);
        if (!ok || column->width <= 0)
            return false;
    }
    if (parts.size() > 3 && !parts[3].isEmpty()) {
        // Alignment accepts English or Chinese words, compared after lower-casing; anything else
        // is an error.
        const QString a = parts[3].toLower();
        if (a == QLatin1String("left") || a == QStringLiteral("左") || a == QStringLiteral("居左"))
            column->align = Qt::AlignLeft;
        else if (a == QLatin1String("center") || a == QLatin1String("centre") || a == QStringLiteral("中") || a == QStringLiteral("居中"))
            column->align = Qt::AlignHCenter;
        else if (a == QLatin1String("right") || a == QStringLiteral("右") || a == QStringLiteral("居右"))
            column->align = Qt::AlignRight;
        else
            return false;
    }
    for (int i = 4; i < parts.size(); ++i) {
        // From the fifth part on, each part is an option; lower-casing and replacing the Chinese
        // decimals word lets "小数=2" parse as "decimals=2".
        const QString t = parts[i].toLower().replace(QStringLiteral("小数"), QStringLiteral("decimals"));
        if (t == QLatin1String("sum") || t == QStringLiteral("求和"))
            column->total = ReportColumn::Total::Sum;
        else if (t == QLatin1String("count") || t == QStringLiteral("计数"))
            column->total = ReportColumn::Total::Count;
        else if (t.startsWith(QLatin1String("picture=")) || t.startsWith(QStringLiteral("图片="))) {
            bool ok = false;
            // The number after '=' is a picture size in millimetres, accepted above 0 and up to
            // 200; layOut later uses it as the row height for image cells.
            column->pictureMm = t.mid(t.indexOf(QLatin1Char('=')) + 1).trimmed().toDouble(&ok);
            if (!ok || column->pictureMm <= 0 || column->pictureMm > 200)
                return false;
        } else if (t.startsWith(QLatin1String("decimals="))) {
            bool ok = false;
            // Nine is the length of "decimals=", so "decimals=2" reads 2; values outside 0 to 6
            // fail.
            column->decimals = t.mid(9).trimmed().toInt(&ok);
            if (!ok || column->decimals < 0 || column->decimals > 6)
                return false;
        } else if (!t.isEmpty()) {
            // Empty parts are skipped, so a trailing '|' does no harm; unknown options fail the
            // column.
            return false;
        }
    }
    return true;
}

// A template may be written with Chinese names (纸张, 方向 = 横向, 列 = ... |
// 右 | 求和, {页码}); they are read as the English ones.
QString sectionName(const QString &name)
{
    // Section names arrive lower-cased; names not in the map pass through unchanged, so English
    // names map to themselves.
    static const QHash<QString, QString> chinese = {
        {QStringLiteral("纸张"), QStringLiteral("page")},   {QStringLiteral("标题"), QStringLiteral("title")},
        {QStringLiteral("表格"), QStringLiteral("columns")}, {QStringLiteral("分组"), QStringLiteral("group")},
        {QStringLiteral("表尾"), QStringLiteral("footer")},  {QStringLiteral("页脚"), QStringLiteral("pagefooter")}};
    return chinese.value(name, name);
}

QString keyName(const QString &section, const QString &key)
{
    // Keys are looked up per section because the same Chinese word maps to "line" in title, footer
    // and page footer; an unknown section or key comes back unchanged and the caller then reports
    // it.
    static const QHash<QString, QHash<QString, QString>> chinese = {
        {QStringLiteral("page"), {{QStringLiteral("纸张"), QStringLiteral("size")}, {QStringLiteral("方向"), QStringLiteral("orientation")},
                                  {QStringLiteral("边距"), QStringLiteral("margins")}, {QStringLiteral("字号"), QStringLiteral("font")}}},
        {QStringLiteral("title"), {{QStringLiteral("标题"), QStringLiteral("text")}, {QStringLiteral("行"), QStringLiteral("line")}}},
        {QStringLiteral("columns"), {{QStringLiteral("列"), QStringLiteral("column")}}},
        {QStringLiteral("group"), {{QStringLiteral("按"), QStringLiteral("by")}, {QStringLiteral("组头"), QStringLiteral("header")},
                                   {QStringLiteral("组尾"), QStringLiteral("footer")}}},
        {QStringLiteral("footer"), {{QStringLiteral("合计行"), QStringLiteral("total")}, {QStringLiteral("行"), QStringLiteral("line")}}},
        {QStringLiteral("pagefooter"), {{QStringLiteral("行"), QStringLiteral("line")}}}};
    return chinese.value(section).value(key, key);
}

QString placeholderNames(QString value)
{
    // Only the "{sum:" prefix is renamed; the field name after it stays as written.
    return value.replace(QStringLiteral("{页码}"), QStringLiteral("{page}"))
        .replace(QStringLiteral("{总页数}"), QStringLiteral("{pages}"))
        .replace(QStringLiteral("{行数}"), QStringLiteral("{count}"))
        .replace(QStringLiteral("{求和:"), QStringLiteral("{sum:"));
}

} // namespace

// Starts from a default template, so values not named in the text keep their defaults; fields set
// by lines before a failing line keep those values.
bool ReportTemplate::parse(const QString &text, QString *error)
{
    *this = ReportTemplate();
    QString section, sectionTyped;
    // Line numbers in errors count every line, blank and comment lines included, starting at 1.
    int lineNo = 0;
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("第 %1 行：%2").arg(lineNo).arg(why);
        return false;
    };
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        ++lineNo;
        const QString line = raw.trimmed();
        // Lines starting with '#' or ';' are comments.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            sectionTyped = line.mid(1, line.size() - 2).trimmed();
            // sectionTyped keeps the spelling as written for error messages; section is the
            // lower-cased English name used for matching.
            section = sectionName(sectionTyped.toLower());
            static const QStringList known = {QStringLiteral("page"), QStringLiteral("title"), QStringLiteral("columns"),
                                              QStringLiteral("group"), QStringLiteral("footer"), QStringLiteral("pagefooter")};
            if (!known.contains(section))
                return fail(QStringLiteral("不认识的段落 %1").arg(line));
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // eq <= 0 rejects both a line with no '=' and one with an empty name; everything after the
        // first '=' is the value, so a column option such as "picture=30" keeps its own '='.
        if (eq <= 0)
            return fail(QStringLiteral("应当是“名称 = 内容”"));
        const QString typedKey = line.left(eq).trimmed().toLower();
        const QString key = keyName(section, typedKey);
        const QString value = placeholderNames(line.mid(eq + 1).trimmed());
        const auto unknownKey = [&] { return fail(QStringLiteral("段落 [%1] 中没有“%2”这一项").arg(sectionTyped, typedKey)); };

        if (section == QLatin1String("page")) {
            if (key == QLatin1String("size")) {
                if (!parsePageSize(value, &pageSize))
                    return fail(QStringLiteral("纸张大小应当是 A4、A5、B5、Letter 或“宽x高”（毫米）"));
            } else if (key == QLatin1String("orientation")) {
                if (value.compare(QLatin1String("portrait"), Qt::CaseInsensitive) == 0 || value == QStringLiteral("纵向"))
                    orientation = QPageLayout::Portrait;
                else if (value.compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0 || value == QStringLiteral("横向"))
                    orientation = QPageLayout::Landscape;
                else
                    return fail(QStringLiteral("方向应当是“纵向”或“横向”"));
            } else if (key == QLatin1String("margins")) {
                // Splits on spaces or commas, e.g. "10, 15 20 25".
                const QStringList parts = value.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
                QList<double> mm;
                for (const QString &p : parts) {
                    bool ok = false;
                    mm << p.toDouble(&ok);
                    if (!ok || mm.last() < 0 || mm.last() > 100)
                        return fail(QStringLiteral("页边距应当是毫米数"));
                }
                // One number sets every side; four are read as top, right, bottom, left into
                // QMarginsF's left, top, right, bottom order, so "10 15 20 25" gives top 10, right
                // 15, bottom 20 and left 25.
                if (mm.size() == 1)
                    marginsMm = QMarginsF(mm[0], mm[0], mm[0], mm[0]);
                else if (mm.size() == 4)
                    marginsMm = QMarginsF(mm[3], mm[0], mm[1], mm[2]);
                else
                    return fail(QStringLiteral("页边距应当是一个或四个毫米数（上 右 下 左）"));
            } else if (key == QLatin1String("font")) {
                bool ok = false;
                fontPoints = value.toDouble(&ok);
                // Font sizes are points, accepted from 4 to 72 inclusive.
                if (!ok || fontPoints < 4 || fontPoints > 72)
                    return fail(QStringLiteral("字号应当在 4 到 72 之间"));
            } else {
                return unknownKey();
            }
        } else if (section == QLatin1String("title")) {
            if (key == QLatin1String("text"))
                title = value;
            else if (key == QLatin1String("line"))
                titleLines << value;
            else
                return unknownKey();
        } else if (section == QLatin1String("columns")) {
            if (key != QLatin1String("column"))
                return unknownKey();
            ReportColumn c;
            if (!parseColumn(value, &c))
                return fail(QStringLiteral("列应当写成“标题 | 字段 | 宽度 | 左/中/右 | 求和/计数”"));
            // Columns print in the order they are listed.
            columns << c;
        } else if (section == QLatin1String("group")) {
            if (key == QLatin1String("by"))
                groupBy = value;
            else if (key == QLatin1String("header"))
                groupHeader = value;
            else if (key == QLatin1String("footer"))
                groupFooter = value;
            else
                return unknownKey();
        } else if (section == QLatin1String("footer")) {
            if (key == QLatin1String("total"))
                totalCaption = value;
            else if (key == QLatin1String("line"))
                footerLines << value;
            else
                return unknownKey();
        } else if (section == QLatin1String("pagefooter")) {
            if (key != QLatin1String("line"))
                return unknownKey();
            pageFooterLines << value;
        } else {
            // Reached for a key line before any section header, while section is still empty.
            return fail(QStringLiteral("内容前面缺少段落（例如 [标题]）"));
        }
    }
    return true;
}

QString ReportTemplate::folder()
{
    // Templates live in a "report" folder beside the executable.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("report"));
}

bool ReportTemplate::load(const QString &fileName, QString *error)
{
    // Relative names resolve inside folder() and absolute paths are used as given; the file is
    // read as UTF-8.
    const QString path = QFileInfo(fileName).isAbsolute() ? fileName : QDir(folder()).filePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("找不到报表模板：%1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    QString why;
    if (!parse(QString::fromUtf8(file.readAll()), &why)) {
        if (error)
            *error = QStringLiteral("报表模板 %1 有错误，%2").arg(QDir::toNativeSeparators(path), why);
        return false;
    }
    return true;
}

bool ReportTemplate::loadOrCreate(const QString &fileName, const QString &defaultText, QString *error)
{
    const QString path = QDir(folder()).filePath(fileName);
    // A missing template is written out from defaultText so it can be edited later; an existing
    // file is left as it is.
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(folder());
        // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves
        // no partial template behind.
        QSaveFile out(path);
        // A folder the program may not write to still prints with the default.
        if (!out.open(QIODevice::WriteOnly) || out.write(defaultText.toUtf8()) < 0 || !out.commit())
            return parse(defaultText, error);
    }
    return load(path, error);
}

// ---- data ----

ReportData ReportData::fromModel(const QAbstractItemModel &model, const QList<int> &hidden)
{
    // A model that fetches lazily is read whole: the report prints every row.
    // A model whose statement failed may keep saying it can fetch more while
    // fetching nothing: stop when a fetch brings no rows.
    auto &m = const_cast<QAbstractItemModel &>(model);
    while (m.canFetchMore({})) {
        const int before = m.rowCount();
        m.fetchMore({});
        if (m.rowCount() == before)
            break;
    }
    ReportData data;
    QList<int> shown;
    for (int c = 0; c < model.columnCount(); ++c) {
        if (hidden.contains(c))
            continue;
        shown << c;
        // Each shown column's horizontal header text becomes both its caption and the key of its
        // value in every row.
        data.columnNames << model.headerData(c, Qt::Horizontal).toString();
    }
    for (int r = 0; r < model.rowCount(); ++r) {
        QVariantMap row;
        // Values are read with DisplayRole, so the report shows what the grid displays; a picture
        // column prints an image only when that role returns a QImage.
        for (int i = 0; i < shown.size(); ++i)
            row.insert(data.columnNames[i], model.index(r, shown[i]).data(Qt::DisplayRole));
        data.rows << row;
    }
    return data;
}

// ---- report ----

Report::Report(ReportTemplate layout, ReportData data)
    : m_layout(std::move(layout)), m_data(std::move(data))
{
}

QString Report::format(const QVariant &value, int decimals)
{
    // Null and invalid values print as an empty cell.
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.metaType().id()) {
    // Images print no text; lines() passes them on separately for drawing.
    case QMetaType::QImage: return {};
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QTime: return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    // With decimals, a double prints fixed, so 3.14159 with 2 gives "3.14"; with -1 it prints the
    // shortest text that reads back as the same double, so 0.1 gives "0.1".
    case QMetaType::Double:
    case QMetaType::Float:
        if (decimals >= 0)
            return QString::number(value.toDouble(), 'f', decimals);
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        break;
    }
    // Other types are still rounded when decimals is set and their text parses as a number: the
    // int 5 with 2 decimals gives "5.00", while "abc" falls through unchanged.
    if (decimals >= 0) {
        bool ok = false;
        const double d = value.toString().toDouble(&ok);
        if (ok)
            return QString::number(d, 'f', decimals);
    }
    return value.toString();
}

QList<ReportColumn> Report::columns() const
{
    // A template's columns are used as written; without them every data column is printed, with
    // its caption as the field.
    if (!m_layout.columns.isEmpty())
        return m_layout.columns;
    // The data's own columns, numbers to the right.
    QList<ReportColumn> out;
    for (const QString &name : m_data.columnNames) {
        ReportColumn c;
        c.caption = c.field = name;
        // Alignment is decided by the first non-null value in the column: numeric types go right,
        // numbers held as text keep the default alignment, and so does an all-null column.
        for (const QVariantMap &row : m_data.rows) {
            const QVariant v = row.value(name);
            if (v.isNull())
                continue;
            const int t = v.metaType().id();
            if (t == QMetaType::Double || t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt
                || t == QMetaType::ULongLong || t == QMetaType::Float)
                c.align = Qt::AlignRight;
            break;
        }
        out << c;
    }
    return out;
}

namespace {

double sumOf(const QList<QVariantMap> &rows, const QString &field)
{
    double sum = 0;
    // Values that do not convert to a number add 0.
    for (const QVariantMap &row : rows)
        sum += row.value(field).toDouble();
    return sum;
}

int countOf(const QList<QVariantMap> &rows, const QString &field)
{
    int n = 0;
    // A row counts when the field's text is non-empty.
    for (const QVariantMap &row : rows)
        if (!row.value(field).toString().isEmpty())
            ++n;
    return n;
}

int decimalsOf(const QList<ReportColumn> &columns, const QString &field)
{
    for (const ReportColumn &c : columns)
        if (c.field == field)
            return c.decimals;
    // -1 makes format print the shortest form when no column has this field.
    return -1;
}

} // namespace

QString Report::fill(const QString &text, const QList<QVariantMap> &rows, const QVariantMap &row) const
{
    // Placeholders are brace pairs with no braces inside; the text between them is copied as it
    // is.
    static const QRegularExpression placeholder(QStringLiteral("\\{([^{}]+)\\}"));
    const QList<ReportColumn> cols = columns();
    QString out;
    qsizetype at = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const QString name = m.captured(1).trimmed();
        if (name == QLatin1String("page") || name == QLatin1String("pages")) {
            // Page placeholders survive here so layOut can substitute them page by page.
            out += m.captured(0); // filled when the pages are known
        } else if (name.startsWith(QLatin1String("sum:"))) {
            const QString field = name.mid(4).trimmed();
            // Sums cover the rows passed in, the whole report for titles and totals or one group
            // for group headers and footers, and use the decimals of the summed field's column.
            out += format(sumOf(rows, field), decimalsOf(cols, field));
        } else if (name == QLatin1String("count")) {
            // The count is the number of rows passed in, not of non-empty values.
            out += QString::number(rows.size());
        } else if (row.contains(name)) {
            // Fields of the current row take precedence over report-level fields of the same name;
            // a name found in neither gives an empty result.
            out += format(row.value(name), decimalsOf(cols, name));
        } else {
            out += format(m_data.fields.value(name));
        }
    }
    out += text.mid(at);
    return out;
}

QList<Report::Line> Report::lines() const
{
    QList<Line> out;
    const QList<ReportColumn> cols = columns();
    const QList<QVariantMap> &all = m_data.rows;
    // The title and title lines see all rows and no current row, so only sums, counts and report
    // fields fill there; title lines split on '|' into cells.
    if (!m_layout.title.isEmpty())
        out << Line{Line::Heading, {fill(m_layout.title, all, {})}};
    for (const QString &l : m_layout.titleLines)
        out << Line{Line::Text, splitParts(fill(l, all, {}))};

    // Without columns, from neither the template nor the data, no header, rows or totals are
    // produced.
    if (!cols.isEmpty()) {
        QStringList header;
        for (const ReportColumn &c : cols)
            header << c.caption;
        // A table without captions (a cross table whose first row is its
        // header) prints no empty caption row.
        if (std::any_of(header.cbegin(), header.cend(), [](const QString &c) { return !c.isEmpty(); }))
            out << Line{Line::Header, header};

        const auto totalsLine = [&](Line::Kind kind, const QString &caption, const QList<QVariantMap> &rows) {
            QStringList cells;
            for (const ReportColumn &c : cols) {
                if (c.total == ReportColumn::Total::Sum)
                    cells << format(sumOf(rows, c.field), c.decimals);
                else if (c.total == ReportColumn::Total::Count)
                    cells << QString::number(countOf(rows, c.field));
                else
                    cells << QString();
            }
            // The caption takes the first column that has no total.
            for (int i = 0; i < cols.size(); ++i)
                if (cols[i].total == ReportColumn::Total::None) {
                    // If every column has a total, the caption is dropped.
                    cells[i] = caption;
                    break;
                }
            out << Line{kind, cells};
        };
        const auto rowLines = [&](const QList<QVariantMap> &rows) {
            for (const QVariantMap &row : rows) {
                Line line{Line::Row, {}};
                for (const ReportColumn &c : cols) {
                    const QVariant v = row.value(c.field);
                    line.cells << format(v, c.decimals);
                    // A picture is kept only for columns with a picture size and an image value;
                    // other cells get a null image so pictures stay aligned with columns by index.
                    line.pictures << (c.pictureMm > 0 && v.metaType().id() == QMetaType::QImage ? v.value<QImage>() : QImage());
                }
                out << line;
            }
        };

        if (m_layout.groupBy.isEmpty()) {
            rowLines(all);
        } else {
            // Groups are runs of consecutive rows with equal key text and rows are not sorted
            // here, so keys A, A, B, A give three groups with the last A on its own.
            for (int i = 0; i < all.size();) {
                const QString key = all[i].value(m_layout.groupBy).toString();
                QList<QVariantMap> group;
                for (; i < all.size() && all[i].value(m_layout.groupBy).toString() == key; ++i)
                    group << all[i];
                // The group's first row fills the header's field placeholders; without a header
                // template the key itself is the heading.
                const QString heading = m_layout.groupHeader.isEmpty() ? key : fill(m_layout.groupHeader, group, group.first());
                out << Line{Line::GroupHeader, {heading}};
                rowLines(group);
                // A group footer is a totals line for that group, with the filled footer text as
                // its caption.
                if (!m_layout.groupFooter.isEmpty())
                    totalsLine(Line::GroupFooter, fill(m_layout.groupFooter, group, group.first()), group);
            }
        }
        // The grand total is printed only when the template gives a total caption.
        if (!m_layout.totalCaption.isEmpty())
            totalsLine(Line::Total, fill(m_layout.totalCaption, all, {}), all);
    }
    for (const QString &l : m_layout.footerLines)
        out << Line{Line::Text, splitParts(fill(l, all, {}))};
    return out;
}

QString Report::plainText() const
{
    QStringList text;
    // One text line per report line with cells separated by tabs; page placeholders are not
    // replaced here.
    for (const Line &l : lines())
        text << l.cells.join(QLatin1Char('\t'));
    return text.join(QLatin1Char('\n'));
}

void Report::preparePrinter(QPrinter *printer) const
{
    printer->setFullPage(false);
    printer->setPageSize(m_layout.pageSize);
    printer->setPageOrientation(m_layout.orientation);
    // Margins are in millimetres; with full page off, the paint rect used by layOut lies inside
    // them.
    printer->setPageMargins(m_layout.marginsMm, QPageLayout::Millimeter);
}

// Lays the lines out on the printer's pages and returns how many there are;
// draws them when a painter is given (`pages` is then the count to print in
// "{pages}").
int Report::layOut(QPrinter *printer, QPainter *painter, int pages) const
{
    // Coordinates start at the top-left of the printable area, in printer device pixels.
    const QRectF area(QPointF(0, 0), printer->pageLayout().paintRectPixels(printer->resolution()).size());
    QFont body = QGuiApplication::font();
    body.setPointSizeF(m_layout.fontPoints);
    QFont bold = body;
    bold.setBold(true);
    QFont heading = bold;
    heading.setPointSizeF(m_layout.fontPoints * 1.6);
    const QFontMetricsF bodyMetrics(body, printer);
    // Cell padding is a quarter of a body line and the gap between blocks 0.4 of one, so both
    // scale with the font and the resolution.
    const double pad = bodyMetrics.height() * 0.25;
    const double gap = bodyMetrics.height() * 0.4;

    const QList<ReportColumn> cols = columns();
    double widthSum = 0;
    for (const ReportColumn &c : cols)
        widthSum += c.width;
    QList<double> colX, colW;
    double x = 0;
    for (const ReportColumn &c : cols) {
        colX << x;
        // Widths are shares of the page width: widths 1, 2, 1 on 800 pixels give 200, 400 and 200,
        // starting at x 0, 200 and 600.
        colW << area.width() * c.width / widthSum;
        x += colW.last();
    }

    const QList<Line> all = lines();
    const auto fontOf = [&](Line::Kind kind) {
        switch (kind) {
        case Line::Heading: return heading;
        case Line::Header:
        case Line::GroupHeader:
        case Line::GroupFooter:
        case Line::Total: return bold;
        default: return body;
        }
    };
    const auto isTable = [](Line::Kind k) {
        return k == Line::Header || k == Line::Row || k == Line::GroupHeader || k == Line::GroupFooter || k == Line::Total;
    };
    // Cells of a text line share its width evenly.
    const auto cellRects = [&](const Line &l, double width) {
        QList<QPair<double, double>> r;
        // A group header is a table line but spans the full width as one cell; text, heading and
        // page footer lines split the width evenly, so "a | b" gets two halves.
        if (l.kind == Line::Heading || l.kind == Line::GroupHeader || l.kind == Line::PageFooter || !isTable(l.kind)) {
            const int n = qMax(1, int(l.cells.size()));
            for (int i = 0; i < n; ++i)
                r << qMakePair(width * i / n, width / n);
        } else {
            for (int i = 0; i < cols.size(); ++i)
                r << qMakePair(colX[i], colW[i]);
        }
        return r;
    };
    const auto alignOf = [&](const Line &l, int i) -> int {
        if (l.kind == Line::Heading)
            return Qt::AlignHCenter;
        // A single-cell page footer is centred; several cells align left, each in its equal share.
        if (l.kind == Line::PageFooter)
            return l.cells.size() == 1 ? Qt::AlignHCenter : Qt::AlignLeft;
        if (l.kind == Line::Header)
            return Qt::AlignHCenter;
        // Group headers, and cells beyond the column list, align left.
        if (isTable(l.kind) && l.kind != Line::GroupHeader && i < cols.size())
            return int(cols[i].align);
        return Qt::AlignLeft;
    };
    const auto heightOf = [&](const Line &l) {
        const QFontMetricsF fm(fontOf(l.kind), printer);
        const auto rects = cellRects(l, area.width());
        double h = fm.height();
        for (int i = 0; i < l.cells.size() && i < rects.size(); ++i) {
            const double w = qMax(1.0, rects[i].second - 2 * pad);
            // Height is that of the tallest wrapped cell, measured at the cell width less padding,
            // and never less than one line.
            h = qMax(h, fm.boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap | alignOf(l, i), l.cells[i]).height());
        }
        // A picture's size in millimetres converts to pixels as mm × resolution / 25.4, so 20 mm
        // at 1200 dpi is about 945 pixels.
        for (int i = 0; i < l.pictures.size() && i < cols.size(); ++i)
            if (!l.pictures[i].isNull())
                h = qMax(h, cols[i].pictureMm * printer->resolution() / 25.4);
        // Adds padding above and below the content.
        return h + 2 * pad;
    };
    const auto pageText = [](QString t, int page, int pages) {
        return t.replace(QStringLiteral("{page}"), QString::number(page)).replace(QStringLiteral("{pages}"), QString::number(pages));
    };
    const auto draw = [&](const Line &l, double y, double h) {
        if (!painter)
            return;
        painter->setFont(fontOf(l.kind));
        const auto rects = cellRects(l, area.width());
        const bool boxed = isTable(l.kind);
        if (l.kind == Line::GroupHeader) {
            // A group header gets one box across the table instead of a box per cell.
            painter->drawRect(QRectF(0, y, area.width(), h));
        }
        for (int i = 0; i < rects.size(); ++i) {
            const QRectF cell(rects[i].first, y, rects[i].second, h);
            if (boxed && l.kind != Line::GroupHeader)
                painter->drawRect(cell);
            if (i < l.pictures.size() && !l.pictures[i].isNull()) {
                const QRectF box = cell.adjusted(pad, pad, -pad, -pad);
                // Pictures are scaled to fit inside the padded cell, keeping their aspect ratio,
                // and then centred.
                QRectF target(QPointF(0, 0), QSizeF(l.pictures[i].size()).scaled(box.size(), Qt::KeepAspectRatio));
                target.moveCenter(box.center());
                painter->drawImage(target, l.pictures[i]);
            } else if (i < l.cells.size()) {
                painter->drawText(cell.adjusted(pad, pad, -pad, -pad), Qt::TextWordWrap | Qt::AlignVCenter | alignOf(l, i),
                                  l.cells[i]);
            }
        }
    };

    if (painter) {
        QPen pen(Qt::black);
        pen.setWidthF(printer->resolution() / 150.0);
        painter->setPen(pen);
    }

    // The page footer's height is kept free at the foot of every page.
    const auto footerLines = [&](int page) {
        QList<Line> f;
        for (const QString &t : m_layout.pageFooterLines)
            f << Line{Line::PageFooter, splitParts(pageText(fill(t, m_data.rows, {}), page, pages))};
        return f;
    };
    double footerHeight = 0;
    // The footer height is measured once from page 1's footer and reserved on every page; bottom
    // also keeps a gap above it when there is a footer.
    for (const Line &l : footerLines(1))
        footerHeight += heightOf(l);
    const double bottom = area.height() - footerHeight - (footerHeight > 0 ? gap : 0);

    int page = 1;
    double y = 0;
    const auto finishPage = [&] {
        // Footers are drawn in the reserved band at the foot of the current page, carrying that
        // page's number.
        double fy = area.height() - footerHeight;
        for (const Line &l : footerLines(page)) {
            const double h = heightOf(l);
            draw(l, fy, h);
            fy += h;
        }
    };
    const Line *header = nullptr;
    bool lastWasTable = false;
    for (const Line &raw : all) {
        Line l = raw;
        // Page placeholders in body lines get the current page number before measuring; in the
        // counting pass "{pages}" becomes 0.
        for (QString &c : l.cells)
            c = pageText(c, page, pages);
        // The header is remembered unfilled so it can be repeated on later pages.
        if (l.kind == Line::Header)
            header = &raw;
        const double h = heightOf(l);
        // A gap separates a table from text that follows it, and a heading from anything above it
        // on the page.
        if (!isTable(l.kind) && lastWasTable)
            y += gap;
        if (l.kind == Line::Heading && y > 0)
            y += gap;
        // A line that does not fit starts a new page unless the page is still empty, so a line
        // taller than the page is drawn anyway rather than pushed on forever.
        if (y + h > bottom && y > 0) {
            finishPage();
            // Only the drawing pass emits pages; the counting pass just advances the counter.
            if (painter)
                printer->newPage();
            ++page;
            y = 0;
            // The column captions head every page the table continues on.
            if (header && isTable(l.kind) && l.kind != Line::Header) {
                const double hh = heightOf(*header);
                draw(*header, y, hh);
                y += hh;
            }
        }
        draw(l, y, h);
        y += h;
        if (l.kind == Line::Heading)
            y += gap;
        lastWasTable = isTable(l.kind);
    }
    // The last page gets its footer too, and the returned count includes it, so a report with no
    // lines is one page.
    finishPage();
    return page;
}

int Report::pageCount(QPrinter *printer) const
{
    preparePrinter(printer);
    // Counting needs the same page size, orientation and margins as printing, so it prepares the
    // printer first.
    return layOut(printer, nullptr, 0);
}

void Report::paint(QPrinter *printer) const
{
    // The page count from a first pass without painting goes to the drawing pass to fill
    // "{pages}".
    const int pages = pageCount(printer);
    QPainter painter(printer);
    layOut(printer, &painter, pages);
}

bool Report::savePdf(const QString &path) const
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    paint(&printer);
    // Success is judged only by a non-empty file at the path.
    return QFileInfo(path).size() > 0;
}

void Report::preview(QWidget *parent, const QString &title) const
{
    // The callback captures this, so the report has to stay alive as long as UiServices may call
    // it.
    UiServices::instance().previewPages(parent, title, [this](QPrinter *p) { paint(p); }, plainText());
}

bool Report::print(QWidget *parent, const QString &title) const
{
    return UiServices::instance().printPages(parent, title, [this](QPrinter *p) { paint(p); }, plainText());
}
