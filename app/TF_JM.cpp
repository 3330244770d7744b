/*
 * Builds the style page: a placeholder picture label above a grid of ten links. Each link calls
 * StyleStore::choose with its own index, so a click applies the style and stores it at once.
 */
#include "TF_JM.h"

#include "LinkLabel.h"
#include "StyleStore.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

TF_JM::TF_JM(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TF_JM"));
    // Captions for indexes 0 to 9. The loop indexes this array by i up to StyleStore::Count, so it
    // needs that many entries.
    static const char *const names[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
    auto *outer = new QVBoxLayout(this);
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("StylePicture"));
    picture->setMinimumHeight(120);
    picture->setFrameShape(QFrame::StyledPanel);
    picture->setAlignment(Qt::AlignCenter);
    picture->setText(QStringLiteral("界面风格"));
    outer->addWidget(picture);
    auto *grid = new QGridLayout;
    for (int i = 0; i < StyleStore::Count; ++i) {
        auto *link = new LinkLabel(QStringLiteral("风格(%1)").arg(QString::fromUtf8(names[i])),
                                   LinkLabel::Look{Qt::black, true, false}, this);
        link->setObjectName(QStringLiteral("lblStyle%1").arg(i));
        connect(link, &LinkLabel::clicked, this, [i] { StyleStore::choose(i); });
        // Two rows of five: index 7 goes to row 1, column 2.
        grid->addWidget(link, i / 5, i % 5);
        m_links << link;
    }
    outer->addLayout(grid);
    outer->addStretch();
}
