// A custom label sheet typed into the label window, as a user types it.
#pragma once

#include "ClientDataSet.h"
#include "LabelForm.h"
#include "ReportWindow.h"

#include <QLineEdit>
#include <QTest>

// The label window on the rows of sql for a new layout, shown.
inline void showNewLabels(TLabelForm &f, TClientDataSet *rows, const QString &sql, const QString &category)
{
    f.SQLQuery0 = sql;
    f.LabelCategory = category;
    f.TempLabelFile = QStringLiteral("NEW LABELS");
    f.SetClientDataSet(rows);
    f.show();
}

// Custom sheet of 3 x 10 labels 2.625 by 1 inch, pitch 2.75 by 1, first at
// 0.1875 from the left and 0.5 from the top.
inline void typeCustomSheet(TLabelForm &f)
{
    f.LabelType->SetItemIndex(3);
    for (const auto &[box, text] : {std::pair{f.WidthEd, "2.625"},
                                    {f.HeightEd, "1"},
                                    {f.SpaceW, "2.75"},
                                    {f.SpaceH, "1"},
                                    {f.SpaceL, "0.1875"},
                                    {f.SpaceT, "0.5"},
                                    {f.NumAcross, "3"},
                                    {f.NumDown, "10"}}) {
        box->selectAll();
        QTest::keyClicks(box, QLatin1String(text));
    }
}
