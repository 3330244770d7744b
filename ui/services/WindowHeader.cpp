/*
 * Builds a framed panel with the title in bold, three points above the label's default size, over
 * a plain line of text.
 */
#include "WindowHeader.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

QWidget *windowHeader(const QString &title, const QString &line, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(box);
    auto *t = new QLabel(title, box);
    QFont f = t->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 3);
    t->setFont(f);
    layout->addWidget(t);
    layout->addWidget(new QLabel(line, box));
    return box;
}
