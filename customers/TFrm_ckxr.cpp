/*
 * Builds the card-writing dialog and its two actions. write() checks the typed number, passes it
 * through CardWriting::cardBytes to CardDevice and logs the outcome in the monitor list.
 * resetDevice() resets the device and logs a message chosen by the result code. The number box
 * starts with the current customer's card number when the customer workspace is open.
 */
#include "TFrm_ckxr.h"

#include "CardDevice.h"
#include "UiServices.h"
#include "WindowRegistry.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFrm_ckxr::TFrm_ckxr(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("磁卡写入"));
    m_card = new QLineEdit(this);
    m_card->setMaxLength(CardWriting::MaxCardText); // the device takes no more
    auto *write = new QPushButton(QStringLiteral("写入"), this);
    auto *reset = new QPushButton(QStringLiteral("读写器复位"), this);
    connect(write, &QPushButton::clicked, this, &TFrm_ckxr::write);
    connect(reset, &QPushButton::clicked, this, &TFrm_ckxr::resetDevice);
    auto *monitorBox = new QGroupBox(QStringLiteral("监视信息"), this);
    m_monitor = new QListWidget(monitorBox);
    (new QVBoxLayout(monitorBox))->addWidget(m_monitor);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("写入卡号："), this));
    row->addWidget(m_card, 1);
    row->addWidget(write);
    row->addWidget(reset);
    auto *help = new QLabel(QStringLiteral("使用步骤：\n1. 先输入卡号\n2. 单击写入按钮，听到一声短鸣后\n3. 刷卡即可写入\n"
                                           "友情提示：\n出现异常时可点击复位按钮。"),
                            this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(help);
    layout->addWidget(monitorBox);

    // With the customer workspace open, the current customer's card.
    const auto &ws = WindowRegistry::workspace();
    // The box stays empty unless a current customer exists as well; the text is that customer's
    // 客户卡号 value.
    if (ws.customerDockOpen && ws.currentCustomer)
        m_card->setText(ws.currentCustomer().value(QStringLiteral("客户卡号")).toString());
}

// Copies the monitor's item texts top to bottom, oldest first, since items are only ever appended.
QStringList TFrm_ckxr::monitorLines() const
{
    QStringList out;
    for (int i = 0; i < m_monitor->count(); ++i)
        out << m_monitor->item(i)->text();
    return out;
}

void TFrm_ckxr::write()
{
    UiServices &ui = UiServices::instance();
    const QString number = m_card->text();
    // Whitespace-only input is refused, but a number that passes is written with its spaces kept.
    if (number.trimmed().isEmpty()) {
        ui.error(this, QStringLiteral("卡号不能为空！"), QStringLiteral("错误"));
        m_card->setFocus();
        return;
    }
    if (number.size() > CardWriting::MaxCardText) {
        ui.error(this, QStringLiteral("卡号不能超过255个字符！"), QStringLiteral("错误"));
        m_card->setFocus();
        return;
    }
    const int result = CardDevice::instance().write(2, CardWriting::cardBytes(number));
    // Only 0 counts as written: the box is cleared for the next card, while a failure shows the
    // raw result code and keeps the number for another try.
    if (result == 0) {
        m_monitor->addItem(QStringLiteral("卡号：") + number + QStringLiteral("已成功写入！"));
        m_card->clear();
    } else {
        ui.information(this, QString::number(result));
        m_monitor->addItem(QStringLiteral("写卡失败！"));
    }
}

void TFrm_ckxr::resetDevice()
{
    const int result = CardDevice::instance().reset(1);
    // Each reset adds exactly one line: 0, -10 and every other result map to three different
    // messages.
    m_monitor->addItem(result == 0     ? QStringLiteral("复位成功！")
                       : result == -10 ? QStringLiteral("打开读写器错误！")
                                       : QStringLiteral("无法打开读写器！"));
}
