/*
 * Loads both partners stored under one customer card number, with one T_Customer query per sex,
 * and shows them in two read-only panels. Grade, category and region are stored as keys and are
 * turned into names by further lookups. Panel 0 holds the groom and panel 1 the bride, and each
 * field box is kept by its label so box() can find it.
 */
#include "TFrm_khzlck.h"

#include "Database.h"
#include "DateText.h"
#include "UiServices.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PartnerDetail CoupleDetail::loadPartner(const QString &card, const QString &sex)
{
    PartnerDetail p;
    Database &db = Database::con1();
    // Only the first row for this card and sex is used; with no row the result keeps found false
    // and every field empty.
    const auto row = db.first(QStringLiteral("select * from T_Customer where (Cstm_ID=:card)and(Cstm_Sex=:sex)"),
                              {{"card", card}, {"sex", sex}});
    if (!row)
        return p;
    const QSqlRecord &r = *row;
    p.found = true;
    p.name = r.value(QStringLiteral("Cstm_Name")).toString();
    // A birthday that does not convert to a valid date leaves the variant null, which the panel
    // shows as an empty box.
    const QDateTime birthday = DateText::toDateTime(r.value(QStringLiteral("Cstm_Birthday")));
    if (birthday.isValid())
        p.birthday = birthday.date();
    p.occupation = r.value(QStringLiteral("Cstm_Vocation")).toString();
    p.phone = r.value(QStringLiteral("Cstm_Phone")).toString();
    p.mobile = r.value(QStringLiteral("Cstm_MobilePhone")).toString();
    p.phs = r.value(QStringLiteral("Cstm_MobilePhone1")).toString();
    p.email = r.value(QStringLiteral("Cstm_EMail")).toString();
    p.employer = r.value(QStringLiteral("Cstm_Employer")).toString();
    p.address = r.value(QStringLiteral("Cstm_Address")).toString();
    // A key that names nothing (or no key) gives an empty name.
    auto nameOf = [&](const QString &sql, const QVariant &key) -> QString {
        if (key.isNull() || key.toString().isEmpty())
            return {};
        return db.value(sql, {{"k", key}}).toString();
    };
    p.grade = nameOf(QStringLiteral("select Argd_Name from T_AreaGrade where Argd_ID=:k"), r.value(QStringLiteral("Cstm_Grade")));
    p.category = nameOf(QStringLiteral("select Pkar_Name from T_PrinkArea where Pkar_ID=:k"), r.value(QStringLiteral("Cstm_Kind")));
    // Region names come only from T_VariedKind rows with Kind_Sign 4, so the same key under
    // another sign gives no name.
    p.region = nameOf(QStringLiteral("select Kind_Name from T_VariedKind where (Kind_ID=:k)and(Kind_Sign=4)"),
                      r.value(QStringLiteral("Cstm_Area")));
    return p;
}

CoupleDetail CoupleDetail::load(const QString &card)
{
    // The two queries run one after the other; if either throws, nothing is returned and the
    // caller keeps its default couple.
    return {loadPartner(card, QStringLiteral("男")), loadPartner(card, QStringLiteral("女"))};
}

TFrm_khzlck::TFrm_khzlck(const QString &card, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("客户详细资料"));
    CoupleDetail couple;
    try {
        couple = CoupleDetail::load(card);
    } catch (const DbError &e) {
        // Both panels are still built, with empty boxes, because couple is only assigned after
        // both partners have loaded.
        UiServices::instance().databaseError(this, e);
    }
    auto *panels = new QHBoxLayout;
    panels->addWidget(makePanel(0, QStringLiteral("男客户资料 客户卡号") + card, couple.groom));
    panels->addWidget(makePanel(1, QStringLiteral("女客户资料 客户卡号") + card, couple.bride));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(panels);
    layout->addWidget(close, 0, Qt::AlignRight);
}

QGroupBox *TFrm_khzlck::makePanel(int panel, const QString &title, const PartnerDetail &p)
{
    auto *box = new QGroupBox(title, this);
    auto *form = new QFormLayout(box);
    // Checked before toDate() so a missing birthday shows as empty text instead of passing an
    // invalid date to DateText::date.
    const QString birthday = p.birthday.isNull() ? QString() : DateText::date(p.birthday.toDate());
    const QList<QPair<QString, QString>> fields = {
        {"姓名", p.name},      {"生日", birthday},     {"职业", p.occupation}, {"电话", p.phone},
        {"手机", p.mobile},    {"小灵通", p.phs},      {"电子邮件", p.email},  {"工作单位", p.employer},
        {"住址", p.address},   {"客户等级", p.grade},  {"客户类别", p.category}, {"客户区域", p.region},
    };
    for (const auto &f : fields) {
        auto *e = new QLineEdit(f.second, box);
        e->setReadOnly(true);
        m_boxes[panel].insert(f.first, e);
        form->addRow(f.first, e);
    }
    m_panels[panel] = box;
    return box;
}
