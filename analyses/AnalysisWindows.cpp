#include "AnalysisWindows.h"

#include "CustomerWorkspace.h"
#include "TFrm_finddate.h"

void registerAnalysisWindows()
{
    CustomerWorkspace::setFieldSearch([](CustomerList &list, QWidget *parent) -> QDialog * {
        return new TFrm_finddate(list, parent);
    });
}
