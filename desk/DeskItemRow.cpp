#include "DeskItemRow.h"

#include "ClientDataSet.h"
#include "DataModule.h"

namespace {
QString text(TClientDataSet *ds, const QString &name)
{
    TField *f = name.isEmpty() ? nullptr : ds->FindField(name);
    return f ? f->AsString() : QString();
}
QDate date(TClientDataSet *ds, const QString &name)
{
    TField *f = name.isEmpty() ? nullptr : ds->FindField(name);
    return f && !f->IsNull() ? f->AsDate() : QDate();
}
} // namespace

TDeskItem readItemRow(TClientDataSet *ds, const TDM &dm, bool kit, int itemColumns)
{
    TDeskItem r;
    r.Id = text(ds, QStringLiteral("ID"));
    r.Idno = text(ds, QStringLiteral("IDNO"));
    r.Title = text(ds, dm.LibTitleField);
    r.Barcode = text(ds, dm.ItemBarcodeField);
    r.IsLoaned = text(ds, dm.ItemLoanedField);
    if (dm.UseConsumable || dm.UseQuantity) {
        r.ItemType = text(ds, dm.ItemTypeField).toUpper();
        r.IsConsumable = r.ItemType == QLatin1String("CONSUMABLE");
    }
    if (!kit) {
        r.Copies = StrToIntOrZero(text(ds, QStringLiteral("DESK_COPIES")));
        r.Avail = StrToIntOrZero(text(ds, QStringLiteral("DESK_AVAIL")));
        r.Reserved = StrToIntOrZero(text(ds, QStringLiteral("DESK_RESERVED")));
        r.Holder = text(ds, QStringLiteral("DESK_HOLDER"));
        r.Open = {text(ds, QStringLiteral("DESK_LOAN_ID")),  r.Holder,
                  text(ds, QStringLiteral("DESK_LOAN_KIT")), text(ds, QStringLiteral("DESK_LOANDATE")),
                  text(ds, QStringLiteral("DESK_LOANTIME")), text(ds, QStringLiteral("DESK_DUEDATE")),
                  text(ds, QStringLiteral("DESK_DUETIME"))};
        r.LoanNotes = text(ds, QStringLiteral("DESK_LOAN_NOTES"));
        r.Picture = text(ds, dm.ItemPictureField);
        for (int i = itemColumns; i < ds->FieldCount(); ++i)
            r.Details << ds->Fields(i)->FieldName() + QStringLiteral(" :")
                      << QStringLiteral("   ") + ds->Fields(i)->AsString();
    }
    bool ok = false;
    const int minutes = text(ds, dm.GetFldName(INVENTORY, QStringLiteral("USER5"))).toInt(&ok);
    r.DueMinutes = ok && minutes > 0 ? minutes : 0;
    if (usedSetting(dm.RuleItemField))
        r.MaxItemsFieldVal = text(ds, dm.RuleItemField);
    if (!dm.FineItemField.isEmpty())
        r.Type = text(ds, dm.FineItemField);
    if (dm.UseQuantity) {
        r.TotalQty = StrToIntOrZero(text(ds, dm.ItemTotalQtyField));
        r.MaxQty = r.TotalQty - StrToIntOrZero(text(ds, dm.ItemLoanedQtyField));
    }
    if (dm.UseBaskets) {
        r.KitId = text(ds, QStringLiteral("KIT_ID"));
        r.KitLoan = text(ds, QStringLiteral("KIT_ID_LOAN"));
    }
    if (dm.IsMainCaliSystem) {
        r.MainCali = text(ds, dm.GetFldName(ITEMS, QStringLiteral("MAINT_CAL")));
        r.Failed = text(ds, dm.GetFldName(ITEMS, QStringLiteral("FAILED")));
        r.MainNext = date(ds, dm.GetFldName(ITEMS, QStringLiteral("MAINT_NEXT")));
        r.CaliNext = date(ds, dm.GetFldName(ITEMS, QStringLiteral("CAL_NEXT")));
    }
    return r;
}
