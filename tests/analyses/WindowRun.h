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
