#pragma once

#include <QString>

class QWidget;

// The framed header at the top of a window or settings page: a bold title
// and the line that says what the window is for.
QWidget *windowHeader(const QString &title, const QString &line, QWidget *parent);
