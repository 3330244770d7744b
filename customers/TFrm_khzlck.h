#pragma once

#include <QDialog>
#include <QHash>
#include <QVariant>

class QGroupBox;
class QLineEdit;

// One partner of a couple as the detail view shows it.
struct PartnerDetail
{
    bool found = false;
    QString name, occupation, phone, mobile, phs, email, employer, address;
    QVariant birthday; // null when empty
    QString grade, category, region;
};

// What the detail view reads for a card number: the groom ("男") and the bride
// ("女"); a missing partner is empty, a third row of the card is never shown.
struct CoupleDetail
{
    PartnerDetail groom, bride;
    static CoupleDetail load(const QString &card);
    static PartnerDetail loadPartner(const QString &card, const QString &sex);
};

// The customer detail view ("客户详细资料"): both partners of one card number
// side by side, read-only.
class TFrm_khzlck : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_khzlck(const QString &card, QWidget *parent = nullptr);

    QGroupBox *groomPanel() const { return m_panels[0]; }
    QGroupBox *bridePanel() const { return m_panels[1]; }
    // The box of a field ("姓名", "生日", "等级" ...) of a panel (0 groom, 1 bride).
    QLineEdit *box(int panel, const QString &field) const { return m_boxes[panel].value(field); }

private:
    QGroupBox *makePanel(int panel, const QString &title, const PartnerDetail &p);

    QGroupBox *m_panels[2] = {nullptr, nullptr};
    QHash<QString, QLineEdit *> m_boxes[2];
};
