#pragma once

#include "ScheduleArrangement.h"

#include <QDialog>
#include <QMap>
#include <QVariantMap>

class DateBox;
class LinkLabel;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QStandardItemModel;
class TimeBox;
class QToolButton;
class QTreeView;

// The day list of the arrangement ("摄控信息"): the entries of one day of
// every order, grouped by service area (shown by name), with start and end
// time, staff (by name) and service. It may be narrowed to one area.
class ScheduleDayModel
{
public:
    explicit ScheduleDayModel(QStandardItemModel *model) : m_model(model) {}
    void load(const QDate &day, const QVariant &areaId = {});
    void filterArea(const QVariant &areaId);
    const QDate &day() const { return m_day; }
    QStandardItemModel *model() const { return m_model; }

private:
    void fill();
    QStandardItemModel *m_model;
    QDate m_day;
    QVariant m_area;
    QList<ScheduleArrangement::DayRow> m_rows;
};

// The service arrangement window ("客户服务安排"): the six services of one
// order with dates, times and staff, the service area, the day list and the
// toolbar. Saving ("确定", or "保存" of 添加 and 修改) writes what the user
// did to each section; after "添加" it adds entries and keeps the others.
class TfrmArrange : public QDialog
{
    Q_OBJECT
public:
    // What the opener hands in: the order (required), the customer's grade
    // (for the service areas) and the header texts (shown as given).
    struct Input
    {
        QString orderId;
        QVariant gradeId;
        ScheduleArrangement::Header header;
    };
    explicit TfrmArrange(const Input &input, QWidget *parent = nullptr);
    ~TfrmArrange() override;

    // The opener's values for an order and card: header from the order, grade
    // from the card's customers.
    static Input inputFor(const QString &orderId, const QString &cardId, const QVariant &gradeId = {});

    enum class State { Normal, Insert, Modify };
    State state() const { return m_state; }
    // True once this window saved the order's schedule or deleted an entry:
    // whoever opened it reloads what shows the schedule.
    bool scheduleChanged() const { return m_scheduleChanged; }

    // Controls, for the tests.
    struct SectionWidgets
    {
        QGroupBox *box = nullptr;
        DateBox *date = nullptr;
        TimeBox *startTime = nullptr;
        TimeBox *endTime = nullptr;
        DateBox *endDate = nullptr; // production
        QMap<ScheduleArrangement::Staff, QComboBox *> staff;
        LinkLabel *related = nullptr;
    };
    const SectionWidgets &section(ScheduleArrangement::Service s) const { return *m_sections.constFind(s); }
    QComboBox *areaBox() const { return m_area; }
    QLabel *headerLabel(const QString &caption) const { return m_headerLabels.value(caption); }
    QToolButton *toolButton(const QString &name) const { return m_tools.value(name); }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *closeButton() const { return m_close; }
    QTreeView *dayGrid() const { return m_dayGrid; }
    ScheduleDayModel &dayModel() { return m_day; }
    ScheduleArrangement &arrangement() { return m_arrangement; }
    // Picks the staff member with that employee number in a drop-down.
    static void chooseEmployee(QComboBox *box, const QString &empeId);

    // The sections as the window shows them.
    QMap<ScheduleArrangement::Service, ScheduleArrangement::Section> sectionsShown() const;
    // Sections or area changed since they were loaded or saved.
    bool hasUnsavedChanges() const;
    // The section whose entry "删除" removes: the one the user last worked
    // in, else the order's last entry.
    int currentService() const { return m_currentService; }

    // Closing with unsaved changes asks first (否, the default, keeps the window).
    void reject() override;

public slots:
    void save();              // "确定"
    void showRelated(int s);  // "相关摄控" of a section
    void addClicked();
    void modifyClicked();
    void deleteClicked();
    void cancelClicked();
    void showDetails();       // "详细信息"

private:
    QWidget *buildSection(ScheduleArrangement::Service s);
    void fillStaff();
    void loadEntries();
    void showSections(const QMap<ScheduleArrangement::Service, ScheduleArrangement::Section> &sections);
    void clearSections();
    void setState(State s);
    void focusFirstBox();
    bool eventFilter(QObject *watched, QEvent *event) override;
    // What the sections and the area show now counts as saved.
    void markSaved();

    Input m_input;
    ScheduleArrangement m_arrangement;
    QMap<ScheduleArrangement::Service, SectionWidgets> m_sections;
    QHash<QString, QLabel *> m_headerLabels;
    QHash<QString, QToolButton *> m_tools;
    QComboBox *m_area = nullptr;
    QTreeView *m_dayGrid = nullptr;
    QStandardItemModel *m_dayItems = nullptr;
    ScheduleDayModel m_day;
    QPushButton *m_ok = nullptr;
    QPushButton *m_close = nullptr;
    State m_state = State::Normal;
    int m_currentService = -1;
    bool m_loaded = false;
    bool m_scheduleChanged = false;
    QMap<ScheduleArrangement::Service, ScheduleArrangement::Section> m_savedSections;
    QVariant m_savedArea;
};

// "详细摄控信息": the day list of the arrangement in a larger window.
class TFrm_xxsk : public QDialog
{
    Q_OBJECT
public:
    TFrm_xxsk(QStandardItemModel *model, const QDate &day, QWidget *parent = nullptr);
    QTreeView *grid() const { return m_grid; }

private:
    QTreeView *m_grid;
};

// "摄控添加": picks one of the current customer's orders and opens the
// service arrangement for it.
class TFrm_sktj : public QDialog
{
    Q_OBJECT
public:
    TFrm_sktj(const QString &cardId, const QVariant &gradeId, QWidget *parent = nullptr);
    QComboBox *orderBox() const { return m_orders; }
    QPushButton *okButton() const { return m_ok; }
    // The arrangement opened from here changed the schedule.
    bool scheduleChanged() const { return m_scheduleChanged; }

public slots:
    void okClicked();

private:
    QString m_card;
    QVariant m_grade;
    bool m_scheduleChanged = false;
    QComboBox *m_orders;
    QPushButton *m_ok;
};

// "摄控表": the schedule entries of a period, grouped by service, read-only.
class TFrm_skb : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_skb(QWidget *parent = nullptr);
    DateBox *fromBox() const { return m_from; }
    DateBox *toBox() const { return m_to; }
    QPushButton *okButton() const { return m_ok; }
    QTreeView *grid() const { return m_grid; }
    QStandardItemModel *model() const { return m_model; }

public slots:
    void okClicked();

private:
    DateBox *m_from;
    DateBox *m_to;
    QPushButton *m_ok;
    QTreeView *m_grid;
    QStandardItemModel *m_model;
};

// Makes the service arrangement and the schedule table known to the rest of the program through the window registry.
// Called once at start, from app/main.cpp.
void registerScheduleWindows();
