// The label window's page, units, orientation and stock label handlers.
#include "ClientDataSet.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "LabelForm.h"
#include "LabelStock.h"
#include "RadioGroup.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

namespace {
// Read-only rather than disabled, so the figures of a fixed size can still be selected and copied.
// The grey background is the visible sign of the lock and is removed again when the box is freed.
void setReadOnlyLook(QLineEdit *e, bool readOnly)
{
    e->setReadOnly(readOnly);
    e->setBackgroundRole(readOnly ? QPalette::Button : QPalette::Base);
    e->setStyleSheet(readOnly ? QStringLiteral("QLineEdit { background: palette(button); }") : QString());
}
} // namespace

// ---- page, units, orientation ----

void TLabelForm::showPageSize()
{
    // Busy is a counter, not a flag, so this pair nests inside a caller that has already raised
    // it.
    ++Busy;
    PgWidthEd->setText(LengthText(FPageWidth));
    PgHeightEd->setText(LengthText(FPageHeight));
    --Busy;
}

// Stores the size in the current unit, then shows it. A4 is defined in centimetres, so in inches
// it becomes 21 / 2.54 by 29.7 / 2.54, about 8.27 by 11.69; Letter and Legal are defined in inches
// and multiplied up instead. The free entry size keeps the figures already there and unlocks the
// two boxes.
void TLabelForm::SizeRGClick()
{
    // The tab in front is remembered here and put back once the boxes have been updated.
    QWidget *keep = PageControl1->currentWidget();
    const bool cm = RadioGroup2->ItemIndex() == 1;
    const double factor = cm ? 2.54 : 1;
    switch (SizeRG->ItemIndex()) {
    case 0:
        FPageWidth = 8.5 * factor, FPageHeight = 11 * factor;
        break;
    case 1:
        FPageWidth = 8.5 * factor, FPageHeight = 14 * factor;
        break;
    case 2:
        FPageWidth = cm ? 21 : 21 / 2.54, FPageHeight = cm ? 29.7 : 29.7 / 2.54;
        break;
    default:
        break;
    }
    const bool fixed = SizeRG->ItemIndex() != 3;
    Image3->setVisible(SizeRG->ItemIndex() == 0 || SizeRG->ItemIndex() == 2);
    Image4->setVisible(SizeRG->ItemIndex() == 1);
    setReadOnlyLook(PgWidthEd, fixed);
    setReadOnlyLook(PgHeightEd, fixed);
    showPageSize();
    PageControl1->setCurrentWidget(keep);
    Restart();
}

// Exchanges the texts as they stand, without converting: 3 across by 10 down becomes 10 across by
// 3 down, and width, pitch and margin swap with their vertical partners. The page size is left
// alone.
void TLabelForm::swapGeometry()
{
    ++Busy;
    for (auto p : {std::pair{WidthEd, HeightEd}, std::pair{SpaceW, SpaceH}, std::pair{SpaceL, SpaceT},
                   std::pair{NumAcross, NumDown}}) {
        const QString a = p.first->text();
        p.first->setText(p.second->text());
        p.second->setText(a);
    }
    --Busy;
}

void TLabelForm::OrientationRGClick()
{
    Image1->setVisible(OrientationRG->ItemIndex() == 0);
    Image2->setVisible(OrientationRG->ItemIndex() == 1);
    swapGeometry();
    Restart();
}

void TLabelForm::RadioGroup2Click()
{
    // A Tag of 1 lets the selection change without scaling the boxes; an unset property reads as
    // 0, so conversion is the default.
    if (RadioGroup2->property("Tag").toInt() == 1)
        return;
    if (RadioGroup2->ItemIndex() == 1)
        ConvertToCentimetres(false);
    else
        ConvertToInches(false);
    Restart();
}

void TLabelForm::ConvertToInches(bool labelOnly)
{
    convertLengths(false, labelOnly);
}

void TLabelForm::ConvertToCentimetres(bool labelOnly)
{
    convertLengths(true, labelOnly);
}

// Reads each box, scales it by 2.54 and writes it back as text: 2 inches becomes 5.08 cm.
void TLabelForm::convertLengths(bool toCentimetres, bool labelOnly)
{
    // Kept in a local so that the hold covers both the early return and the full conversion.
    const auto busy = holdBusy();
    const auto conv = [toCentimetres](QLineEdit *e) {
        const double v = LengthValue(e->text());
        e->setText(LengthText(toCentimetres ? v * 2.54 : v / 2.54));
    };
    if (!labelOnly)
        conv(PicWEd), PictureWidthStr = PicWEd->text();
    for (QLineEdit *e : {WidthEd, HeightEd, SpaceW, SpaceH, SpaceL, SpaceT})
        conv(e);
    if (labelOnly)
        return;
    // The standard sizes take their exact figures in their own units.
    const int size = SizeRG->ItemIndex();
    // Letter and Legal get their figures written outright when going to inches, and A4 when going
    // to centimetres. Other combinations are calculated, such as Letter to centimetres: 8.5 * 2.54
    // = 21.59.
    if (!toCentimetres && (size == 0 || size == 1))
        PgWidthEd->setText(QStringLiteral("8.5")),
            PgHeightEd->setText(size == 0 ? QStringLiteral("11") : QStringLiteral("14"));
    else if (toCentimetres && size == 2)
        PgWidthEd->setText(QStringLiteral("21")), PgHeightEd->setText(QStringLiteral("29.7"));
    else
        conv(PgWidthEd), conv(PgHeightEd);
    // Read back from the boxes, so the members agree with the text shown, in the new unit.
    FPageWidth = LengthValue(PgWidthEd->text());
    FPageHeight = LengthValue(PgHeightEd->text());
    for (QLineEdit *e : {LabelLM, LabelTM, HFLeft, HFTop, LogoLEd, LogoTEd})
        conv(e);
}

// ---- stock labels ----

void TLabelForm::LabelTypeClick()
{
    AveryType->clear();
    const int family = LabelType->ItemIndex();
    if (family >= lfNorthAmerica && family <= lfSpecialized) {
        const QString path = DM->LibraryDataFolder() + StockTableFile(family);
        // The names are collected apart from the combo box, so a failed read cannot leave it half
        // filled.
        QStringList names;
        if (!ReadStockIndex(path, &names)) {
            AveryType->clear();
            MessageDlg(QStringLiteral("ERROR! Could not load label: ") + path, mtError, mbOK);
            LabelType->SetItemIndex(lfCustom);
            return;
        }
        AveryType->addItems(names);
    }
    ApplyLabelType();
    Restart();
}

void TLabelForm::ApplyLabelType()
{
    const QList<QLineEdit *> geometry = {NumAcross, NumDown, WidthEd, HeightEd,
                                         SpaceW,    SpaceH,  SpaceL,  SpaceT};
    if (LabelType->ItemIndex() == lfCustom) {
        AveryType->hide();
        for (QLineEdit *e : geometry)
            setReadOnlyLook(e, false);
        LabelShape->setEnabled(true);
        return;
    }
    // A freshly filled list may have no current text; the first stock label is then taken so there
    // is something to load.
    if (AveryType->currentText().isEmpty() && AveryType->count() > 0)
        AveryType->setCurrentIndex(0);
    AveryType->show();
    for (QLineEdit *e : geometry)
        setReadOnlyLook(e, true);
    LabelShape->setEnabled(false);
    // With no stock name to look up, the boxes keep their earlier figures.
    if (!AveryType->currentText().isEmpty())
        LoadStockLabel();
}

void TLabelForm::AveryTypeChange()
{
    ApplyLabelType();
    Restart();
}

// The table is asked for figures in the form's current unit, so the texts go into the boxes
// without conversion.
void TLabelForm::LoadStockLabel()
{
    const int family = LabelType->ItemIndex();
    if (family == lfCustom || AveryType->count() == 0)
        return;
    ++Busy;
    TStockLabel s;
    if (!ReadStockLabel(DM->LibraryDataFolder() + StockTableFile(family), family, AveryType->currentText(),
                        RadioGroup2->ItemIndex() == 1, &s)) {
        // The counter has to come down on this path too, or it would stay raised for good; it is
        // lowered before the message and the change of type.
        --Busy;
        MessageDlg(QStringLiteral("ERROR! Cannot load label settings."), mtError, mbOK);
        LabelType->SetItemIndex(lfCustom);
        return;
    }
    LabelShape->SetItemIndex(s.shape);
    // Orientation goes before the geometry because OrientationRGClick swaps the paired boxes; the
    // texts written below replace whatever a swap leaves.
    OrientationRG->SetItemIndex(s.orientation);
    WidthEd->setText(s.width);
    HeightEd->setText(s.height);
    SpaceW->setText(s.pitchW);
    SpaceH->setText(s.pitchH);
    SpaceL->setText(s.left);
    SpaceT->setText(s.top);
    NumAcross->setText(s.across);
    NumDown->setText(s.down);
    --Busy;
}
