#pragma once

#include <QList>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class QWidget;

// One item of a package (商品 and 数量) as typed or stored.
struct PackageItem
{
    QString name;
    QString count; // as typed; stored as an integer
};

// The statements and rules of the package catalogue: packages
// (T_PhotoSeries), their items (T_PhSMembers) and the products an item name
// is matched against (T_PhotoProducts, only read). Used by the maintenance
// windows, the package dialog and order registration.
namespace PackageRecords {

// Columns of the package lists: Phse_ID, Phse_Name (套系名称), Phse_Price (套系价格), Phse_Service.
// The maintenance windows list packages by their key, order registration by descending price.
void loadById(QSqlQueryModel &model);
void loadByPrice(QSqlQueryModel &model);

// One package as registration reads it; an invalid id when no package has that name.
struct Package
{
    QVariant id;
    QString name;
    double price = 0;
    QString service;
};
Package byName(const QString &name);

// Maintenance window: insert (an empty asRead) or update a package read
// earlier as the list shows it (Phse_ID, Phse_Name, Phse_Price,
// Phse_Service); the price is read from its text strictly into cents (null
// when empty; text that is no amount throws Refusal with the price box's
// message and writes nothing). An update
// writes only what was changed, and only while the package still holds what
// was read: another desk's change or deletion meanwhile throws RowConflict
// and writes nothing. Returns the key.
QVariant save(const QSqlRecord &asRead, const QString &name, const QString &priceText, const QString &service);
// Deletes a package read earlier and its items, in one transaction; refused
// with RowConflict (nothing deleted) when another desk changed or deleted it.
void remove(const QSqlRecord &asRead);
// Deletes the packages of these names and their items, in one transaction;
// RowConflict (nothing deleted) when one of them is gone already.
void removeByNames(const QStringList &names);
// Renames a package in place (the item window's list); RowConflict when
// another desk deleted it.
void rename(const QVariant &key, const QString &name);

// Items: Phse_ID, Phdt_ID, Phdt_Name (商品名称), Phdt_MembersCut (数量).
void loadItems(QSqlQueryModel &model, const QVariant &packageKey);
// The item window's 添加: both texts must be non-empty, else "商品名称 ＆ 数量 不能为空！"
// and false; a quantity that is not an integer is refused with "数量必须是整数！".
// A package another desk deleted meanwhile gets no item: RowConflict.
bool addItem(QWidget *parent, const QVariant &packageKey, const QString &name, const QString &count);
// Removes one item row, identified by all of its values (the table has no
// key); RowConflict when another desk removed it already.
void removeItem(const QVariant &packageKey, const QVariant &productId, const QString &name, const QVariant &count);

// The product of that name, 0 when none.
int productIdFor(const QString &itemName);

// 计入选片张数: whether the product an item names (by its number, else by its
// name) counts towards the photos a package includes in 选片; nullopt when
// the item names no product. Setting it flags the product for every package
// that holds it; false when there is no such product.
std::optional<bool> countsTowardsAllowance(const QVariant &productId, const QString &itemName);
bool setCountsTowardsAllowance(const QVariant &productId, const QString &itemName, bool counts);

// Creating a package from order registration: refuses an empty item list
// ("请添加套系内容。"), a quantity that is no whole number (naming its row),
// a price that is no amount (the price box's message) or a name that exists
// ("套系名重复，请重新输入！", caption "错误") and writes nothing then;
// otherwise writes the package and its items in one transaction (the name
// check included; an item without a quantity is one of it) and shows
// "套系保存完毕。".
enum class CreateResult { Created, NoItems, DuplicateName, BadItem, BadPrice };
CreateResult create(QWidget *parent, const QString &name, const QString &priceText, const QString &service,
                    const QList<PackageItem> &items);

// The customer package-details window: the service text of the package of
// exactly that name (empty when none), and the order details of a card
// (Oder_ID 订单号, Elmt_Name 商品名称, Elmt_Count 数量).
QString serviceOf(const QString &packageName);
void loadCustomerDetails(QSqlQueryModel &model, const QString &cardId);

} // namespace PackageRecords
