/*
 * Builds the selection sheet's report and shows or designs it. reportData reads the order's
 * customer and the seller's name from the database, takes the counts and money from the records'
 * summary, and adds one numbered row per marked photo with its thumbnail, marks, 加片 product and
 * price. print loads the studio's template through studioTemplate and previews the report built
 * from fresh data. design opens the report designer with the same data as its sample. Both use the
 * template file name and the built-in default kept as a Qt resource.
 */
#include "SelectionSheet.h"

#include "Database.h"
#include "DateText.h"
#include "PhotoImport.h"
#include "ReportDesigner.h"
#include "SelectionRecords.h"
#include "Session.h"
#include "Thumbnails.h"
#include "UiServices.h"

#include <QFile>

QString SelectionSheet::templateFile()
{
    return QStringLiteral("xpqrd.txt");
}

QString SelectionSheet::defaultTemplate()
{
    QFile f(QStringLiteral(":/report/xpqrd.txt"));
    // Gives an empty string when the resource cannot be opened.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString SelectionSheet::title()
{
    return QStringLiteral("选片确认单");
}

ReportData SelectionSheet::reportData(const SelectionRecords &records, const QString &photoRoot)
{
    Database &db = Database::con1();
    const SelectionSummary s = records.summary();
    const QString seller = SelectionRecords::sellerOf(records.orderId());
    // When the lookup finds no name, the 选片师 field falls back to the seller's ID, and an empty
    // company name falls back to the application title.
    const QString sellerName =
        db.value(QStringLiteral("select Empe_Name from T_Employee where Empe_ID=:e"), {{"e", seller}}).toString();
    const QString company = Session::current().companyName;
    ReportData d;
    d.fields = {{"订单号", records.orderId()},
                {"客户姓名", db.value(QStringLiteral("select Cstm_Name from T_Order where Oder_ID=:o"), {{"o", records.orderId()}})},
                {"日期", DateText::date(QDate::currentDate())},
                {"已选", s.chosen},
                {"套系含", s.included},
                {"超出", s.beyond},
                {"加片金额", Money::text(s.amount)},
                {"选片师", sellerName.isEmpty() ? seller : sellerName},
                {"公司名称", company.isEmpty() ? Session::applicationTitle() : company}};
    QHash<int, SelectionProduct> products;
    // The products are indexed by id so that each row's product is a single hash lookup.
    for (const SelectionProduct &p : SelectionRecords::products())
        products.insert(p.id, p);
    const ThumbnailCache thumbnails(photoRoot, PhotoImport::orderFolder(records.orderId()));
    int n = 0;
    for (const SelectionPhoto &p : records.photos()) {
        // Unmarked photos get no row, and n counts only the rows written, so 序号 runs 1, 2, 3 with
        // no gaps.
        if (p.marks.isEmpty())
            continue;
        QStringList marks;
        for (PhotoMark m : SelectionRecords::allMarks())
            if (p.has(m))
                marks << SelectionRecords::markName(m);
        // Only a photo marked Extra carries a product; for the others, and for an id not in the
        // hash, the product is default-constructed, and the 单价 cell stays empty whenever its id is
        // 0.
        const SelectionProduct product = p.has(PhotoMark::Extra) ? products.value(p.productId) : SelectionProduct{};
        const QImage picture = thumbnails.get(p.relativePath, p.orientation);
        d.rows << QVariantMap{{"序号", ++n},
                              {"照片", picture.isNull() ? QVariant(QStringLiteral("无法打开")) : QVariant(picture)},
                              {"文件名", p.sourceName},
                              {"标记", marks.join(QLatin1Char(' '))},
                              {"加片产品", product.caption()},
                              {"单价", product.id ? Money::text(product.price) : QString()}};
    }
    return d;
}

std::optional<ReportTemplate> SelectionSheet::studioTemplate(QString *error)
{
    ReportTemplate t;
    // When the template cannot be loaded or created, *error holds the reason and the caller gets
    // nullopt.
    if (!t.loadOrCreate(templateFile(), defaultTemplate(), error))
        return std::nullopt;
    return t;
}

void SelectionSheet::print(QWidget *parent, const SelectionRecords &records, const QString &photoRoot)
{
    QString error;
    const std::optional<ReportTemplate> t = studioTemplate(&error);
    if (!t) {
        UiServices::instance().information(parent, QStringLiteral("选片确认单模板有误，请用“设计报表”修改。\n") + error,
                                           UiServices::captionInfo());
        return;
    }
    Report(*t, reportData(records, photoRoot)).preview(parent, title());
}

void SelectionSheet::design(QWidget *parent, const SelectionRecords &records, const QString &photoRoot)
{
    ReportTemplate t;
    t.loadOrCreate(templateFile(), defaultTemplate());
    ReportDesigner designer(templateFile(), defaultTemplate(), reportData(records, photoRoot), parent);
    designer.exec();
}
