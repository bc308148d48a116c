/*
 * Turns the row the dataset stands on into a plain TDeskItem, so later desk code needs no dataset.
 * Column names come from the settings in TDM, and its switches decide which groups of fields are
 * read. A group that is switched off keeps the defaults of the struct. The dataset is not moved
 * here, so the caller positions it first.
 */
#include "DeskItemRow.h"

#include "ClientDataSet.h"
#include "DataModule.h"

namespace {
// An empty name, an absent column and a null value all end as a null date.
QDate date(TClientDataSet *ds, const QString &name)
{
    TField *f = name.isEmpty() ? nullptr : ds->FindField(name);
    return f && !f->IsNull() ? f->AsDate() : QDate();
}
} // namespace

TDeskItem readItemRow(TClientDataSet *ds, const TDM &dm, bool kit, int itemColumns)
{
    TDeskItem r;
    r.Id = FieldText(ds, QStringLiteral("ID"));
    r.Idno = FieldText(ds, QStringLiteral("IDNO"));
    r.Title = FieldText(ds, dm.LibTitleField);
    r.Barcode = FieldText(ds, dm.ItemBarcodeField);
    r.IsLoaned = FieldText(ds, dm.ItemLoanedField);
    if (dm.UseConsumable || dm.UseQuantity) {
        // Upper case comes first, so "Consumable" in the data still matches the test below.
        r.ItemType = FieldText(ds, dm.ItemTypeField).toUpper();
        r.IsConsumable = r.ItemType == QLatin1String("CONSUMABLE");
    }
    if (!kit) {
        r.Copies = StrToIntOrZero(FieldText(ds, QStringLiteral("DESK_COPIES")));
        r.Avail = StrToIntOrZero(FieldText(ds, QStringLiteral("DESK_AVAIL")));
        r.Reserved = StrToIntOrZero(FieldText(ds, QStringLiteral("DESK_RESERVED")));
        r.Holder = FieldText(ds, QStringLiteral("DESK_HOLDER"));
        // The values follow the member order of TKnownLoan. All are strings, so a changed order
        // would still compile and fill the wrong members.
        r.Open = {
            FieldText(ds, QStringLiteral("DESK_LOAN_ID")),  r.Holder,
            FieldText(ds, QStringLiteral("DESK_LOAN_KIT")), FieldText(ds, QStringLiteral("DESK_LOANDATE")),
            FieldText(ds, QStringLiteral("DESK_LOANTIME")), FieldText(ds, QStringLiteral("DESK_DUEDATE")),
            FieldText(ds, QStringLiteral("DESK_DUETIME"))};
        r.LoanNotes = FieldText(ds, QStringLiteral("DESK_LOAN_NOTES"));
        r.Picture = FieldText(ds, dm.ItemPictureField);
        // Two strings go in per column, label then value: with itemColumns 12 and 15 fields,
        // columns 12 to 14 give six entries.
        for (int i = itemColumns; i < ds->FieldCount(); ++i)
            r.Details << ds->Fields(i)->FieldName() + QStringLiteral(" :")
                      << QStringLiteral("   ") + ds->Fields(i)->AsString();
    }
    bool ok = false;
    const int minutes = FieldText(ds, dm.GetFldName(INVENTORY, QStringLiteral("USER5"))).toInt(&ok);
    // "15" gives 15; empty text, "abc" and "-5" give 0, so the extra time never shortens a loan.
    r.DueMinutes = ok && minutes > 0 ? minutes : 0;
    if (usedSetting(dm.RuleItemField))
        r.MaxItemsFieldVal = FieldText(ds, dm.RuleItemField);
    if (!dm.FineItemField.isEmpty())
        r.Type = FieldText(ds, dm.FineItemField);
    if (dm.UseQuantity) {
        r.TotalQty = StrToIntOrZero(FieldText(ds, dm.ItemTotalQtyField));
        // 10 units in all with 3 lent leave 7.
        r.MaxQty = r.TotalQty - StrToIntOrZero(FieldText(ds, dm.ItemLoanedQtyField));
    }
    if (dm.UseBaskets) {
        r.KitId = FieldText(ds, QStringLiteral("KIT_ID"));
        r.KitLoan = FieldText(ds, QStringLiteral("KIT_ID_LOAN"));
    }
    if (dm.IsMainCaliSystem) {
        r.MainCali = FieldText(ds, dm.GetFldName(ITEMS, QStringLiteral("MAINT_CAL")));
        r.Failed = FieldText(ds, dm.GetFldName(ITEMS, QStringLiteral("FAILED")));
        r.MainNext = date(ds, dm.GetFldName(ITEMS, QStringLiteral("MAINT_NEXT")));
        r.CaliNext = date(ds, dm.GetFldName(ITEMS, QStringLiteral("CAL_NEXT")));
    }
    return r;
}
