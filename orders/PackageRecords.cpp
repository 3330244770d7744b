/*
 * Implements the package catalogue statements on the first connection: it lists packages and their
 * items, saves, renames and deletes packages, adds and removes items, and runs the
 * create-with-items flow used by registration. Writes that touch both tables run inside
 * db().transaction, and RowConflict reports that a row read earlier is gone. Prices pass through
 * priceValue, which turns typed text into a Money amount or a refusal message. Item names are
 * matched against T_PhotoProducts to find product numbers and the allowance flag.
 */
#include "PackageRecords.h"

#include "Database.h"
#include "Money.h"
#include "KeyedTable.h"
#include "UiServices.h"

namespace {

Database &db() { return Database::con1(); }

// Every package list and byName read these four columns in this order; byName reads them by
// position 0 to 3, so changing this list means changing those reads.
const QString PackageColumns = QStringLiteral("select Phse_ID,Phse_Name,Phse_Price,Phse_Service from T_PhotoSeries");

// Built once on first use; the key Phse_ID is assigned by the database (AutoKey), and save returns
// what insert gives back for a new package.
const KeyedTable &packages()
{
    static const KeyedTable t(QStringLiteral("T_PhotoSeries"), QStringLiteral("Phse_ID"), KeyedTable::AutoKey);
    return t;
}

// A typed package price: blank is no price; otherwise an amount read
// strictly into cents (see Money.h), or the price box's message.
QVariant priceValue(const QString &text, QString *refusal)
{
    // A blank or all-space price stores a null double rather than zero, so a package can have no
    // price. On refusal the result is an invalid QVariant, and callers test refusal rather than
    // the result.
    if (text.trimmed().isEmpty())
        return QVariant(QMetaType(QMetaType::Double));
    const Money::Typed t = Money::read(text);
    if (!t) {
        *refusal = Money::refusalText(t.refusal, QStringLiteral("套系价格"));
        return {};
    }
    return Money::amount(t.value);
}

} // namespace

void PackageRecords::loadById(QSqlQueryModel &model)
{
    db().setQuery(&model, PackageColumns + QStringLiteral(" order by Phse_ID"));
}

void PackageRecords::loadByPrice(QSqlQueryModel &model)
{
    // Packages of one price keep the order they were made in.
    db().setQuery(&model, PackageColumns + QStringLiteral(" order by Phse_Price DESC, Phse_ID"));
}

PackageRecords::Package PackageRecords::byName(const QString &name)
{
    Package p;
    // Names are not unique in the table; ordering by Phse_ID makes the oldest package of that name
    // win.
    const auto r = db().first(PackageColumns + QStringLiteral(" where Phse_Name=:n order by Phse_ID"), {{"n", name}});
    if (!r)
        return p;
    p.id = r->value(0);
    p.name = r->value(1).toString();
    p.price = r->value(2).toDouble();
    p.service = r->value(3).toString();
    return p;
}

QVariant PackageRecords::save(const QSqlRecord &asRead, const QString &name, const QString &priceText, const QString &service)
{
    QString refusal;
    const QVariant price = priceValue(priceText, &refusal);
    // The price is refused before any statement runs, so a bad price writes nothing.
    if (!refusal.isEmpty())
        throw Refusal(refusal, UiServices::captionInfo());
    const QVariantMap values{{QStringLiteral("Phse_Name"), name},
                             {QStringLiteral("Phse_Price"), price},
                             {QStringLiteral("Phse_Service"), service}};
    // An empty record means a new package; otherwise saveRow gets the values as they were read so
    // it can compare them with the stored row.
    if (asRead.isEmpty())
        return packages().insert(values);
    packages().saveRow(asRead, values);
    return asRead.value(QStringLiteral("Phse_ID"));
}

void PackageRecords::remove(const QSqlRecord &asRead)
{
    // The package row is removed first, so if removeRow throws RowConflict the delete of its items
    // never runs.
    db().transaction([&] {
        packages().removeRow(asRead);
        db().exec(QStringLiteral("DELETE FROM T_PhSMembers WHERE Phse_ID=:phseID"), {{"phseID", asRead.value(QStringLiteral("Phse_ID"))}});
    });
}

void PackageRecords::removeByNames(const QStringList &names)
{
    db().transaction([&] {
        for (const QString &name : names) {
            // Several packages can share a name, so every one of them is collected and its items
            // are deleted by key before the packages themselves.
            const QList<QSqlRecord> ids = db().records(QStringLiteral("select Phse_ID from T_PhotoSeries where Phse_Name=:phseName"),
                                                       {{"phseName", name}});
            for (const QSqlRecord &r : ids)
                db().exec(QStringLiteral("DELETE FROM T_PhSMembers WHERE Phse_ID=:phseID"), {{"phseID", r.value(0)}});
            // Zero deleted rows means the name had vanished; the throw inside the transaction also
            // stops the names still left in the list.
            if (db().exec(QStringLiteral("DELETE FROM T_PhotoSeries WHERE Phse_Name=:phseName"), {{"phseName", name}}) == 0)
                throw RowConflict(RowConflict::Deleted); // another desk deleted it: nothing is deleted here
        }
    });
}

void PackageRecords::rename(const QVariant &key, const QString &name)
{
    packages().update(key, {{QStringLiteral("Phse_Name"), name}});
}

void PackageRecords::loadItems(QSqlQueryModel &model, const QVariant &packageKey)
{
    db().setQuery(&model, QStringLiteral("select Phse_ID,Phdt_ID,Phdt_Name,Phdt_MembersCut from T_PhSMembers where Phse_ID=:k"),
                  {{"k", packageKey}});
}

bool PackageRecords::addItem(QWidget *parent, const QVariant &packageKey, const QString &name, const QString &count)
{
    // Only empty text is refused here. A count of spaces passes this test and then fails the
    // integer check below, while "3 " trims to 3 and is accepted.
    if (name.isEmpty() || count.isEmpty()) {
        UiServices::instance().information(parent, QStringLiteral("商品名称 ＆ 数量 不能为空！"));
        return false;
    }
    bool ok = false;
    const int n = count.trimmed().toInt(&ok);
    if (!ok) {
        UiServices::instance().information(parent, QStringLiteral("数量必须是整数！"));
        return false;
    }
    // The package is held while its item goes in: one another desk deleted
    // meanwhile is said (RowConflict), and no item is left without its package.
    db().transaction([&] {
        // Holding the package first means one deleted meanwhile ends the transaction before the
        // insert. The insert writes no Phdt_ID, so items added here have a null product number.
        packages().hold(packageKey);
        db().exec(QStringLiteral("insert into T_PhSMembers (Phse_ID,Phdt_Name,Phdt_MembersCut) values (:k,:n,:c)"),
                  {{"k", packageKey}, {"n", name}, {"c", n}});
    });
    return true;
}

void PackageRecords::removeItem(const QVariant &packageKey, const QVariant &productId, const QString &name, const QVariant &count)
{
    // The table has no key: one row with exactly these values goes. Rows the
    // item window wrote have no product id.
    const QString product = productId.isNull() ? QStringLiteral("Phdt_ID is null") : QStringLiteral("Phdt_ID=:p");
    const QString cut = count.isNull() ? QStringLiteral("Phdt_MembersCut is null") : QStringLiteral("Phdt_MembersCut=:c");
    SqlParams params{{"k", packageKey}, {"n", name}};
    if (!productId.isNull())
        params.insert(QStringLiteral("p"), productId);
    if (!count.isNull())
        params.insert(QStringLiteral("c"), count);
    const QString where = QStringLiteral(" where Phse_ID=:k and Phdt_Name=:n and ") + product + QStringLiteral(" and ") + cut;
    db().transaction([&] {
        // The delete removes every identical row at once, and same is how many there were. For
        // example, three identical rows give same = 3; the loop puts back two, leaving two rows.
        const int same = db().exec(QStringLiteral("delete from T_PhSMembers") + where, params);
        // Another desk took it away already.
        if (same == 0)
            throw RowConflict(RowConflict::Deleted);
        // Identical rows are one item each: put back all but one.
        for (int i = 1; i < same; ++i)
            db().exec(QStringLiteral("insert into T_PhSMembers (Phse_ID,Phdt_ID,Phdt_Name,Phdt_MembersCut) values (:k,:p,:n,:c)"),
                      {{"k", packageKey}, {"p", productId}, {"n", name}, {"c", count}});
    });
}

int PackageRecords::productIdFor(const QString &itemName)
{
    // With several products of one name, the id is whichever row the query yields first; an
    // invalid or null id gives 0.
    const QVariant id = db().value(QStringLiteral("select Phdt_ID from T_PhotoProducts where Phdt_Name=:n"), {{"n", itemName}});
    return id.isValid() && !id.isNull() ? id.toInt() : 0;
}

PackageRecords::CreateResult PackageRecords::create(QWidget *parent, const QString &name, const QString &priceText,
                                                    const QString &service, const QList<PackageItem> &items)
{
    QList<PackageItem> rows;
    // Rows with both name and count blank are dropped; a row with only a count is kept, with its
    // name as typed.
    for (const PackageItem &i : items)
        if (!i.name.trimmed().isEmpty() || !i.count.trimmed().isEmpty())
            rows << i;
    if (rows.isEmpty()) {
        UiServices::instance().information(parent, QStringLiteral("请添加套系内容。"));
        return CreateResult::NoItems;
    }
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const PackageItem &i = rows.at(r);
        bool ok = false;
        i.count.trimmed().toInt(&ok);
        // A blank count passes here and is stored as 1 later. The message numbers rows from 1 and
        // counts only the kept rows.
        if (!ok && !i.count.trimmed().isEmpty()) {
            UiServices::instance().information(parent, QStringLiteral("第 %1 行「%2」的数量必须是整数！").arg(r + 1).arg(i.name.trimmed()));
            return CreateResult::BadItem;
        }
    }
    QString refusal;
    const QVariant price = priceValue(priceText, &refusal);
    if (!refusal.isEmpty()) {
        UiServices::instance().information(parent, refusal);
        return CreateResult::BadPrice;
    }
    bool duplicate = false;
    db().transaction([&] {
        // The name check runs in the same transaction as the inserts; the early return comes
        // before anything is written.
        if (db().value(QStringLiteral("select count(*) from T_PhotoSeries where Phse_Name=:n"), {{"n", name}}).toInt() > 0) {
            duplicate = true;
            return;
        }
        // The new Phse_ID is returned by insert so that the item rows below can refer to it.
        const qint64 id = db().insert(QStringLiteral("INSERT INTO T_PhotoSeries(Phse_Name,Phse_Price,Phse_Service) values (:n,:p,:s)"),
                                      {{"n", name}, {"p", price}, {"s", service}}, QStringLiteral("Phse_ID"));
        for (const PackageItem &i : rows) {
            // An item left without a quantity is one of it.
            const QString count = i.count.trimmed();
            // Each item's product number is looked up by its name, giving 0 when there is none;
            // count.toInt() cannot fail here because every non-blank count was checked above.
            db().exec(QStringLiteral("INSERT INTO T_PhSMembers(Phse_ID,Phdt_ID,Phdt_Name,Phdt_MembersCut) values (:k,:p,:n,:c)"),
                      {{"k", id}, {"p", productIdFor(i.name)}, {"n", i.name}, {"c", count.isEmpty() ? 1 : count.toInt()}});
        }
    });
    if (duplicate) {
        UiServices::instance().error(parent, QStringLiteral("套系名重复，请重新输入！"), UiServices::captionError());
        return CreateResult::DuplicateName;
    }
    UiServices::instance().information(parent, QStringLiteral("套系保存完毕。"));
    return CreateResult::Created;
}

QString PackageRecords::serviceOf(const QString &packageName)
{
    // When names repeat, the oldest package of that name supplies the text.
    return db().value(QStringLiteral("select Phse_Service from T_PhotoSeries where Phse_Name=:n order by Phse_ID"), {{"n", packageName}})
        .toString();
}

void PackageRecords::loadCustomerDetails(QSqlQueryModel &model, const QString &cardId)
{
    db().setQuery(&model,
                  QStringLiteral("select Dtal_ID,Oder_ID,Cstm_ID,Phse_ID,Phse_Name,Sele_SN,Elmt_ID,Elmt_Name,Elmt_FileName,Elmt_Count,"
                                 "Elmt_OldName,Elmt_Sign,Dtal_Remark from T_OrderDetails where Cstm_ID=:c order by Dtal_ID"),
                  {{"c", cardId}});
}

namespace {

// The product of an item: its number when it has one, else the product of its name.
QPair<QString, SqlParams> productOfItem(const QVariant &productId, const QString &itemName)
{
    // A product number of 0 or below counts as none, so the 0 from productIdFor falls back to
    // matching by name.
    if (!productId.isNull() && productId.toInt() > 0)
        return {QStringLiteral("Phdt_ID=:id"), {{"id", productId.toInt()}}};
    return {QStringLiteral("Phdt_Name=:n"), {{"n", itemName}}};
}

} // namespace

std::optional<bool> PackageRecords::countsTowardsAllowance(const QVariant &productId, const QString &itemName)
{
    const auto [where, params] = productOfItem(productId, itemName);
    const auto r = db().first(QStringLiteral("select Phdt_Allowance from T_PhotoProducts where ") + where, params);
    if (!r)
        return std::nullopt;
    // A null flag reads as false.
    return r->value(0).toBool();
}

bool PackageRecords::setCountsTowardsAllowance(const QVariant &productId, const QString &itemName, bool counts)
{
    auto [where, params] = productOfItem(productId, itemName);
    params.insert(QStringLiteral("c"), counts);
    // Returns whether any product row changed; matching by name flags every product that has the
    // name.
    return db().exec(QStringLiteral("update T_PhotoProducts set Phdt_Allowance=:c where ") + where, params) > 0;
}
