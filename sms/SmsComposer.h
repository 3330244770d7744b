#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The rules of the SMS window, apart from the screen: the recipient list
// with its check marks, the templates, the length rule and queuing.
class SmsComposer
{
public:
    // One UCS-2 message; the template page keeps its texts within it.
    static constexpr int MaxLength = 70;
    // What the SMS window takes: a long text goes as one concatenated
    // message of up to ten parts.
    static constexpr int MaxLongLength = 670;

    struct Recipient
    {
        QString text;
        bool checked = false;
        bool optedOut = false; // the customer's 不接收短信: never ticked
    };
    QList<Recipient> recipients;

    // Appends a number, unchecked; an empty text adds nothing.
    void add(const QString &number, bool optedOut = false);
    // Ticks the unticked and unticks the ticked; a number whose customer
    // refuses SMS stays unticked.
    void invertChecks();
    void clear() { recipients.clear(); }

    // Length as staff count it: one per character, Chinese or Latin.
    static int length(const QString &text);
    // Whether a typed character may still be added to a text of that length.
    static bool acceptsTyping(int currentLength, int limit = MaxLength) { return currentLength < limit; }
    // The SMS window's live count: "共N字，分M条发送" (M as the text goes out:
    // 160 a message for the GSM alphabet, 70 for Chinese; longer texts in
    // parts of 153 or 67).
    static QString countText(const QString &text);

    static QStringList templateNames();
    static std::optional<QString> templateText(const QString &name);

    enum class SendResult { NothingToSend, TextNotCarriable, Queued };
    // Queues one row per checked entry whose text is not blank; those
    // entries leave the list, and so do blank ones. Unchecked entries are not
    // sent and stay in the list (`keptNumbers` names them, for the window to
    // say so; `optedOutNumbers` names those whose customer refuses SMS). A text the link to the SMS program cannot carry is refused
    // whole (TextNotCarriable, nothing queued). A database failure stops the
    // loop (thrown as DbError): the entries handled so far are queued and
    // gone, the rest stay. On success the link's send timer is armed.
    SendResult send(const QString &text, int *queuedCount = nullptr, QStringList *keptNumbers = nullptr,
                    QStringList *optedOutNumbers = nullptr);

    // "|END" ends a message on the link to the SMS program: a text holding
    // it would arrive cut short, so it is never queued.
    static bool carriable(const QString &text);
    static QString notCarriableText();
    // What the window says about the numbers "发送" left in the list: those
    // not ticked, and those whose customer refuses SMS, each named as such.
    static QString keptText(int queued, const QStringList &keptNumbers, const QStringList &optedOutNumbers = {});

    // Called once for every row queued: the reminder panel counts them.
    static void setQueuedHook(std::function<void()> hook);
};

// The number generator's rule: every number from first to last, inclusive.
namespace PhoneRange {
// The most numbers the generator lists at once: a number segment of ten
// thousand. A mistyped range (a billion numbers) would freeze the desk and,
// once sent, fill the queue.
constexpr qint64 MaxNumbers = 10000;
// Both texts are whole numbers.
bool valid(const QString &first, const QString &last);
// How many numbers the range holds (0 when last is below first or a text is
// not a whole number).
qint64 count(const QString &first, const QString &last);
// False when either text is not a whole number. `each` receives the number
// as written and the progress percentage (100 when first equals last), and
// returns false to stop early.
bool generate(const QString &first, const QString &last, const std::function<bool(const QString &, int)> &each);
} // namespace PhoneRange
