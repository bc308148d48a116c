/*
 * Puts a question before a loan only when the mark is exactly "Y"; an empty mark passes.
 */
#include "ConfirmCheckOut.h"

#include "DataModule.h"
#include "DeskWarnings.h"

bool ConfirmCheckOutOf(const TDM &dm, const QString &loanedMark)
{
    if (dm.UseQuantity || loanedMark != QLatin1String("Y"))
        return true;
    return AskDefaultNo(QStringLiteral("WARNING! This item is marked as LOANED. Do you want to continue?"));
}
