#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A Windows-style INI file (sections in square brackets, one key=value pair a
// line) kept as UTF-8 text. Each line is decoded on its own: as UTF-8 when it
// is valid UTF-8, otherwise as GBK (lines from the studio's older Windows
// workstations, whole files or single lines added to a new file). A line that
// is not clean GBK either is written back as the bytes read. Section and
// key names compare without regard to letter case, as the studio's older
// tools expect. A line starting with ";" or "#" is a comment; a ";" after a
// value belongs to the value (an SMS text may hold one). A value holding a
// line break is written quoted, with the break as \n. Every read opens the
// file anew; every write takes a lock file beside it, reads it, changes the
// one key and replaces the file whole (atomically), keeping the other
// sections, keys and comments as they were. A missing file or key reads as
// the default; the file is created only by the first write.
class IniFile
{
public:
    explicit IniFile(QString path);

    const QString &path() const { return m_path; }

    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // "1"/"0" as the old profile functions wrote them; any non-zero integer is true.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    bool hasKey(const QString &section, const QString &key) const;
    QStringList sections() const;

    // False when the file could not be written (lastError() says why).
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);
    QString lastError() const { return m_lastError; }

    struct Line;

private:
    QList<Line> readFileLines() const;
    QStringList readLines() const;

    QString m_path;
    QString m_lastError;
};
