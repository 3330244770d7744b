#pragma once

// Driving an analysis window in a test: press a button and wait until the
// run it started (off the window thread) has ended.
#include "AnalysisFrame.h"

#include <QAbstractButton>
#include <QSignalSpy>

inline bool pressAndWait(AnalysisWindow &w, QAbstractButton *b)
{
    QSignalSpy ended(&w, &AnalysisWindow::runEnded);
    b->click();
    return ended.count() > 0 || ended.wait(20000);
}

#include <QCoreApplication>
#include <QWidget>

// With LUMENTA_SHOT_DIR set, saves a picture of the window as staff see it
// (run under Xvfb at 1366x768 to look at it).
inline void shoot(QWidget &w, const QString &name)
{
    const QString dir = qEnvironmentVariable("LUMENTA_SHOT_DIR");
    if (dir.isEmpty())
        return;
    w.show();
    QCoreApplication::processEvents();
    w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
