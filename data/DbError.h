#pragma once

#include <QString>
#include <stdexcept>

// The one way a database failure leaves the data layer. Windows catch it at
// the edge of a user action and turn it into an error box (see UiServices);
// whatever ran before the failing statement stays written, as the studio expects.
class DbError : public std::runtime_error
{
public:
    DbError(const QString &message, const QString &statement = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_statement(statement)
    {
    }

    QString message() const { return m_message; }
    QString statement() const { return m_statement; }

private:
    QString m_message;
    QString m_statement;
};

// A save or deletion found its row changed or deleted by another desk since
// the window read it: nothing was written. The message is the one staff see.
class RowConflict : public DbError
{
public:
    enum Kind { Changed, Deleted };

    explicit RowConflict(Kind kind, const QString &statement = {})
        : DbError(defaultText(kind), statement), m_kind(kind)
    {
    }

    Kind kind() const { return m_kind; }
    static QString defaultText(Kind kind)
    {
        return kind == Deleted ? QStringLiteral("该记录已被其他工作站删除，请刷新后重试！")
                               : QStringLiteral("该记录已被其他工作站修改，请刷新后重试！");
    }

private:
    Kind m_kind;
};

// A rule refused the write with the studio's own message (a duplicate number
// found under the table's lock, say): nothing was written.
class Refusal : public DbError
{
public:
    Refusal(const QString &message, const QString &caption)
        : DbError(message), m_caption(caption)
    {
    }
    QString caption() const { return m_caption; }

private:
    QString m_caption;
};
