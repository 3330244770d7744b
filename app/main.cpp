#include "CustomerWindows.h"
#include "Database.h"
#include "StaffWindows.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("婚纱影楼"));
    try {
        Database::open(DbSettings::fromLocation(QString()));
    } catch (const DbError &e) {
        QMessageBox::critical(nullptr, QStringLiteral("错误"), e.message());
        return 1;
    }
    registerStaffWindows();
    registerCustomerWindows();

    QMainWindow w;
    w.setWindowTitle(QStringLiteral("影楼婚纱摄影客户端 - 最适合影楼婚纱摄影行业的客服管理系统"));
    w.resize(1024, 700);
    w.show();
    return app.exec();
}
