// A small library of items and units for the inventory tests.
#pragma once

#include "ClientDataSet.h"
#include "ConfirmAction.h"
#include "Dialogs.h"
#include "LostItems.h"
#include "RegisterEntry.h"
#include "TdmFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

class InventoryTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        RegisterEntryWindows(); // the item editor
        start();
        for (const char *t :
             {"LOAN", "QTY", "INVENTORY_LOST", "ITEMS", "INVENTORY", "KITS", "MAIN_CAL", "LOG"})
            dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        // Drill: units 101, 102; Saw: unit 201.
        sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME, CATEGORY) VALUES (1, 'Drill', 'Power')");
        sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME, CATEGORY) VALUES (2, 'Saw', 'Hand')");
        sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, SERIAL) VALUES (101, 1, 'B101', 'S1')");
        sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, SERIAL) VALUES (102, 1, 'B102', 'S2')");
        sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, SERIAL) VALUES (201, 2, 'B201', 'S3')");
        dm->PageSize = 0;
    }
    void sql(const QString &s) { dm->DeleteOrUpdateQuery(s); }
    int count(const QString &s) { return dm->GetRecordCount(s); }
    // The first column of the first row, "<none>" without a row, "<null>" for NULL.
    QString value(const QString &s)
    {
        TClientDataSet ds;
        ConnectDataSet(&ds);
        dm->ExecQueryReadOnly(&ds, s);
        ds.First();
        if (ds.IsEmpty())
            return QStringLiteral("<none>");
        return ds.Fields(0)->IsNull() ? QStringLiteral("<null>") : ds.Fields(0)->AsString();
    }
    QStringList column(const QString &s)
    {
        TClientDataSet ds;
        ConnectDataSet(&ds);
        dm->ExecQueryReadOnly(&ds, s);
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out << (ds.Fields(0)->IsNull() ? QStringLiteral("<null>") : ds.Fields(0)->AsString());
        return out;
    }
};

// The tick-box confirmation of a prompt holding `contains`: ticked and OK,
// or OK without the tick, which refuses.
inline DialogScript &confirmBox(DialogScript &s, const char *contains, bool tick = true)
{
    return s.form(
        [contains, tick](QDialog *d) {
            auto *f = static_cast<TConfirmForm *>(d);
            EXPECT_TRUE(f->Label1->text().contains(QLatin1String(contains)))
                << f->Label1->text().toStdString();
            if (tick)
                f->CheckBox1->click();
            f->BitBtn1->click();
            return DialogScript::FormResult;
        },
        QStringLiteral("TConfirmForm"));
}
