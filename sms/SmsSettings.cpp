/*
 * Keeps the SMS send mode and the device and gateway settings in the program's configuration, and
 * backs the send-mode dialog, the settings page, the template page and the balance query. The
 * send-mode dialog saves "外网" only after gatewayOpens has opened a session with the stored gateway
 * settings. The template page edits T_NoteCommUse through SmsTemplates: a change or removal
 * matches the row on the name and content it last read, so a row another desk altered is left
 * alone. The balance query runs on a detached thread, formats the answer with textFor and hands it
 * back to the event loop.
 */
#include "SmsSettings.h"

#include "AppConfig.h"
#include "Database.h"
#include "NetSmsSender.h"
#include "Session.h"
#include "SmsComposer.h"
#include "SmsLinkProtocol.h"
#include "SmsWidgets.h"
#include "UiServices.h"
#include "vantrel.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

#include <thread>

namespace {
// Holds the send mode ("model") as well as the gateway's address, user name and password.
const QString netSection = QStringLiteral("NoteSendNET");
// Holds the device keys comm, Bits and Center.
const QString deviceSection = QStringLiteral("NoteSend");

// A function-local static, built on first use. It stays empty until setGatewayCheck fills it, so
// gatewayOpens tries a real gateway until then.
SmsSendMode::GatewayCheck &gatewayCheck()
{
    static SmsSendMode::GatewayCheck check;
    return check;
}
} // namespace

bool SmsSendMode::storedIsNet()
{
    // Only the exact text "外网" counts as the net. A missing key or any other value means the local
    // device.
    return AppConfig::readString(netSection, QStringLiteral("model")) == QStringLiteral("外网");
}

void SmsSendMode::setGatewayCheck(GatewayCheck check)
{
    gatewayCheck() = std::move(check);
}

// A check installed by setGatewayCheck gets the configured address, user name and password.
// Otherwise a real session is opened and closed again at once, so the result says only whether it
// opened.
bool SmsSendMode::gatewayOpens()
{
    const NetSmsSender::Gateway g = NetSmsSender::configuredGateway();
    if (gatewayCheck())
        return gatewayCheck()(g.address, g.userName, g.password);
    QXTEL_HANDLE h = NetSmsSender::openSession(g);
    // A null handle means the session did not open.
    if (!h)
        return false;
    qxtelClose(h); // only the check was wanted
    return true;
}

// ---------------------------------------------------------------------------

TFrm_xzfsms::TFrm_xzfsms(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrm_xzfsms"));
    setWindowTitle(QStringLiteral("选择短信发送模式"));
    setModal(true);
    setMinimumWidth(320);
    auto *layout = new QVBoxLayout(this);
    m_local = new QRadioButton(QStringLiteral("本地短信设备发送"), this);
    m_net = new QRadioButton(QStringLiteral("外网发送"), this);
    layout->addWidget(m_local);
    layout->addWidget(m_net);
    // The only button. Which radio button starts checked follows the stored mode, read on the next
    // line.
    addButtonRow(this, layout, {{QStringLiteral("确定"), [this] { confirm(); }}});
    (SmsSendMode::storedIsNet() ? m_net : m_local)->setChecked(true);
}

// Choosing the net is saved only once the gateway opens. If it does not open, the stored mode
// stays as it was and the dialog stays open. Choosing the local device writes "内网" without any
// check.
void TFrm_xzfsms::confirm()
{
    if (m_net->isChecked()) {
        // gatewayOpens blocks the GUI thread until the open returns, so the wait cursor shows the
        // delay. It is restored before the message box appears.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool opens = SmsSendMode::gatewayOpens();
        QApplication::restoreOverrideCursor();
        if (!opens) {
            UiServices::instance().information(nullptr, QStringLiteral("无法打开短信接口"));
            return;
        }
        AppConfig::writeString(netSection, QStringLiteral("model"), QStringLiteral("外网"));
    } else {
        AppConfig::writeString(netSection, QStringLiteral("model"), QStringLiteral("内网"));
    }
    accept();
}

// ---------------------------------------------------------------------------

TF_com_set::TF_com_set(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TF_com_set"));
    auto *layout = new QVBoxLayout(this);
    auto *device = new QGroupBox(QStringLiteral("内网短信设置"), this);
    auto *df = new QFormLayout(device);
    m_port = new QComboBox(device);
    m_port->setEditable(true);
    m_rate = new QComboBox(device);
    m_rate->setEditable(true);
    m_centre = new QLineEdit(device);
    df->addRow(QStringLiteral("COM设定:"), m_port);
    df->addRow(QStringLiteral("频率设定:"), m_rate);
    df->addRow(QStringLiteral("短信中心设定:"), m_centre);
    layout->addWidget(device);
    auto *net = new QGroupBox(QStringLiteral("外网短信设置"), this);
    auto *nf = new QFormLayout(net);
    m_address = new QLineEdit(net);
    m_user = new QLineEdit(net);
    m_password = new QLineEdit(net);
    m_password->setEchoMode(QLineEdit::Password);
    nf->addRow(QStringLiteral("网址:"), m_address);
    nf->addRow(QStringLiteral("用户名:"), m_user);
    nf->addRow(QStringLiteral("密码:"), m_password);
    layout->addWidget(net);
    addButtonRow(this, layout, {{QStringLiteral("读取现在的配置"), [this] { readSettings(); }},
                                {QStringLiteral("保存"), [this] { saveSettings(); }}});
    layout->addStretch();
}

// The boxes are filled only when this runs. The constructor leaves them empty.
void TF_com_set::readSettings()
{
    m_port->setCurrentText(AppConfig::readString(deviceSection, QStringLiteral("comm")));
    m_rate->setCurrentText(AppConfig::readString(deviceSection, QStringLiteral("Bits")));
    m_centre->setText(AppConfig::readString(deviceSection, QStringLiteral("Center")));
    m_address->setText(AppConfig::readString(netSection, QStringLiteral("address")));
    m_user->setText(AppConfig::readString(netSection, QStringLiteral("username")));
    m_password->setText(AppConfig::readString(netSection, QStringLiteral("password")));
}

// Writes all six keys in both sections as they stand in the boxes, with no checks, then confirms.
void TF_com_set::saveSettings()
{
    AppConfig::writeString(deviceSection, QStringLiteral("comm"), m_port->currentText());
    AppConfig::writeString(deviceSection, QStringLiteral("Bits"), m_rate->currentText());
    AppConfig::writeString(deviceSection, QStringLiteral("Center"), m_centre->text());
    AppConfig::writeString(netSection, QStringLiteral("address"), m_address->text());
    AppConfig::writeString(netSection, QStringLiteral("username"), m_user->text());
    AppConfig::writeString(netSection, QStringLiteral("password"), m_password->text());
    UiServices::instance().information(this, QStringLiteral("保存成功!"));
}

// ---------------------------------------------------------------------------

void SmsTemplates::add(const QString &name, const QString &content)
{
    // There is no check for an existing template of the same name.
    Database::con1().exec(QStringLiteral("insert into T_NoteCommUse (Ncus_Style,Ncus_Content) values (:n,:c)"),
                          {{"n", name}, {"c", content}});
}

// The stored content can be NULL, and the page shows NULL as an empty text. The second branch
// therefore lets an empty old content match a NULL row, which the plain equality cannot do. For
// example, oldContent "" matches a row whose Ncus_Content is NULL. The old content is bound under
// a second name for its second use in the statement.
SmsTemplates::Outcome SmsTemplates::change(const QString &oldName, const QString &oldContent, const QString &name,
                                           const QString &content)
{
    // Only the template as it was read: one another desk changed or removed
    // meanwhile is not overwritten.
    const int n = Database::con1().exec(
        QStringLiteral("update T_NoteCommUse set Ncus_Style=:n, Ncus_Content=:c where Ncus_Style=:on and "
                       "((Ncus_Content=:oc) or (Ncus_Content is null and :oc2=''))"),
        {{"n", name}, {"c", content}, {"on", oldName}, {"oc", oldContent}, {"oc2", oldContent}});
    // n counts the rows changed. Zero means the template no longer has the name and content that
    // were read.
    return n > 0 ? Outcome::Done : Outcome::ChangedMeanwhile;
}

SmsTemplates::Outcome SmsTemplates::remove(const QString &name, const QString &content)
{
    // Matches on the same condition as change: name plus content, with empty text matching NULL.
    // Zero rows deleted means another desk got there first.
    const int n = Database::con1().exec(
        QStringLiteral("delete from T_NoteCommUse where Ncus_Style=:n and ((Ncus_Content=:c) or (Ncus_Content is null and :c2=''))"),
        {{"n", name}, {"c", content}, {"c2", content}});
    return n > 0 ? Outcome::Done : Outcome::ChangedMeanwhile;
}

TF_dxmb::TF_dxmb(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TF_dxmb"));
    auto *layout = new QHBoxLayout(this);
    auto *listGroup = new QGroupBox(QStringLiteral("模板列表"), this);
    auto *lg = new QVBoxLayout(listGroup);
    m_grid = new QTableView(listGroup);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_model = new QSqlQueryModel(this);
    m_grid->setModel(m_model);
    // Moving the selection refreshes the name and content boxes.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { showCurrent(); });
    lg->addWidget(m_grid);
    listGroup->setFixedWidth(190);
    layout->addWidget(listGroup);

    auto *right = new QVBoxLayout;
    auto *content = new QGroupBox(QStringLiteral("模板内容"), this);
    auto *cl = new QVBoxLayout(content);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("模板名称"), content));
    m_name = new QLineEdit(content);
    nameRow->addWidget(m_name, 1);
    cl->addLayout(nameRow);
    m_content = new LimitedTextEdit(content);
    cl->addWidget(m_content, 1);
    auto *lengthRow = new QHBoxLayout;
    lengthRow->addWidget(new QLabel(QStringLiteral("短信长度："), content));
    m_length = new QLabel(QStringLiteral("0"), content);
    lengthRow->addWidget(m_length);
    lengthRow->addWidget(new QLabel(QStringLiteral("(最多"), content));
    auto *limit = new QLabel(QString::number(SmsComposer::MaxLength), content);
    limit->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    lengthRow->addWidget(limit);
    lengthRow->addWidget(new QLabel(QStringLiteral("个汉字)"), content));
    lengthRow->addStretch();
    cl->addLayout(lengthRow);
    right->addWidget(content, 1);
    auto *buttons = new QHBoxLayout;
    // button() finds these by their caption. The captions used in the connect calls and in setMode
    // must match these exactly, or button() returns null.
    for (const char *c : {"进行设定", "添加", "编辑", "删除", "保存", "放弃"}) {
        auto *b = new QPushButton(QString::fromUtf8(c), this);
        buttons->addWidget(b);
        m_buttons << b;
    }
    right->addLayout(buttons);
    layout->addLayout(right, 1);

    // Runs before the key is handled, so the label shows the length as it was before that key.
    // showCurrent and addNew also set the label.
    m_content->beforeKey = [this] { m_length->setText(QString::number(SmsComposer::length(m_content->toPlainText()))); };
    connect(button(QStringLiteral("进行设定")), &QPushButton::clicked, this, &TF_dxmb::openList);
    connect(button(QStringLiteral("添加")), &QPushButton::clicked, this, &TF_dxmb::addNew);
    connect(button(QStringLiteral("编辑")), &QPushButton::clicked, this, &TF_dxmb::editCurrent);
    connect(button(QStringLiteral("删除")), &QPushButton::clicked, this, &TF_dxmb::removeCurrent);
    connect(button(QStringLiteral("保存")), &QPushButton::clicked, this, &TF_dxmb::save);
    connect(button(QStringLiteral("放弃")), &QPushButton::clicked, this, &TF_dxmb::cancel);
    // Because m_open is still false, only "进行设定" starts enabled.
    setMode(Mode::Browse);
}

// Linear search over the six buttons by caption. Returns null when no caption matches.
QPushButton *TF_dxmb::button(const QString &caption) const
{
    for (QPushButton *b : m_buttons)
        if (b->text() == caption)
            return b;
    return nullptr;
}

// While editing, the grid is disabled, so the current row cannot move under an edit. "添加" needs
// the list to be opened, and "编辑" and "删除" need a current row.
void TF_dxmb::setMode(Mode mode)
{
    m_mode = mode;
    const bool editing = mode != Mode::Browse;
    const bool hasRow = m_open && m_grid->currentIndex().isValid();
    m_name->setReadOnly(!editing);
    m_content->setReadOnly(!editing);
    m_grid->setEnabled(!editing);
    button(QStringLiteral("添加"))->setEnabled(m_open && !editing);
    button(QStringLiteral("编辑"))->setEnabled(hasRow && !editing);
    button(QStringLiteral("删除"))->setEnabled(hasRow && !editing);
    button(QStringLiteral("保存"))->setEnabled(editing);
    button(QStringLiteral("放弃"))->setEnabled(editing);
}

void TF_dxmb::reload(const QString &select)
{
    try {
        Database::con1().setQuery(m_model, QStringLiteral("SELECT Ncus_Style AS 模板名称, Ncus_Content FROM T_NoteCommUse order by Ncus_Style"));
        // The model fetches lazily. Fetching every row lets rowCount and the name search below see
        // the whole table.
        while (m_model->canFetchMore())
            m_model->fetchMore();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
        // On a database error m_open and the mode are left as they were.
        return;
    }
    m_open = true;
    m_grid->setColumnHidden(1, true);
    // Starts at row 0, so the first row is chosen when `select` is empty or not found. If several
    // rows share the name, the last one wins.
    int row = 0;
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (m_model->record(r).value(0).toString() == select)
            row = r;
    if (m_model->rowCount() > 0)
        m_grid->selectRow(row);
    // With no rows there is no current index, and showCurrent clears the boxes.
    showCurrent();
    setMode(Mode::Browse);
}

void TF_dxmb::openList()
{
    reload({});
}

void TF_dxmb::showCurrent()
{
    const QModelIndex cur = m_grid->currentIndex();
    // With no current row, an empty record yields empty strings for both boxes.
    const QSqlRecord r = cur.isValid() ? m_model->record(cur.row()) : QSqlRecord();
    m_name->setText(r.value(0).toString());
    m_content->setPlainText(r.value(1).toString());
    m_length->setText(QString::number(SmsComposer::length(m_content->toPlainText())));
}

void TF_dxmb::addNew()
{
    m_name->clear();
    m_content->clear();
    m_length->setText(QStringLiteral("0"));
    setMode(Mode::Insert);
    m_name->setFocus();
}

void TF_dxmb::editCurrent()
{
    if (!m_grid->currentIndex().isValid())
        return;
    // Keeps the row as it was read, so save can tell whether another desk changed it meanwhile.
    m_oldName = m_name->text();
    m_oldContent = m_content->toPlainText();
    setMode(Mode::Modify);
    m_content->setFocus();
}

void TF_dxmb::removeCurrent()
{
    if (!m_grid->currentIndex().isValid())
        return;
    try {
        // Uses the name and content shown in the boxes. In browse mode these are the current row's
        // values.
        if (SmsTemplates::remove(m_name->text(), m_content->toPlainText()) == SmsTemplates::Outcome::ChangedMeanwhile)
            UiServices::instance().warning(this, QStringLiteral("该模板已被其他用户修改或删除，请重新进行设定！"));
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    // Reloads in every case, after a conflict or an error too, so the grid shows the table as it
    // now stands.
    reload({});
}

// On a database error it returns while still editing, so the typed text is kept. On a conflict it
// drops the edit and reselects the old name. On success it reselects the name that was saved.
void TF_dxmb::save()
{
    const QString name = m_name->text(), content = m_content->toPlainText();
    try {
        if (m_mode == Mode::Insert) {
            SmsTemplates::add(name, content);
        } else if (m_mode == Mode::Modify) {
            if (SmsTemplates::change(m_oldName, m_oldContent, name, content) == SmsTemplates::Outcome::ChangedMeanwhile) {
                UiServices::instance().warning(this, QStringLiteral("该模板已被其他用户修改或删除，请重新进行设定！"));
                reload(m_oldName);
                return;
            }
        }
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
        return;
    }
    reload(name);
}

void TF_dxmb::cancel()
{
    // The grid stayed disabled while editing, so the current row is still the one the edit began
    // from.
    showCurrent();
    setMode(Mode::Browse);
}

// ---------------------------------------------------------------------------

QString SmsBalance::textFor(int result, const QString &errorText)
{
    if (result >= 0)
        return QStringLiteral("网络短信余额：%1条").arg(result);
    if (result == QXTEL_ERR_NETWORK)
        return QStringLiteral("无法连接短信网关，请检查外网短信设置！");
    if (result == -1 && errorText.isEmpty())
        return QStringLiteral("短信网关没有返回余额！");
    return QStringLiteral("查询余额失败：%1").arg(errorText);
}

// The gateway settings are read on the calling thread before the worker starts. The detached
// worker is never joined.
void SmsBalance::fetch(QObject *context, std::function<void(const QString &)> done)
{
    const NetSmsSender::Gateway g = NetSmsSender::configuredGateway();
    QPointer<QObject> guard(context);
    std::thread([g, guard, done = std::move(done)] {
        QString text;
        QXTEL_HANDLE h = NetSmsSender::openSession(g);
        if (!h) {
            text = textFor(QXTEL_ERR_NETWORK, {});
        } else {
            const int result = qxtelQueryAccount(h);
            // The error text is read only for a negative result, and before qxtelClose, since it
            // comes from the handle.
            text = textFor(result, result < 0 ? fromGbk(QByteArray(qxtelGetErrorText(h))) : QString());
            qxtelClose(h);
        }
        // Posted to the application object with a queued connection, so `done` runs on the main
        // event loop. The guard skips it if `context` was destroyed meanwhile.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done, text] {
                if (guard)
                    done(text);
            },
            Qt::QueuedConnection);
    }).detach();
}

// With no parent, the application serves as the fetch's context. In that case `owner` is null and
// the box opens without a parent.
void SmsBalance::showBalance(QWidget *parent)
{
    QPointer<QWidget> owner(parent);
    fetch(parent ? static_cast<QObject *>(parent) : QCoreApplication::instance(), [owner](const QString &text) {
        Session::current().netBalanceText = text;
        UiServices::instance().information(owner, text, QStringLiteral("余额"));
    });
}
