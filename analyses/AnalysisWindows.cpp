/*
 * Registers the analysis windows at start. The customer workspace gets a factory for its
 * field-search dialog, and the window registry gets one modal opener per command caption.
 */
#include "AnalysisWindows.h"

#include "AnalysisFrame.h"
#include "CustomerWorkspace.h"
#include "StoreWindows.h"
#include "TFrm_finddate.h"
#include "TFrm_ygyjfx.h"
#include "WindowRegistry.h"

void registerAnalysisWindows()
{
    // Each call builds a new dialog over the given list and parent, and hands it back as a plain
    // QDialog.
    CustomerWorkspace::setFieldSearch([](CustomerList &list, QWidget *parent) -> QDialog * {
        return new TFrm_finddate(list, parent);
    });
    // The main window writes each command's log entry before opening.
    WindowRegistry::addOpener(QStringLiteral("员工业绩分析"), Analysis::openModal<TFrm_ygyjfx>);
    WindowRegistry::addOpener(QStringLiteral("门市部全体业绩目标设定"), Analysis::openModal<TFrm_msmbsd>);
    WindowRegistry::addOpener(QStringLiteral("门市业绩查看"), Analysis::openModal<TFrm_msyj>);
    WindowRegistry::addOpener(QStringLiteral("门市业绩汇总表"), Analysis::openModal<TFrm_msyjhz>);
    WindowRegistry::addOpener(QStringLiteral("门市业绩升幅表"), Analysis::openModal<TFrm_yjsfb>);
}
