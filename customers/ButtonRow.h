#pragma once

#include <QDialog>
#include <QHBoxLayout>
#include <QHash>
#include <QPushButton>
#include <initializer_list>
#include <utility>

// The row of command buttons at the foot of the record windows. Each button
// is kept by its caption (the window's rules and its tests find it so) and
// connected to its handler; a last "关闭" button closes the window.
template<typename Window>
QHBoxLayout *buttonRow(Window *window, QHash<QString, QPushButton *> &buttons,
                       std::initializer_list<std::pair<const char *, void (Window::*)()>> commands)
{
    auto *row = new QHBoxLayout;
    auto add = [&](const QString &caption) {
        auto *b = new QPushButton(caption, window);
        buttons.insert(caption, b);
        row->addWidget(b);
        return b;
    };
    for (const auto &[caption, handler] : commands)
        QObject::connect(add(QString::fromUtf8(caption)), &QPushButton::clicked, window, handler);
    QObject::connect(add(QStringLiteral("关闭")), &QPushButton::clicked, window, &QDialog::reject);
    return row;
}
