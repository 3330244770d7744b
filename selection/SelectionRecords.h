#pragma once

#include "Money.h"

#include <QDateTime>
#include <QHash>
#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The marks a photo can carry in 选片.
enum class PhotoMark { Album, Retouch, Extra, Enlarge };
inline size_t qHash(PhotoMark m, size_t seed = 0) { return ::qHash(int(m), seed); }

// One imported photo of an order and the marks it carries.
struct SelectionPhoto
{
    qint64 id = 0;            // T_ImportPhoto.Impt_ID
    QString relativePath;     // under the photo root
    QString sourceName;       // the file's name as imported
    int orientation = 1;
    QSet<PhotoMark> marks;
    int productId = 0;        // the product of the 加片 mark, 0 when none

    bool has(PhotoMark m) const { return marks.contains(m); }
    // Chosen: in the album or sold as 加片.
    bool chosen() const { return has(PhotoMark::Album) || has(PhotoMark::Extra); }
};

// A product a 加片 mark can name (T_PhotoProducts), its price in cents.
struct SelectionProduct
{
    int id = 0;
    QString name, size;
    Money::Cents price = 0;
    bool countsTowardsAllowance = false;
    QString caption() const { return size.isEmpty() ? name : name + QLatin1Char(' ') + size; }
};

// The running line of the selection window.
struct SelectionSummary
{
    int chosen = 0;     // N
    int included = 0;   // M, the allowance
    int beyond = 0;     // K = N - M, never below 0
    int unpriced = 0;   // photos beyond the allowance without a 加片 product
    Money::Cents amount = 0; // X
    QString line() const;
};

// 选片 of one order, without a screen: the photos and their marks, the
// allowance, the money, the session lock and the confirmation.
//
// The allowance (what the package includes) is the sum of the quantities of
// the order's packages' items (T_PhSMembers of the packages on the order's
// detail rows) whose product the studio flagged as counting towards it
// (T_PhotoProducts.Phdt_Allowance, ticked in the package window).
//
// The money: the chosen photos (入册 or 加片) beyond the allowance are sold
// as 加片, each at its product's unit price, in whole cents. The allowance
// covers first the photos that carry no 加片 product, then those that do,
// the cheapest first: so a photo chosen for the album is never charged while
// a 加片 photo is included, and the couple pays for the dearest photos only
// when they went beyond. A photo beyond the allowance must name its product
// before the selection can be confirmed.
//
// One desk at a time holds an order's selection (T_SelectionSession); every
// mark is written as it is made, a draft until 确认选片 writes, in one
// transaction, the marks' session, the one owed row of the 加片 (item 加片,
// seller the employee serving the order's 选片 entry, else the operator),
// and Sele_SN + 1 on the order's detail rows. Confirming again after a
// change moves only the unpaid part of that owed row, and is refused when
// more was paid than the new amount.
class SelectionRecords
{
public:
    // Refusals (a desk holding the order, a rule) are thrown as Refusal with
    // the studio's message; database failures as DbError.
    SelectionRecords(const QString &orderId, const QString &desk = {});

    static QString markName(PhotoMark m);
    static QList<PhotoMark> allMarks() { return {PhotoMark::Album, PhotoMark::Retouch, PhotoMark::Extra, PhotoMark::Enlarge}; }
    static std::optional<PhotoMark> markFromName(const QString &name);
    // This desk, as another desk is told it ("工作站 name").
    static QString thisDesk();
    // Minutes after which a desk that stopped telling it still works loses the session.
    static constexpr int StaleMinutes = 5;

    static QList<SelectionProduct> products();
    static int allowanceOf(const QString &orderId);
    static QString sellerOf(const QString &orderId);

    // The summary of a set of photos against an allowance (the pricing rule above).
    static SelectionSummary summarize(const QList<SelectionPhoto> &photos, int allowance, const QHash<int, Money::Cents> &prices);

    const QString &orderId() const { return m_orderId; }
    const QString &desk() const { return m_desk; }

    // Takes the order's session for this desk, or throws Refusal naming the
    // desk and operator that have it. Reads the photos and their marks.
    void open();
    bool isOpen() const { return m_open; }
    // Tells the other desks this desk still works on it (the window does it every minute).
    void keepAlive();
    // Gives the session back; the marks stay as they are (a draft when unconfirmed).
    void close();

    void reload();
    const QList<SelectionPhoto> &photos() const { return m_photos; }
    int allowance() const { return m_allowance; }
    int confirmations() const { return m_confirmed; }
    bool changedSinceConfirmation() const { return m_changed; }
    SelectionSummary summary() const;
    QHash<int, Money::Cents> prices() const { return m_prices; }

    // Sets or clears a mark, written at once; productId names the product of a 加片 mark.
    void setMark(qint64 photoId, PhotoMark mark, bool on, int productId = 0);
    void toggle(qint64 photoId, PhotoMark mark, int productId = 0);

    // 确认选片: returns the owed row's key (0 when nothing is owed).
    qint64 confirm();

private:
    void requireHeld();
    int indexOf(qint64 photoId) const;

    QString m_orderId;
    QString m_desk;
    bool m_open = false;
    QList<SelectionPhoto> m_photos;
    QHash<int, Money::Cents> m_prices;
    int m_allowance = 0;
    int m_confirmed = 0;
    bool m_changed = false;
};
