/*
 * Describes the quantity history list as a TListWindowSpec and adds a filter on one unit to the
 * list window built from it. An opener sets Id, and if it likes Barcode, before showing the
 * window; showEvent turns them into the state of the checkbox. The conditions callback then reads
 * checkbox and Id each time it is asked, so ticking or clearing the box only has to call
 * RefreshPage.
 */
#include "QuantityHistory.h"

#include "DataModule.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QTabWidget>
#include <QVBoxLayout>

TListWindowSpec QtyHistSpec(std::function<QStringList()> conditions)
{
    TListWindowSpec s;
    s.ClassName = QStringLiteral("TQtyHistForm");
    s.Caption = QStringLiteral("Item Quantity History");
    s.FromPart = QStringLiteral(" FROM ") + QTY + QStringLiteral(" A JOIN ") + ITEMS +
                 QStringLiteral(" B ON A.ID=B.ID JOIN ") + INVENTORY + QStringLiteral(" C ON A.IDNO=C.IDNO");
    s.Tables = {{QTY, QStringLiteral("A")}, {ITEMS, QStringLiteral("B")}, {INVENTORY, QStringLiteral("C")}};
    // The quantity columns are named only while quantities are in use.
    auto unitCol = [](const QString &named, const char *fixed) {
        return named.isEmpty() ? QString::fromLatin1(fixed) : named;
    };
    // An empty configured name would leave "B." with no column and break the statement, so unitCol
    // supplies a fixed one: with ItemTypeField empty the list reads B.ITEM_TYPE.
    s.ColumnPart = QStringLiteral("SELECT C.") + DM->LibTitleField + QStringLiteral(", B.") +
                   DM->ItemBarcodeField + QStringLiteral(", B.") + unitCol(DM->ItemTypeField, "ITEM_TYPE") +
                   QStringLiteral(", A.TR_DATE, A.QTY, B.") + unitCol(DM->ItemTotalQtyField, "TOTAL_QTY") +
                   QStringLiteral(", B.") + unitCol(DM->ItemLoanedQtyField, "LOANED_QTY") +
                   QStringLiteral(", A.COMMENTS, A.ID, B.IDNO, A.ID0 ");
    // A.ID repeats for every change of the same unit, so the rows are told apart by ID0, which
    // must stay in the select list though its width is 0.
    s.KeyColumn = QStringLiteral("ID0");
    s.TitleColumn = DM->LibTitleField;
    s.DateColumn = QStringLiteral("TR_DATE");
    s.DateCaption = QStringLiteral("Date Added :");
    s.NamedAfter(QTY);
    s.HelpPage = QStringLiteral("quantity.htm");
    s.FindColumns = {DM->ItemBarcodeField, DM->LibTitleField, QStringLiteral("COMMENTS")};
    s.FindColumnsAll = false;
    s.PlacementFile = QStringLiteral("qty.wnd");
    s.MaxColumnWidth = 100;
    s.TitleColumnWidth = 200;
    // The keys stay out of sight; the comments get the room to be read.
    s.ColumnWidths = {{QStringLiteral("COMMENTS"), 300},
                      {QStringLiteral("ID"), 0},
                      {QStringLiteral("IDNO"), 0},
                      {QStringLiteral("ID0"), 0}};
    // Item, unit, then the newest change first.
    s.DefaultOrderBy =
        QStringLiteral(" ORDER BY C.") + DM->LibTitleField + QStringLiteral(", A.ID, A.ID0 DESC");
    s.Conditions = std::move(conditions);
    s.Paging = false;
    s.LetterTabs = s.ColumnChooser = s.Replace = s.QuickEdit = s.QuickAdd = false;
    return s;
}

TQtyHistForm::TQtyHistForm(QWidget *parent)
    : TListWindow(QtyHistSpec([this] {
                      // Going through toInt puts nothing but a number into the SQL: Id "17" gives
                      // A.ID=17, and text that is no number gives A.ID=0.
                      if (UnitCB && UnitCB->isChecked() && !Id.isEmpty())
                          return QStringList{QStringLiteral("A.ID=") + QString::number(Id.toInt())};
                      return QStringList();
                  }),
                  parent),
      UnitCB(nullptr)
{
    setObjectName(QStringLiteral("TQtyHistForm"));
    DatePicker1->setToolTip(QStringLiteral("Click Down Arrow to display a calendar"));
    UnitCB = new QCheckBox(QStringLiteral("Only this unit"), this);
    UnitCB->hide();
    PageControl2->widget(0)->layout()->addWidget(UnitCB);
    connect(UnitCB, &QCheckBox::toggled, this, [this] { RefreshPage(); });
}

void TQtyHistForm::showEvent(QShowEvent *e)
{
    // The box is set before the base class handles the show, so conditions read from there on
    // already see the unit.
    ShowUnitFilter();
    TListWindow::showEvent(e);
}

void TQtyHistForm::ShowUnitFilter()
{
    const bool unit = !Id.isEmpty();
    // Blocked signals keep setChecked from firing toggled, which would run RefreshPage while the
    // window is still being shown.
    UnitCB->blockSignals(true);
    UnitCB->setChecked(unit);
    UnitCB->blockSignals(false);
    UnitCB->setVisible(unit);
    UnitCB->setText(QStringLiteral("Only unit ") + (Barcode.isEmpty() ? Id : Barcode));
}
