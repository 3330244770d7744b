#include "Schema.h"

#include "Dialect.h"

namespace {

using T = ColumnType;

// Version 12, 选片: the marks the couple makes on the photos of an order
// (T_PhotoSelection: one row per photo and mark; Phdt_ID the product of a
// 加片 mark; Psel_Session the confirmation that last wrote it, the next one
// while a draft) and one row per order that held a selection
// (T_SelectionSession: the desk that has it open and since when, how often
// it was confirmed, the owed row its 加片 went to and whether marks changed
// since). The product flag and the photo columns are added to their tables
// by the database as missing columns.
QList<TableDef> photoSelectionTables()
{
    return {
        {"T_PhotoSelection",
         {{"Psel_ID", T::AutoNumber},     {"Oder_ID", T::Text},          {"Impt_ID", T::Integer},
          {"Psel_Mark", T::Text},         {"Phdt_ID", T::Integer},       {"Psel_Session", T::Integer},
          {"Psel_Date", T::Date}}},
        {"T_SelectionSession",
         {{"Slss_ID", T::AutoNumber},     {"Oder_ID", T::Text},          {"Slss_Desk", T::Text},
          {"Slss_OperatorID", T::Text},   {"Slss_Since", T::Date},       {"Slss_Seen", T::Date},
          {"Slss_Confirmed", T::Integer}, {"Octl_ID", T::Integer},       {"Slss_Changed", T::YesNo}}},
    };
}

QList<IndexDef> photoSelectionIndexes()
{
    return {
        // A photo is imported into an order once, whatever two desks do.
        {"ux_importphoto_hash", "T_ImportPhoto", {"Oder_ID", "Impt_Hash"}, true},
        {"ux_photoselection_mark", "T_PhotoSelection", {"Oder_ID", "Impt_ID", "Psel_Mark"}, true},
        {"ux_selectionsession_order", "T_SelectionSession", {"Oder_ID"}, true},
    };
}

QStringList photoSelectionStep(const Dialect &dialect)
{
    QStringList out;
    for (const TableDef &t : photoSelectionTables())
        out << Schema::createTable(t, dialect).replace(QStringLiteral("CREATE TABLE "), QStringLiteral("CREATE TABLE IF NOT EXISTS "));
    for (const IndexDef &i : photoSelectionIndexes())
        out << Schema::createIndex(i).replace(QStringLiteral("INDEX "), QStringLiteral("INDEX IF NOT EXISTS "));
    return out;
}

QList<TableDef> buildTables()
{
    return QList<TableDef>{
        // Customers and cards
        {"T_Customer",
         {{"Psnl_ID", T::AutoNumber},     {"Cstm_ID", T::Text},          {"Cstm_Name", T::Text},
          {"Cstm_Sex", T::Text},          {"Cstm_Birthday", T::Date},    {"Cstm_MarryDate", T::Date},
          {"Cstm_Vocation", T::Text},     {"Cstm_Phone", T::Text},       {"Cstm_MobilePhone", T::Text},
          {"Cstm_MobilePhone1", T::Text}, {"Cstm_EMail", T::Text},       {"Cstm_Grade", T::Integer},
          {"Cstm_Kind", T::Integer},      {"Cstm_Employer", T::Text},    {"Cstm_Address", T::Text},
          {"Cstm_Introducer", T::Text},   {"Cstm_IntroID", T::Text},     {"Cstm_Area", T::Integer},
          {"Cstm_Origin", T::Integer},    {"Cstm_pic", T::Picture},      {"Cstm_Remark", T::Memo},
          // 不接收短信: the customer asked not to get SMS (added in version 7).
          {"Cstm_NoSms", T::YesNo}}},
        {"T_LatencyClient",
         {{"Id", T::AutoNumber},          {"Cstm_id", T::Text},          {"Cstm_name", T::Text},
          {"Cstm_sex", T::Text},          {"Cstm_phone", T::Text},       {"Cstm_mobilephone", T::Text},
          {"Cstm_address", T::Text},      {"Oder_phykind", T::Text},     {"Oder_money", T::Number},
          {"Phse_name", T::Text},         {"Oder_salesmanid", T::Text},  {"Cstm_date", T::Date}}},
        // SubC_ID tells apart sub-cards issued twice under one number (added in version 2).
        {"T_SubCard",
         {{"Pant_Card", T::Text},         {"SubC_Card", T::Text},        {"Grnt_Date", T::Date},
          {"Revk_Flag", T::YesNo},        {"Revk_Date", T::Date},        {"Revk_ManID", T::Text},
          {"SubC_Remark", T::Text},       {"SubC_ID", T::AutoNumber}}},
        {"T_CustomerPoint",
         {{"Cmpt_ID", T::AutoNumber},     {"Cstm_ID", T::Text},          {"Cstm_Point", T::Number},
          {"Cmpt_Date", T::Date},         {"Cmpt_Cause", T::Memo},       {"Cmpt_OperatorID", T::Text}}},

        // Classification lists
        {"T_VariedKind",
         {{"Kind_ID", T::AutoNumber},     {"Kind_Name", T::Text},        {"Kind_Sign", T::Integer},
          {"Kind_Remark", T::Text}}},
        {"T_AreaGrade",
         {{"Argd_ID", T::AutoNumber},     {"Argd_Name", T::Text},        {"Argd_Start", T::Number},
          {"Argd_End", T::Number},        {"Argd_Remark", T::Text}}},
        {"T_PrinkArea",
         {{"Pkar_ID", T::AutoNumber},     {"Pkar_Name", T::Text},        {"Argd_ID", T::Integer},
          {"Pkar_Remark", T::Text}}},

        // Staff
        {"T_Employee",
         {{"Empe_ID", T::Text},           {"Empe_Name", T::Text},        {"Empe_Sex", T::Text},
          {"Empe_Birthday", T::Date},     {"Empe_Phyle", T::Text},       {"Empe_Job", T::Integer},
          {"Empe_IDCard", T::Text},       {"Empe_Phone", T::Text},       {"Empe_MobiPhone", T::Text},
          {"Empe_RingPhone", T::Text},    {"Empe_Address", T::Text},     {"Empe_Email", T::Text},
          {"Empe_JoinDate", T::Date},     {"Empe_DeptID", T::Integer},   {"Empe_IsOperator", T::YesNo},
          {"Empe_Remark", T::Text}}},
        {"T_Operator", {{"Oper_ID", T::Text}, {"Oper_Name", T::Text}, {"Oper_Pwd", T::Text}}},
        {"kaoqin",
         {{"id", T::AutoNumber},          {"cstm_id", T::Text},          {"shangwuxiawu", T::Text},
          {"shangbanxiaban", T::Text},    {"sktime", T::Text},           {"skdate", T::Date}}},

        // Messages, calls and log
        {"sms",
         {{"Sn", T::AutoNumber},          {"Telephone", T::Text},        {"SmsMatter", T::Memo},
          {"ReceiveTime", T::Date},       {"State", T::Text},            {"Remark", T::Text},
          // A sender's hold on a queued row: who holds it, and until when
          // (seconds on the database's clock); after a refusal worth another
          // try, the moment it may go again and how often it was tried.
          {"HoldBy", T::Text},            {"HoldUntil", T::Integer},     {"Tries", T::Integer}}},
        {"T_NoteCommUse", {{"Ncus_Style", T::Text}, {"Ncus_Content", T::Memo}}},
        {"T_PhoneRecord", {{"PhRc_InfoID", T::AutoNumber}, {"Cstm_ID", T::Text}}},
        {"T_Log", {{"Empe_ID", T::Text}, {"Oper_Date", T::Date}, {"Oper_Action", T::Text}}},

        // Automatic reminders (added in version 7). The ledger holds one row
        // per kind, person (T_Customer.Psnl_ID) and occasion date: what the
        // reminder sender did for it (State 0 queued as sms row Sn; a skip
        // reason otherwise), written in the transaction that queued the SMS.
        {"T_ReminderSent",
         {{"Rmsn_ID", T::AutoNumber},     {"Rmsn_Kind", T::Integer},     {"Psnl_ID", T::Integer},
          {"Rmsn_Date", T::Date},         {"Rmsn_RunDate", T::Date},     {"Rmsn_Time", T::Date},
          {"Rmsn_State", T::Integer},     {"Sn", T::Integer},            {"Rmsn_Phone", T::Text},
          {"Rmsn_Desk", T::Text}}},
        // Settings of the studio rather than of a desk (the automatic
        // reminders, the studio's name), the same at every desk (added in
        // version 12): one row per key.
        {"T_Setting", {{"Sett_Key", T::Text}, {"Sett_Value", T::Memo}}},
        // One row per finished run of a kind: the day it ran for and its counts.
        {"T_ReminderRun",
         {{"Rmrn_ID", T::AutoNumber},     {"Rmrn_Kind", T::Integer},     {"Rmrn_Date", T::Date},
          {"Rmrn_Time", T::Date},         {"Rmrn_Queued", T::Integer},   {"Rmrn_Skipped", T::Integer},
          {"Rmrn_Already", T::Integer},   {"Rmrn_Desk", T::Text}}},

        // Transactions whose outcome a desk must learn even when the answer
        // to their COMMIT is lost (a payment, an order): the key the desk
        // made before sending it, written in the same transaction.
        {"T_CommitKey", {{"Ckey_Key", T::Text}, {"Ckey_Date", T::Date}}},

        // Orders and packages
        {"T_Order",
         {{"Oder_ID", T::Text},           {"Cstm_ID", T::Text},          {"Cstm_Name", T::Text},
          {"Phse_Name", T::Text},         {"Oder_Money", T::Number},     {"Oder_Agio", T::Number},
          {"Oder_MoneyFact", T::Number},  {"Oder_Earnest", T::Number},   {"Oder_RegDate", T::Date},
          {"Oder_PhyKind", T::Text},      {"Oder_Introducer", T::Text},  {"Oder_IntroID", T::Text},
          {"Oder_marrydate", T::Date},    {"Oder_Service", T::Memo},     {"Oder_SalesManID", T::Text},
          {"Oder_OperatorID", T::Text},   {"Oder_Sign", T::YesNo},       {"Oder_ls", T::YesNo},
          {"Oder_FetchManID", T::Text},   {"Oder_Remark", T::Text}}},
        {"T_OrderDetails",
         {{"Dtal_ID", T::AutoNumber},     {"Oder_ID", T::Text},          {"Cstm_ID", T::Text},
          {"Phse_ID", T::Integer},        {"Phse_Name", T::Text},        {"Sele_SN", T::Integer},
          {"Elmt_ID", T::Integer},        {"Elmt_Name", T::Text},        {"Elmt_FileName", T::Text},
          {"Elmt_Count", T::Integer},     {"Elmt_OldName", T::Text},     {"Elmt_Sign", T::Text},
          {"Dtal_Remark", T::Text}}},
        {"T_tmp_OrderDetails",
         {{"Oder_ID", T::Text},           {"Cstm_ID", T::Text},          {"Phse_ID", T::Integer},
          {"Phse_Name", T::Text},         {"Elmt_ID", T::Integer},       {"Elmt_Name", T::Text},
          {"Elmt_Count", T::Integer}}},
        {"T_PhotoSeries",
         {{"Phse_ID", T::AutoNumber},     {"Phse_Name", T::Text},        {"Phse_Price", T::Number},
          {"Phse_Service", T::Memo}}},
        {"T_PhSMembers",
         {{"Phse_ID", T::Integer},        {"Phdt_ID", T::Integer},       {"Phdt_Name", T::Text},
          {"Phdt_MembersCut", T::Integer}}},
        // Phdt_Allowance: the product counts towards the photos a package
        // includes (选片; added in version 12).
        {"T_PhotoProducts",
         {{"Phdt_ID", T::Integer},        {"Phdt_Name", T::Text},        {"Phdt_Size", T::Text},
          {"Phdt_UnitPrice", T::Number},  {"Phdt_Allowance", T::YesNo}}},
        // The photos of an order: Impt_FileName is the copy's path relative
        // to the studio's photo root; the other columns were added in version 12
        // (see photoSelectionStep).
        {"T_ImportPhoto",
         {{"Impt_ID", T::AutoNumber},     {"Oder_ID", T::Text},          {"Impt_FileName", T::Text},
          {"Impt_Date", T::Date},         {"Impt_SourceName", T::Text},  {"Impt_Size", T::Number},
          {"Impt_MTime", T::Date},        {"Impt_Hash", T::Text},        {"Impt_TakenAt", T::Date},
          {"Impt_Orientation", T::Integer}, {"Impt_OperatorID", T::Text}}},

        // Money
        {"T_ChargeItem", {{"id", T::AutoNumber}, {"charge_Item", T::Text}, {"charge_money", T::Number}}},
        {"T_OughtChargeTotal",
         {{"Octl_ID", T::AutoNumber},     {"Cstm_ID", T::Text},          {"Cstm_Name", T::Text},
          {"Oder_ID", T::Text},           {"Chtl_ItemID", T::Integer},   {"Chtl_Item", T::Text},
          {"Chtl_Money", T::Number},      {"Chtl_Agio", T::Number},      {"Chtl_MoneyFact", T::Number},
          {"Chtl_Charged", T::Number},    {"Chtl_Balance", T::Number},   {"Chtl_OperatorID", T::Text},
          {"Chtl_OperateDate", T::Date},  {"Chtl_Sign", T::Integer},     {"Chtl_saleid", T::Text},
          {"Chtl_Remark", T::Text},       {"Dept_ID", T::Text}}},
        {"T_ChargeTotal",
         {{"Chtl_ID", T::AutoNumber},     {"Chtl_Log", T::Text},         {"Cstm_ID", T::Text},
          {"Cstm_Name", T::Text},         {"Oder_ID", T::Text},          {"Chtl_ItemID", T::Integer},
          {"Chtl_Item", T::Text},         {"Chtl_Money", T::Number},     {"Chtl_Agio", T::Number},
          {"Chtl_MoneyFact", T::Number},  {"Chtl_OperatorID", T::Text},  {"Chtl_OperateDate", T::Date},
          {"Chtl_Date", T::Date},         {"Chtl_TreasurerID", T::Text}, {"Chtl_Remark", T::Text},
          {"Dept_ID", T::Text},           {"Chtl_Sign", T::Integer},     {"Chtl_saleid", T::Text},
          {"Chtl_print", T::YesNo},       {"Chtl_RefundOf", T::Integer}}},

        // Schedule and follow-ups
        {"T_RemindData",
         {{"Rmdt_ID", T::AutoNumber},     {"Oder_ID", T::Text},          {"Rmdt_Date", T::Date},
          {"Rmdt_dateend", T::Date},      {"Rmdt_area", T::Integer},     {"Rmdt_Action", T::Text},
          {"Rmdt_EmployeeID", T::Text},   {"Rmdt_SyId", T::Text},        {"Rmdt_SyzlId", T::Text},
          {"Rmdt_HzId", T::Text},         {"Rmdt_HzzlId", T::Text},      {"Rmdt_remark", T::Text},
          {"Rmdt_bit", T::YesNo}}},
        {"ZhuiDanJiLu",
         {{"id", T::AutoNumber},          {"Oder_id", T::Text},          {"Cstm_id", T::Text},
          {"Zd_mode", T::Text},           {"Zd_yg", T::Text},            {"Zd_date", T::Date}}},

        // Analysis tables. Targets and rates are kept as typed, as text.
        {"mbsd",
         {{"id", T::AutoNumber},          {"ygbh", T::Text},             {"ygxm", T::Text},
          {"yf", T::Text},                {"mb_ds", T::Text},            {"ds_wcl", T::Text},
          {"mb_dj", T::Text},             {"dj_wcl", T::Text},           {"mb_ps", T::Text},
          {"ps_wcl", T::Text},            {"mb_je", T::Text},            {"je_wcl", T::Text},
          {"mb_ecxf", T::Text},           {"ecxf_wcl", T::Text}}},
        // LS_datetime is a day; it is kept as a date so that both engines agree on it.
        {"T_LSYJ",
         {{"LS_datetime", T::Date},       {"LS_name", T::Text},          {"LS_Dmoney", T::Number},
          {"LS_Jmoney", T::Number},       {"LS_remark", T::Text}}},
        {"T_WZYJ",
         {{"LS_datetime", T::Date},       {"LS_name", T::Text},          {"LS_Dmoney", T::Number},
          {"LS_Jmoney", T::Number},       {"LS_Qmoney", T::Number},      {"LS_remark", T::Text}}},
    } + photoSelectionTables();
}

QList<IndexDef> buildIndexes()
{
    return QList<IndexDef>{
        // Serves lookups by card and the customer list's order alike: card,
        // groom before bride, person (the very expression the list sorts by,
        // so both engines read the list's pages straight from the index).
        {"ix_customer_order", "T_Customer", {"Cstm_ID", QLatin1Char('(') + Schema::customerSexRank() + QLatin1Char(')'), "Psnl_ID"}},
        {"ix_customer_name", "T_Customer", {"Cstm_Name"}},
        {"ix_latency_card", "T_LatencyClient", {"Cstm_id"}},
        {"ix_subcard_mother", "T_SubCard", {"Pant_Card"}},
        {"ix_subcard_card", "T_SubCard", {"SubC_Card"}},
        {"ix_point_card", "T_CustomerPoint", {"Cstm_ID"}},
        {"ix_kind_sign", "T_VariedKind", {"Kind_Sign"}},
        {"ix_employee_id", "T_Employee", {"Empe_ID"}},
        // One login account per number, whatever two desks do at once.
        {"ux_operator_id", "T_Operator", {"Oper_ID"}, true},
        {"ix_kaoqin_date", "kaoqin", {"skdate"}},
        {"ix_sms_state", "sms", {"State", "Sn"}},
        // Only the queued rows, in order: the senders' next row is found at
        // once however many sent rows sort before it. The predicate is the
        // very one of SmsQueue's statements, so both engines use the index.
        {"ix_sms_queued", "sms", {"Sn"}, false, QStringLiteral("State='0'")},
        {"ix_sms_phone", "sms", {"Telephone"}},
        {"ix_log_date", "T_Log", {"Oper_Date"}},
        // The day's automatic reminders ("今日自动提醒") and each kind's last run.
        {"ix_remindsent_run", "T_ReminderSent", {"Rmsn_RunDate"}},
        {"ix_reminderrun_kind", "T_ReminderRun", {"Rmrn_Kind", "Rmrn_Date"}},
        // One automatic reminder per kind, person and occasion, whatever
        // several desks running the same day do at once.
        {"ux_remindsent_key", "T_ReminderSent", {"Rmsn_Kind", "Psnl_ID", "Rmsn_Date"}, true},
        {"ux_commitkey", "T_CommitKey", {"Ckey_Key"}, true},
        // The greeting a queued SMS row carries, looked up just before it leaves.
        {"ix_remindsent_sn", "T_ReminderSent", {"Sn"}},
        {"ux_setting_key", "T_Setting", {"Sett_Key"}, true},
        {"ix_order_card", "T_Order", {"Cstm_ID"}},
        {"ix_order_regdate", "T_Order", {"Oder_RegDate"}},
        {"ix_details_order", "T_OrderDetails", {"Oder_ID"}},
        {"ix_details_card", "T_OrderDetails", {"Cstm_ID"}},
        {"ix_members_series", "T_PhSMembers", {"Phse_ID"}},
        {"ix_importphoto_order", "T_ImportPhoto", {"Oder_ID"}},
        {"ix_ought_card", "T_OughtChargeTotal", {"Cstm_ID"}},
        {"ix_ought_order", "T_OughtChargeTotal", {"Oder_ID"}},
        {"ix_charge_card", "T_ChargeTotal", {"Cstm_ID"}},
        {"ix_charge_order", "T_ChargeTotal", {"Oder_ID"}},
        {"ix_charge_date", "T_ChargeTotal", {"Chtl_Date"}},
        {"ix_charge_opdate", "T_ChargeTotal", {"Chtl_OperateDate"}},
        {"ix_remind_order", "T_RemindData", {"Oder_ID"}},
        {"ix_remind_date", "T_RemindData", {"Rmdt_Date"}},
        {"ix_remind_dateend", "T_RemindData", {"Rmdt_dateend"}},
        // The reminder lists and the schedule read one service by its dates.
        {"ix_remind_action_date", "T_RemindData", {"Rmdt_Action", "Rmdt_Date", "Oder_ID"}},
        {"ix_zhuidan_order", "ZhuiDanJiLu", {"Oder_id"}},
        {"ix_zhuidan_card", "ZhuiDanJiLu", {"Cstm_id"}},

        // Orders: the order number is unique, so two desks registering the
        // same number at once leave one order (the second insert fails).
        {"ux_order_id", "T_Order", {"Oder_ID"}, true},
    } + photoSelectionIndexes();
}

} // namespace

const QList<TableDef> &Schema::tables()
{
    static const QList<TableDef> t = buildTables();
    return t;
}

const QList<IndexDef> &Schema::indexes()
{
    static const QList<IndexDef> i = buildIndexes();
    return i;
}

QString Schema::customerSexRank(const QString &qualifier)
{
    const QString sex = qualifier.isEmpty() ? QStringLiteral("Cstm_Sex") : qualifier + QStringLiteral(".Cstm_Sex");
    return QStringLiteral("case when %1='男' then 0 when %1='女' then 1 else 2 end").arg(sex);
}

const TableDef *Schema::table(const QString &name)
{
    for (const TableDef &t : tables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

QString Schema::createTable(const TableDef &t, const Dialect &dialect, const QString &name)
{
    QStringList cols;
    for (const ColumnDef &c : t.columns)
        cols << c.name + QLatin1Char(' ') + dialect.columnType(c.type);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(name.isEmpty() ? t.name : name, cols.join(QStringLiteral(", ")));
}

QString Schema::createIndex(const IndexDef &i)
{
    QString sql = QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                      .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), i.name, i.table, i.columns.join(QStringLiteral(", ")));
    if (!i.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + i.where;
    return sql;
}

QStringList Schema::createStatements(const Dialect &dialect)
{
    QStringList out;
    for (const TableDef &t : tables())
        out << createTable(t, dialect);
    for (const IndexDef &i : indexes())
        out << createIndex(i);
    out << QStringLiteral("CREATE TABLE %1 (version INTEGER NOT NULL)").arg(QLatin1String(VersionTable));
    out << dialect.schemaExtras();
    out << monthDayIndexes(dialect);
    out << QStringLiteral("INSERT INTO %1 (version) VALUES (%2)").arg(QLatin1String(VersionTable)).arg(CurrentVersion);
    return out;
}

QStringList Schema::monthDayIndexes(const Dialect &dialect)
{
    // The anniversary reminders seek customers (and indoor shoots) by the
    // month and day of a date, whatever the year.
    const QList<std::pair<const char *, QString>> indexes = {
        {"ix_customer_birthday_md", QStringLiteral("T_Customer (%1)").arg(dialect.monthDay(QStringLiteral("Cstm_Birthday")))},
        {"ix_customer_marry_md", QStringLiteral("T_Customer (%1)").arg(dialect.monthDay(QStringLiteral("Cstm_MarryDate")))},
        {"ix_remind_action_md", QStringLiteral("T_RemindData (Rmdt_Action, %1)").arg(dialect.monthDay(QStringLiteral("Rmdt_Date")))},
    };
    QStringList out;
    for (const auto &[name, on] : indexes)
        out << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2").arg(QLatin1String(name), on);
    return out;
}

QStringList Schema::upgradeStatements(int fromVersion, const Dialect &dialect)
{
    QStringList out;
    if (fromVersion < 7) {
        // Version 7: the automatic reminders' ledger and runs. New tables
        // come first, so that every step below that lays out indexes finds
        // their tables. (The customers' 不接收短信 column is added by the
        // database, which looks at the table first.)
        for (const char *name : {"T_ReminderSent", "T_ReminderRun"})
            out << createTable(*table(QLatin1String(name)), dialect)
                       .replace(QStringLiteral("CREATE TABLE "), QStringLiteral("CREATE TABLE IF NOT EXISTS "));
        for (const IndexDef &i : indexes())
            if (!i.unique && (i.table == QLatin1String("T_ReminderSent") || i.table == QLatin1String("T_ReminderRun")))
                out << createIndex(i).replace(QStringLiteral("CREATE INDEX "), QStringLiteral("CREATE INDEX IF NOT EXISTS "));
    }
    if (fromVersion < 2) {
        // Version 2: the order number became unique.
        out << QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ux_order_id ON T_Order (Oder_ID)")
            << QStringLiteral("DROP INDEX IF EXISTS ix_order_id");
    }
    if (fromVersion < 3) {
        // Version 3: indexes added or widened after the first layouts. The
        // queue index of the SMS table gained the serial number, so the old
        // one-column index is replaced.
        out << QStringLiteral("DROP INDEX IF EXISTS ix_sms_state");
    }
    if (fromVersion < 4) {
        // Version 4: the customer list's order is served by an index on its
        // own sort key, which replaces the index on card and sex.
        out << QStringLiteral("DROP INDEX IF EXISTS ix_customer_card");
        // Every plain index is created when missing and left alone when present.
        for (const IndexDef &i : indexes())
            if (!i.unique)
                out << createIndex(i).replace(QStringLiteral("CREATE INDEX "), QStringLiteral("CREATE INDEX IF NOT EXISTS "));
    }
    if (fromVersion < 6) {
        // Version 6: the month and day of birthdays, wedding dates and
        // indoor shoots are indexed (the server's function for it first).
        out << dialect.schemaExtras();
        out << monthDayIndexes(dialect);
    }
    if (fromVersion < 10) {
        // Version 10: a deposit refund names the deposit it gives back by
        // its key (Chtl_RefundOf), since two deposits taken in the same
        // second share their receipt number. Refunds written before are
        // linked to the first deposit of their number and order.
        out << QStringLiteral(
            "UPDATE T_ChargeTotal SET Chtl_RefundOf=(SELECT min(d.Chtl_ID) FROM T_ChargeTotal d "
            "WHERE d.Chtl_Log || '押金返还' = T_ChargeTotal.Chtl_Log AND d.Oder_ID = T_ChargeTotal.Oder_ID "
            "AND d.Chtl_Item = '押金' AND d.Chtl_Remark = '押金') "
            "WHERE Chtl_Remark = '押金返还!' AND Chtl_RefundOf IS NULL");
    }
    if (fromVersion < 11) {
        // Version 11: the SMS senders hold a row in columns of their own
        // (HoldBy, HoldUntil, Tries, added with the other new columns), no
        // longer in Remark. A row an older release held when it stopped may
        // have reached the gateway: it waits for a person (state "4").
        out << QStringLiteral("UPDATE sms SET State='4' WHERE State='0' AND Remark LIKE '外网 %'")
            << QStringLiteral("UPDATE sms SET Remark=NULL WHERE Remark LIKE '外网 %'")
            << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_sms_queued ON sms (Sn) WHERE State='0'");
    }
    if (fromVersion < 12)
        out << photoSelectionStep(dialect);
    if (fromVersion < 13) {
        // Version 13: studio-wide settings, and the ledger looked up by its
        // queue row.
        out << createTable(*table(QStringLiteral("T_Setting")), dialect)
                   .replace(QStringLiteral("CREATE TABLE "), QStringLiteral("CREATE TABLE IF NOT EXISTS "))
            << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_remindsent_sn ON T_ReminderSent (Sn)");
    }
    return out;
}

QList<QPair<QString, QString>> Schema::ensureStatements()
{
    QList<QPair<QString, QString>> out;
    for (const IndexDef &i : indexes())
        if (i.unique)
            out.append({i.name, createIndex(i)});
    return out;
}
