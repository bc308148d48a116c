// Saved reports for the report window's tests.
#pragma once

#include "DataModule.h"
#include "ReportDefinition.h"
#include "ReportQuery.h"

#include <functional>

// A definition of the given columns (width text, "-" in front: totalled),
// Arial 10 with half-inch margins unless set changes them, entered in the
// category's catalogue unless the category is empty.
inline void writeReport(TDM &dm, const QString &category, const QString &name,
                        const QList<QPair<QString, QString>> &fields,
                        const std::function<void(TReportDefinition &)> &set = {})
{
    TReportDefinition d;
    d.Fields = fields;
    d.LMargin = d.RMargin = d.TMargin = d.BMargin = QStringLiteral("0.5");
    d.FontName = QStringLiteral("Arial");
    d.FontStyle = QStringLiteral("Regular");
    d.FontSize = QStringLiteral("10");
    if (set)
        set(d);
    WriteReportDefinition(dm.LibraryDataFolder() + ReportFileName(name), d);
    if (!category.isEmpty())
        dm.AddReport(category, name, QStringLiteral("saved"));
}
