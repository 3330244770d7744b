/*
 * Turns pdftotext output into text that can be compared with what the program meant to print.
 * Characters are normalized and the listed radicals are swapped for their partners. holds ignores
 * spaces and tabs on both sides and runs the wanted text through the same readable step. pdfText
 * calls the external reader and passes its output through readable.
 */
#include "PdfText.h"

#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

QString PdfText::readable(QString s)
{
    // Compatibility normalization folds many compatibility characters into ordinary ones; the
    // table below then handles the characters listed in it.
    s = s.normalized(QString::NormalizationForm_KC); // the Kangxi radicals
    static const QHash<QChar, QChar> supplement = {
        {QChar(0x2EDA), QChar(0x9875)}, {QChar(0x2EC4), QChar(0x897F)}, {QChar(0x2F14), QChar(0x5315)},
        {QChar(0x2EA0), QChar(0x6C11)}, {QChar(0x2ED4), QChar(0x95E8)}, {QChar(0x2EE2), QChar(0x9A6C)},
        {QChar(0x2EC5), QChar(0x89C1)}, {QChar(0x2ED3), QChar(0x957F)}, {QChar(0x2EDB), QChar(0x98CE)},
        {QChar(0x2EDC), QChar(0x98DE)}, {QChar(0x2EC9), QChar(0x8D1D)}, {QChar(0x2EC6), QChar(0x89D2)},
        {QChar(0x2EE8), QChar(0x9EA6)}, {QChar(0x2ECB), QChar(0x8F66)}, {QChar(0x2EE9), QChar(0x9EC4)}};
    // Characters not in the table map to themselves.
    for (QChar &c : s)
        c = supplement.value(c, c);
    return s;
}

namespace {

QString flat(QString s)
{
    return s.remove(QRegularExpression("[ \\t]"));
}

} // namespace

bool PdfText::holds(const QString &text, const QString &wanted)
{
    return flat(text).contains(flat(readable(wanted)));
}

QString PdfText::pdfText(const QString &path)
{
    const QString reader = QStandardPaths::findExecutable("pdftotext");
    if (reader.isEmpty())
        qFatal("pdftotext is missing (poppler-utils, scripts/install-deps.sh)");
    QProcess p;
    p.start(reader, {"-layout", "-enc", "UTF-8", path, "-"});
    // A timeout after 60000 ms or a nonzero exit yields an empty string.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return readable(QString::fromUtf8(p.readAllStandardOutput()));
}

