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
