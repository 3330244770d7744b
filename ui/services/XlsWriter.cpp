/*
 * Writes a table as a BIFF8 Excel workbook inside a compound file. workbook() first splits the
 * rows into sheets that each repeat the header. It builds every worksheet substream, collecting
 * each text into one shared-string table as it goes. It then builds the globals: fonts, formats,
 * sheet list and string table. Each sheet's offset in the sheet list is patched once the sheet
 * positions are known. compoundFile() stores that stream as the single "Workbook" stream in
 * 512-byte sectors, with one directory sector and as many FAT and DIFAT sectors as it needs. Every
 * multi-byte value is written little-endian.
 */
#include "XlsWriter.h"

#include <QDataStream>
#include <QHash>
#include <QtEndian>
#include <cstring>

namespace {

// --- little-endian helpers ------------------------------------------------

void put16(QByteArray &b, quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}

void put32(QByteArray &b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

void putDouble(QByteArray &b, double v)
{
    // The double's IEEE bits are copied into an integer so they can be byte-swapped like any other
    // value.
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    char c[8];
    qToLittleEndian(bits, c);
    b.append(c, 8);
}

void record(QByteArray &out, quint16 type, const QByteArray &data)
{
    put16(out, type);
    // The length field is 16 bits; sstRecords keeps its pieces within ROW_MAX_DATA bytes.
    put16(out, quint16(data.size()));
    out += data;
}

// Unicode string with a 16-bit length, always stored as UTF-16LE.
QByteArray unicodeString16(const QString &s)
{
    QByteArray b;
    // The count is in UTF-16 code units, so a character outside the basic plane counts twice.
    put16(b, quint16(s.size()));
    b.append(char(0x01));
    for (QChar ch : s)
        put16(b, ch.unicode());
    return b;
}

// Unicode string with an 8-bit length (sheet names).
QByteArray unicodeString8(const QString &s)
{
    QByteArray b;
    // Only an 8-bit length fits; sheet names are cut to 31 characters before they get here.
    b.append(char(quint8(s.size())));
    b.append(char(0x01));
    for (QChar ch : s)
        put16(b, ch.unicode());
    return b;
}

constexpr quint16 BOF = 0x0809, EOF_ = 0x000A, CODEPAGE = 0x0042, WINDOW1 = 0x003D, FONT = 0x0031,
                  XF = 0x00E0, STYLE = 0x0293, BOUNDSHEET = 0x0085, SST = 0x00FC, CONTINUE = 0x003C,
                  DIMENSIONS = 0x0200, WINDOW2 = 0x023E, LABELSST = 0x00FD, NUMBER = 0x0203,
                  DATEMODE = 0x0022, COUNTRY = 0x008C, ROW_MAX_DATA = 8224, COLINFO = 0x007D;

QByteArray bofRecord(quint16 kind)
{
    QByteArray d;
    put16(d, 0x0600);  // BIFF8
    put16(d, kind);    // 0x0005 workbook globals, 0x0010 worksheet
    put16(d, 0x0DBB);  // build
    put16(d, 0x07CC);  // year
    put32(d, 0x00000041);
    put32(d, 0x00000006);
    QByteArray out;
    record(out, BOF, d);
    return out;
}

QByteArray fontRecord(bool bold)
{
    QByteArray d;
    // 200 twips is 10 points, at 20 twips to the point.
    put16(d, 200);                   // height, twips
    put16(d, 0);                     // attributes
    put16(d, 0x7FFF);                // colour: automatic
    put16(d, bold ? 700 : 400);      // weight
    put16(d, 0);                     // escapement
    d.append(char(0));               // underline
    d.append(char(0));               // family
    d.append(char(0x86));            // charset: GB2312 (names are Chinese)
    d.append(char(0));               // reserved
    d += unicodeString8(QStringLiteral("宋体"));
    QByteArray out;
    record(out, FONT, d);
    return out;
}

QByteArray xfRecord(quint16 font, bool styleXf)
{
    QByteArray d;
    put16(d, font);
    put16(d, 0);                                 // number format: General
    put16(d, styleXf ? 0xFFF5 : 0x0001);         // style XF / cell XF with parent 0, locked
    d.append(char(0x20));                        // alignment: general, bottom
    d.append(char(0));                           // rotation
    d.append(char(0));                           // indent etc.
    d.append(char(styleXf ? 0x00 : 0xF8));       // used attributes
    put32(d, 0);                                 // borders
    put32(d, 0);
    put16(d, 0x20C0);                            // pattern colours
    QByteArray out;
    record(out, XF, d);
    return out;
}

// The shared string table, split into CONTINUE records where needed. A string
// cut between records repeats its option byte at the start of the next one.
QByteArray sstRecords(const QStringList &strings, quint32 total)
{
    // The data pieces; the first goes out as SST and each later one as CONTINUE.
    QList<QByteArray> records;
    QByteArray current;
    // Total cell references first, then the number of distinct strings.
    put32(current, total);
    put32(current, quint32(strings.size()));
    auto flush = [&] {
        records << current;
        current.clear();
    };
    for (const QString &s : strings) {
        // The 3-byte header (length + options) and at least one character stay together.
        if (current.size() + 5 > ROW_MAX_DATA)
            flush();
        put16(current, quint16(s.size()));
        current.append(char(0x01));
        int i = 0;
        while (i < s.size()) {
            // Free bytes halved gives whole characters, e.g. 8219 bytes used leaves room for 2.
            int room = (ROW_MAX_DATA - current.size()) / 2;
            if (room <= 0) {
                flush();
                current.append(char(0x01)); // options of the continued string
                // After the repeated option byte, a fresh piece holds (8224 - 1) / 2 = 4111
                // characters.
                room = (ROW_MAX_DATA - 1) / 2;
            }
            const int n = qMin(room, int(s.size()) - i);
            for (int k = 0; k < n; ++k)
                put16(current, s.at(i + k).unicode());
            i += n;
        }
    }
    if (!current.isEmpty() || records.isEmpty())
        flush();
    QByteArray out;
    for (int r = 0; r < records.size(); ++r)
        record(out, r == 0 ? SST : CONTINUE, records[r]);
    return out;
}

// One sheet's slice of the rows; each sheet also repeats the header in its row 0.
struct Sheet
{
    QString name;
    int firstRow = 0; // index into rows
    int rowCount = 0; // data rows on this sheet
};

} // namespace

QByteArray XlsWriter::workbook(const QStringList &header, const QList<QVariantList> &rows, const QString &sheetName)
{
    // Columns past MaxColumns or past the header are dropped from every row.
    const int columns = qMin(MaxColumns, int(header.size()));
    const int perSheet = MaxRowsPerSheet - 1; // the header takes one row on every sheet

    QList<Sheet> sheets;
    // The loop runs at least once, so an empty table still gives one sheet holding only the
    // header.
    for (int first = 0; first < rows.size() || sheets.isEmpty(); first += perSheet) {
        Sheet s;
        // Later sheets get "(2)", "(3)" and so on after the name, and every name is cut to 31
        // characters.
        s.name = sheets.isEmpty() ? sheetName : sheetName + QStringLiteral("(%1)").arg(sheets.size() + 1);
        s.name = s.name.left(31);
        s.firstRow = first;
        // Full sheets take perSheet rows; the last takes what remains.
        s.rowCount = qMin(perSheet, int(rows.size()) - first);
        sheets << s;
        if (rows.isEmpty())
            break;
    }

    // Shared strings.
    QStringList strings;
    // Identical texts share one entry; totalRefs counts every use, and the table header needs both
    // counts.
    QHash<QString, quint32> index;
    quint32 totalRefs = 0;
    auto stringIndex = [&](const QString &s) {
        ++totalRefs;
        auto it = index.constFind(s);
        if (it != index.constEnd())
            return *it;
        const quint32 i = quint32(strings.size());
        index.insert(s, i);
        strings << s;
        return i;
    };

    // Worksheet substreams (their offsets are filled into BOUNDSHEET later).
    QList<QByteArray> sheetStreams;
    for (const Sheet &s : sheets) {
        // Each sheet stream is built whole before the globals, so every string is in the table
        // when it is written.
        QByteArray sh = bofRecord(0x0010);
        {
            QByteArray d;
            put32(d, 0);
            // Row range 0 to rowCount + 1 and column range 0 to columns, e.g. 3 data rows give 4,
            // counting the header row.
            put32(d, quint32(s.rowCount + 1));
            put16(d, 0);
            put16(d, quint16(columns));
            put16(d, 0);
            record(sh, DIMENSIONS, d);
        }
        {
            QByteArray d; // column widths: about 14 characters
            put16(d, 0);
            put16(d, quint16(qMax(0, columns - 1)));
            // Width in 1/256 of a character, for columns 0 to columns - 1 with cell XF 15; the
            // record is left out when there are no columns.
            put16(d, 14 * 256);
            put16(d, 15);
            put16(d, 0);
            put16(d, 0);
            if (columns > 0)
                record(sh, COLINFO, d);
        }
        auto labelCell = [&](int row, int col, quint16 xf, const QString &text) {
            QByteArray d;
            put16(d, quint16(row));
            put16(d, quint16(col));
            put16(d, xf);
            // The cut keeps the text's length within the string's 16-bit count.
            put32(d, stringIndex(text.left(32767)));
            record(sh, LABELSST, d);
        };
        // Header cells use XF 16, the bold format.
        for (int c = 0; c < columns; ++c)
            labelCell(0, c, 16, header.at(c));
        for (int r = 0; r < s.rowCount; ++r) {
            const QVariantList &row = rows.at(s.firstRow + r);
            // A short row leaves its trailing cells empty.
            for (int c = 0; c < columns && c < row.size(); ++c) {
                const QVariant &v = row.at(c);
                if (v.isNull())
                    continue;
                const int type = v.typeId();
                // These types become NUMBER cells; any other type, such as a date or a bool,
                // becomes its toString() text.
                const bool numeric = type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong
                                     || type == QMetaType::ULongLong || type == QMetaType::Double || type == QMetaType::Float
                                     || type == QMetaType::Short || type == QMetaType::UShort;
                if (numeric) {
                    QByteArray d;
                    // Data rows start at row 1 below the header; r counts within this sheet.
                    put16(d, quint16(r + 1));
                    put16(d, quint16(c));
                    put16(d, 15);
                    putDouble(d, v.toDouble());
                    record(sh, NUMBER, d);
                } else {
                    const QString text = v.toString();
                    // Empty texts write no cell, so no empty string goes into the table.
                    if (!text.isEmpty())
                        labelCell(r + 1, c, 15, text);
                }
            }
        }
        {
            QByteArray d;
            put16(d, 0x06B6); // grid lines, headers, zero values, sheet selected
            put16(d, 0);
            put16(d, 0);
            put16(d, 0x0040);
            put16(d, 0);
            put16(d, 0);
            put32(d, 0);
            record(sh, WINDOW2, d);
        }
        record(sh, EOF_, {});
        sheetStreams << sh;
    }

    // Workbook globals.
    QByteArray globals = bofRecord(0x0005);
    {
        QByteArray d;
        put16(d, 1200); // UTF-16
        record(globals, CODEPAGE, d);
    }
    {
        QByteArray d;
        put16(d, 0x0168);
        put16(d, 0x001E);
        put16(d, 0x4000);
        put16(d, 0x2000);
        put16(d, 0x0038);
        put16(d, 0);
        put16(d, 0);
        put16(d, 1);
        put16(d, 0x0258);
        record(globals, WINDOW1, d);
    }
    {
        QByteArray d;
        put16(d, 0); // 1900 date system
        record(globals, DATEMODE, d);
    }
    // Five fonts (index 4 is never used by Excel); the sixth (index 5) is bold.
    for (int i = 0; i < 5; ++i)
        globals += fontRecord(false);
    // Sixth record, so index 5, the font the header XF refers to.
    globals += fontRecord(true);
    // Fifteen style XFs, the default cell XF (15) and the bold header XF (16).
    for (int i = 0; i < 15; ++i)
        globals += xfRecord(0, true);
    // XF 15, the format every data cell and the column widths name; XF 16 after it uses the bold
    // font.
    globals += xfRecord(0, false);
    globals += xfRecord(5, false);
    {
        QByteArray d;
        put16(d, 0x8000); // built-in style "Normal" on XF 0
        d.append(char(0));
        d.append(char(char(0xFF)));
        record(globals, STYLE, d);
    }
    // BOUNDSHEET records: their size is known before the offsets are.
    QList<int> boundsheetPos;
    for (const Sheet &s : sheets) {
        QByteArray d;
        put32(d, 0); // stream offset, patched below
        d.append(char(0)); // visible
        d.append(char(0)); // worksheet
        d += unicodeString8(s.name);
        // The offset is the record's first field, 4 bytes past the record's type and length.
        boundsheetPos << int(globals.size()) + 4;
        record(globals, BOUNDSHEET, d);
    }
    {
        QByteArray d;
        put16(d, 86); // China
        put16(d, 86);
        record(globals, COUNTRY, d);
    }
    // Written after every sheet is built, since the sheets fill the string table.
    globals += sstRecords(strings, totalRefs);
    record(globals, EOF_, {});

    QByteArray stream = globals;
    for (int i = 0; i < sheetStreams.size(); ++i) {
        // Each sheet's offset is the stream size before it. The globals' size is already final
        // because the offsets only overwrite the placeholders.
        const quint32 offset = quint32(stream.size());
        qToLittleEndian(offset, stream.data() + boundsheetPos[i]);
        stream += sheetStreams[i];
    }
    return compoundFile(QStringLiteral("Workbook"), stream);
}

QByteArray XlsWriter::compoundFile(const QString &streamName, QByteArray stream)
{
    constexpr int SectorSize = 512;
    constexpr quint32 FreeSect = 0xFFFFFFFF, EndOfChain = 0xFFFFFFFE, FatSect = 0xFFFFFFFD, DifSect = 0xFFFFFFFC;
    constexpr int HeaderDifat = 109;
    constexpr int EntriesPerSector = SectorSize / 4;

    // Streams below 4096 bytes would belong in the mini stream; padding the
    // workbook up to that size keeps the file to regular sectors only.
    if (stream.size() < 4096)
        stream.append(QByteArray(4096 - stream.size(), '\0'));
    // The size before sector padding, e.g. 3000 bytes become 4096 and then 8 sectors.
    const quint32 streamSize = quint32(stream.size());
    // Rounds up, e.g. 5000 bytes take 10 sectors, padded to 5120.
    const int streamSectors = int((stream.size() + SectorSize - 1) / SectorSize);
    stream.append(QByteArray(streamSectors * SectorSize - stream.size(), '\0'));
    const int dirSectors = 1;

    // Find how many FAT and DIFAT sectors are needed to describe everything.
    int fatSectors = 1, difatSectors = 0;
    // The FAT must also count its own sectors, so this repeats until the counts settle. For
    // example, 200 stream sectors give a total of 202, which needs 2 FAT sectors; the new total of
    // 203 still needs 2, so the loop stops. DIFAT sectors are needed only beyond 109 FAT sectors,
    // at 127 per sector.
    for (;;) {
        const int total = streamSectors + dirSectors + fatSectors + difatSectors;
        const int needFat = (total + EntriesPerSector - 1) / EntriesPerSector;
        const int needDifat = needFat > HeaderDifat ? (needFat - HeaderDifat + EntriesPerSector - 2) / (EntriesPerSector - 1) : 0;
        if (needFat == fatSectors && needDifat == difatSectors)
            break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }

    // Sector order: the stream from 0, then the directory, the FAT and the DIFAT.
    const quint32 firstDir = quint32(streamSectors);
    const quint32 firstFat = firstDir + dirSectors;
    const quint32 firstDifat = firstFat + quint32(fatSectors);
    const int totalSectors = streamSectors + dirSectors + fatSectors + difatSectors;

    QList<quint32> fat(fatSectors * EntriesPerSector, FreeSect);
    // Each stream sector points to the next; the last ends the chain.
    for (int i = 0; i < streamSectors; ++i)
        fat[i] = i + 1 < streamSectors ? quint32(i + 1) : EndOfChain;
    fat[firstDir] = EndOfChain;
    for (int i = 0; i < fatSectors; ++i)
        fat[firstFat + i] = FatSect;
    for (int i = 0; i < difatSectors; ++i)
        fat[firstDifat + i] = DifSect;
    Q_ASSERT(totalSectors <= fat.size());

    QByteArray header;
    header.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(QByteArray(16, '\0')); // class id
    put16(header, 0x003E);
    put16(header, 0x0003);
    put16(header, 0xFFFE);
    put16(header, 9);  // 512-byte sectors
    put16(header, 6);  // 64-byte mini sectors
    header.append(QByteArray(6, '\0'));
    put32(header, 0);  // directory sectors (always 0 in version 3)
    put32(header, quint32(fatSectors));
    put32(header, firstDir);
    put32(header, 0);  // transaction signature
    // The mini-stream cutoff, matching the padding above.
    put32(header, 4096);
    put32(header, EndOfChain); // no mini FAT
    put32(header, 0);
    // No DIFAT sector means end-of-chain here.
    put32(header, difatSectors ? firstDifat : EndOfChain);
    put32(header, quint32(difatSectors));
    // The header lists the first 109 FAT sectors; the DIFAT lists the rest.
    for (int i = 0; i < HeaderDifat; ++i)
        put32(header, i < fatSectors ? firstFat + quint32(i) : FreeSect);
    // 76 bytes of fields plus 109 four-byte entries make 512.
    Q_ASSERT(header.size() == SectorSize);

    // Each entry is 128 bytes, so the four entries below fill the one directory sector.
    auto dirEntry = [](const QString &name, quint8 type, quint32 child, quint32 start, quint32 size) {
        QByteArray e;
        QString n = name.left(31);
        for (QChar ch : n)
            put16(e, ch.unicode());
        put16(e, 0);
        e.append(QByteArray(64 - e.size(), '\0'));
        // The length is in bytes including the terminator, e.g. "Workbook" gives 18; an empty
        // entry gives 0.
        put16(e, quint16(name.isEmpty() ? 0 : (n.size() + 1) * 2));
        e.append(char(type));
        e.append(char(1)); // black
        put32(e, 0xFFFFFFFF); // left sibling
        put32(e, 0xFFFFFFFF); // right sibling
        put32(e, child);
        e.append(QByteArray(16, '\0')); // class id
        put32(e, 0);                    // state bits
        e.append(QByteArray(16, '\0')); // times
        put32(e, start);
        put32(e, size);
        put32(e, 0);
        return e;
    };
    QByteArray dir;
    // The root's child is entry 1, the workbook stream; the root holds no mini stream, so it has
    // no start sector and size 0.
    dir += dirEntry(QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0);
    // The stream starts at sector 0 and records its size before the sector padding.
    dir += dirEntry(streamName, 2, 0xFFFFFFFF, 0, streamSize);
    dir += dirEntry(QString(), 0, 0xFFFFFFFF, 0, 0);
    dir += dirEntry(QString(), 0, 0xFFFFFFFF, 0, 0);
    Q_ASSERT(dir.size() == SectorSize);

    QByteArray out;
    out.reserve((totalSectors + 1) * SectorSize);
    // The header is not counted as a sector; what follows is in sector order.
    out += header;
    out += stream;
    out += dir;
    // fatSectors times 128 entries exactly fill the FAT sectors.
    for (quint32 v : fat)
        put32(out, v);
    // DIFAT sectors: 127 FAT sector numbers each, then the next DIFAT sector.
    for (int d = 0; d < difatSectors; ++d) {
        for (int k = 0; k < EntriesPerSector - 1; ++k) {
            // Continues from FAT sector 109, the first one the header could not list.
            const int fatIndex = HeaderDifat + d * (EntriesPerSector - 1) + k;
            put32(out, fatIndex < fatSectors ? firstFat + quint32(fatIndex) : FreeSect);
        }
        // The last DIFAT sector ends the chain.
        put32(out, d + 1 < difatSectors ? firstDifat + quint32(d + 1) : EndOfChain);
    }
    return out;
}
