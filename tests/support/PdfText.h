#pragma once

#include <QString>

// What a PDF says, as a reader of the page would read it (pdftotext, from
// poppler-utils): the printed reports are checked against it.
namespace PdfText {

// The PDF maps some glyphs that a CJK font shares between a radical and its
// ideograph to the radical (页 comes out as the radical U+2EDA), and
// pdftotext drops the spaces between Chinese characters: both are undone
// before comparing.
QString readable(QString s);
// `text` holds `wanted`, spaces aside.
bool holds(const QString &text, const QString &wanted);
// The text of a PDF, page by page (form feeds between), made readable.
QString pdfText(const QString &path);

} // namespace PdfText
