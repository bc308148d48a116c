/*
 * Edits or adds one borrower in a dialog whose tab pages are built from the layout file of the
 * table in use. The first show runs FormShow, which picks the table and its locked fields, builds
 * the controls and fills picture, flags and fines. SaveBorrowerRecord carries the input back: it
 * checks, fetches or appends the row, writes and posts it. Closing with Save stops at the post,
 * while Next and Prev also apply the updates and load the neighbouring row of GridDS. The mode
 * flags, GridDS and GridKeyField are read by FormShow and so must be set before the first show.
 */
#include "BorrowerEditor.h"

#include "BorrowerOps.h"
#include "Clock.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "EntryForm.h"
#include "LayoutFiles.h"
#include "NewButton.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace BorrowerOps;

namespace {
} // namespace

// Makes only the fixed frame. The tabs stay empty until FormShow, since their controls depend on
// the table and its layout.
TPatronForm::TPatronForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Edit Borrower"));
    resize(860, 708);
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    v->addLayout(top);
    auto *maint = new QVBoxLayout;
    top->addLayout(maint);
    auto *row = new QHBoxLayout;
    maint->addLayout(row);
    BitBtn13 = NewButton(QStringLiteral("Verify Barcode"), {this, row});
    BitBtn8 = NewButton(QStringLiteral("Set Default Barcode"), {this, row});
    CheckBox2 = new QCheckBox(QStringLiteral("Print Marker"), this);
    CheckBox1 = new QCheckBox(QStringLiteral("Suspended"), this);
    row->addWidget(CheckBox2);
    row->addWidget(CheckBox1);
    HintLabel1 = new QLabel(QStringLiteral("To create a default barcode leave it BLANK."), this);
    HintLabel2 =
        new QLabel(QStringLiteral("It will be created  after you MOVE item(s) to main table."), this);
    maint->addWidget(HintLabel1);
    maint->addWidget(HintLabel2);
    auto *btns = new QVBoxLayout;
    top->addLayout(btns);
    BitBtn1 = NewButton(QStringLiteral("Save && Close"), {this, btns});
    BitBtn2 = NewButton(QStringLiteral("Close"), {this, btns});
    NextBtn = NewButton(QStringLiteral("Save && Next"), {this, btns});
    PrevBtn = NewButton(QStringLiteral("Save && Prev"), {this, btns});
    // Starts hidden; FormShow brings it out only for a new record, where it decides whether the
    // controls are emptied after Save && Next.
    CheckBox3 = new QCheckBox(QStringLiteral("Clear Form"), this);
    CheckBox3->hide();
    btns->addWidget(CheckBox3);
    auto *mid = new QHBoxLayout;
    v->addLayout(mid, 1);
    PageControl1 = new QTabWidget(this);
    mid->addWidget(PageControl1, 1);
    auto *rightPanel = new QWidget(this);
    rightPanel->setFixedWidth(242);
    auto *rp = new QVBoxLayout(rightPanel);
    Image1 = new QLabel(rightPanel);
    Image1->setFixedSize(218, 210);
    Image1->setFrameShape(QFrame::StyledPanel);
    Image1->setAlignment(Qt::AlignCenter);
    rp->addWidget(Image1);
    BitBtn4 = NewButton(QStringLiteral("Select Picture"), {rightPanel, rp});
    BitBtn3 = NewButton(QStringLiteral("Clear Picture"), {rightPanel, rp});
    FinesPanel = new QWidget(rightPanel);
    auto *fp = new QFormLayout(FinesPanel);
    PastDueLabel = new QLabel(QStringLiteral("Past Due Fines: "), FinesPanel);
    PastDueAmount = new QLabel(FinesPanel);
    FutureLabel = new QLabel(QStringLiteral("Future Fines :"), FinesPanel);
    FutureAmount = new QLabel(FinesPanel);
    fp->addRow(PastDueLabel, PastDueAmount);
    fp->addRow(FutureLabel, FutureAmount);
    Pay1Btn = new QPushButton(QStringLiteral("Pay Fine"), FinesPanel);
    fp->addRow(Pay1Btn);
    rp->addWidget(FinesPanel);
    rp->addStretch();
    mid->addWidget(rightPanel);
    StatusBar1 = new QStatusBar(this);
    v->addWidget(StatusBar1);
    // FormShow starts it as its last step. It fires once, 300 ms later, and has the combo box
    // texts reloaded from the record.
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(300);
    connect(Timer1, &QTimer::timeout, this, &TPatronForm::Timer1Timer);
    FPages = std::make_unique<TEntryFormPages>(PageControl1);
    FLayout = std::make_unique<TEntryFormLayout>();
    // accept and reject both end in done(), which is where the saving happens, so these two
    // buttons need no slots of their own.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(NextBtn, &QPushButton::clicked, this, &TPatronForm::NextBtnClick);
    connect(PrevBtn, &QPushButton::clicked, this, &TPatronForm::PrevBtnClick);
    // The lambda drops the checked flag of clicked and calls with the default, empty path, which
    // makes the slot ask for a file.
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, &TPatronForm::BitBtn3Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TPatronForm::BitBtn8Click);
    connect(BitBtn13, &QPushButton::clicked, this, &TPatronForm::BitBtn13Click);
    connect(Pay1Btn, &QPushButton::clicked, this, &TPatronForm::Pay1BtnClick);
}

TPatronForm::~TPatronForm() = default;

void TPatronForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A dialog can be shown more than once. Without the guard a second show would append another
    // row and build the pages again. ShowFineTotals reads the flag too, so it is set before
    // FormShow runs.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

// The order counts: the dataset and DbName must be settled before the layout is loaded, the locked
// fields before the controls are built, and the controls before the code that asks whether there
// is a barcode box.
void TPatronForm::FormShow()
{
    FutureLabel->setVisible(UseFutureFines);
    FutureAmount->setVisible(UseFutureFines);
    if (!ADataset)
        ADataset = DM->ClientDataSet1;
    if (IsNewRecord) {
        // Puts the dataset into insert state, by which ShowPictureAndFlags and SaveBorrowerRecord
        // later recognise a new row.
        ADataset->Append();
        PrevBtn->hide();
        CheckBox1->hide();
        CheckBox2->hide();
        CheckBox3->show();
        CheckBox3->setChecked(true);
    }
    // IsNewPatronDb is tested first and wins if several flags are set. When none of the three is
    // set, the main table is used with no locked field.
    ReadOnlyFields.clear();
    if (IsNewPatronDb) {
        DbName = BORROWERS_NEW;
        ReadOnlyFields = {QStringLiteral("DATE_ADDED"), QStringLiteral("ID"), QStringLiteral("STATUS"),
                          QStringLiteral("PRINT")};
    } else if (IsOldPatronDb) {
        DbName = BORROWERS_OLD;
        ReadOnlyFields = {QStringLiteral("DATE_ADDED"), QStringLiteral("BOR_IDNO"), QStringLiteral("ID")};
    } else {
        DbName = BORROWERS;
        if (IsPatronDb)
            ReadOnlyFields = {QStringLiteral("DATE_ADDED"), QStringLiteral("BOR_IDNO"),
                              QStringLiteral("STATUS"), QStringLiteral("PRINT")};
    }
    BitBtn8->setVisible(IsPatronDb);
    HintLabel1->setVisible(IsNewPatronDb);
    const TField *bc = ADataset->FindField(BarcodeColumn());
    // The barcode as loaded, against which CheckBarcodeUnique tells a kept code from a changed
    // one. It stays empty for a new record.
    Barcode0 = bc && !IsNewRecord ? bc->AsString() : QString();
    LoadEntryFormFile();
    BuildEditControls(ADataset); // every column when the layout names none
    // BarcodeEd is set during the build, so it can be tested only now. A layout without a barcode
    // box leaves these buttons nothing to work on.
    if (!BarcodeEd) {
        BitBtn8->hide();
        BitBtn13->hide();
    }
    ApplyFormFont(this, DM->FontLarge);
    ShowPictureAndFlags();
    PageControl1->setCurrentIndex(0);
    if (IsNewRecord) {
        setWindowTitle(QStringLiteral("Add Borrower"));
        FinesPanel->hide();
        if (DbName == BORROWERS)
            HintLabel1->show();
    } else {
        FinesPanel->setVisible(DM->UseFines);
    }
    // Comes after the UseFines test and overrides it: the panel shows only for an existing record
    // with IsPatronDb set and fines in use.
    if (!IsPatronDb)
        FinesPanel->hide();
    PastDueAmount->clear();
    FutureAmount->clear();
    ShowFineTotals();
    // Without a grid dataset there is no neighbouring row to move to.
    if (!GridDS) {
        NextBtn->hide();
        PrevBtn->hide();
        CheckBox3->hide();
    }
    // The key field goes into the WHERE clauses of saving and moving, so it must not stay empty.
    if (GridKeyField.isEmpty())
        GridKeyField = QStringLiteral("ID");
    HintLabel2->setVisible(DbName == BORROWERS_NEW && HintLabel1->isVisible());
    Timer1->start();
}

// The table's entry-form layout file, read by the shared reader.
void TPatronForm::LoadEntryFormFile()
{
    *FLayout = TEntryFormLayout::Load(DM->LibraryDataFolder() + DbName + QStringLiteral(".frm"), ADataset,
                                      nullptr, TEntryFormLayout::Borrower);
    Tabs = FLayout->Tabs;
    DataFields = FLayout->DataFields;
}

// Pages and controls through the shared entry-form builder.
void TPatronForm::BuildEditControls(TClientDataSet *ds)
{
    // Reset first, because the callback sets them only on a match; otherwise they would still
    // point at controls from an earlier build.
    PatronNameEd = BarcodeEd = nullptr;
    BarcodePg = 0;
    FPages->ReadOnlyFields = ReadOnlyFields;
    FPages->DropDownLists = DropDownLists;
    FPages->MemoHeight = 60;
    // Never less than 200: a tab widget 600 wide gives 408, one 300 wide would give 108 and gets
    // 200.
    FPages->ControlWidth = qMax(200, PageControl1->width() - 192);
    FPages->PageHeight = qMax(200, PageControl1->height() - PageControl1->tabBar()->height());
    // Must be assigned before Build, which reports the controls through it as they are made.
    FPages->ControlMade = [this](const TEntryColumn &c) {
        // Only edit boxes count as the name and barcode boxes.
        if (c.Kind != TEntryControlKind::EditBox && c.Kind != TEntryControlKind::NumberBox)
            return;
        // The kind test above is what permits the casts to QLineEdit. Names are compared without
        // regard to case.
        if (c.Name.compare(BarcodeColumn(), Qt::CaseInsensitive) == 0) {
            BarcodeEd = static_cast<QLineEdit *>(c.Control);
            BarcodePg = c.Page;
        } else if (c.Name.compare(NameColumn(), Qt::CaseInsensitive) == 0) {
            PatronNameEd = static_cast<QLineEdit *>(c.Control);
        }
    };
    FPages->Build(*FLayout, ds, nullptr);
    // Read back from the builder, which makes every column when the layout names none.
    // SaveBorrowerRecord relies on positions in DataFields matching those of ControlText.
    DataFields = FPages->DataFields();
    EditLst.clear();
    for (const TEntryColumn &c : FPages->Columns())
        EditLst << c.Control;
}

QString TPatronForm::ControlText(int i) const
{
    return FPages->ControlText(i);
}

void TPatronForm::SetControlText(int i, const QString &text)
{
    FPages->SetControlText(i, text);
}

// Fills the column controls only. Picture, check boxes and fines need ShowPictureAndFlags and
// ShowFineTotals as well.
void TPatronForm::ShowRecordValues(TClientDataSet *ds)
{
    FPages->LoadRecord(TEntrySection::Main, ds);
}

void TPatronForm::RefreshComboTexts()
{
    FPages->ReloadComboTexts(TEntrySection::Main, ADataset);
}

// Activated: no drop-down box keeps a text selection.
void TPatronForm::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    // The event comes both when the window gains and when it loses activation; only the first
    // matters here.
    if (e->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    for (const TEntryColumn &c : FPages->Columns())
        if (c.Kind == TEntryControlKind::ComboBox)
            if (QLineEdit *le = static_cast<QComboBox *>(c.Control)->lineEdit())
                le->deselect();
}

void TPatronForm::Timer1Timer()
{
    Timer1->stop();
    RefreshComboTexts();
}

// Gives an empty text when there is no dataset or it lacks the key field.
QString TPatronForm::keyValue() const
{
    const TField *f = ADataset ? ADataset->FindField(GridKeyField) : nullptr;
    return f ? f->AsString() : QString();
}

// A missing or blank box passes, as a blank code can be filled in later by the save. A new or
// changed code must have no holder. A kept one may have a single holder, the record itself: opened
// with B100 and left so, one holder passes and two fail; changed to B200, one holder is already
// too many.
bool TPatronForm::CheckBarcodeUnique()
{
    if (!BarcodeEd || BarcodeEd->text().isEmpty())
        return true;
    const int n = int(BarcodeHolders(BarcodeEd->text()).size());
    if (IsNewRecord || BarcodeEd->text() != Barcode0)
        return n == 0;
    return n <= 1;
}

// Unlike CheckBarcodeUnique, this asks who holds the code, not how many do. A blank code gives
// false without a message, and one starting with !! is refused without a lookup.
bool TPatronForm::VerifyBarcode(bool showMessage)
{
    if (!BarcodeEd || BarcodeEd->text().isEmpty())
        return false;
    const QString b = BarcodeEd->text();
    QString answer;
    bool ok = false;
    if (b.startsWith(QLatin1String("!!"))) {
        answer = QStringLiteral(
            "This barcode is marked with !! characters as a duplicate barcode. Try to use a different one.");
    } else {
        const QList<int> h = BarcodeHolders(b);
        const TField *own = ADataset->FindField(QStringLiteral("BOR_IDNO"));
        // A single holder is accepted only in the main table and only if its number equals this
        // record's BOR_IDNO. In the other tables a code that is already held is refused.
        ok = h.isEmpty() || (h.size() == 1 && DbName == BORROWERS && own && own->AsInteger() == h.first());
        answer = ok ? QStringLiteral("This barcode can be used.")
                    : QStringLiteral("WARNING! This barcode cannot be used. It already exists.");
    }
    if (showMessage)
        MessageDlg(answer, mtInformation, mbOK);
    BarcodeEd->setFocus();
    return ok;
}

void TPatronForm::BitBtn13Click()
{
    VerifyBarcode(true);
}

// Changes just the box, not the dataset. SaveBorrowerRecord calls it as well and then copies the
// text over itself. The code is made from BOR_IDNO, or from 0 when the dataset has no such column.
void TPatronForm::BitBtn8Click()
{
    if (!IsPatronDb || !BarcodeEd)
        return;
    const TField *k = ADataset->FindField(QStringLiteral("BOR_IDNO"));
    BarcodeEd->setText(DM->CreatePatronBarcode(k ? k->AsInteger() : 0));
}

// Columns the table lacks are skipped. An unticked print marker is stored as a cleared field, and
// ShowPictureAndFlags ticks the box only for Y.
void TPatronForm::WriteStatusFlags()
{
    if (TField *s = ADataset->FindField(QStringLiteral("STATUS")))
        s->SetAsString(CheckBox1->isChecked() ? QStringLiteral("Suspended") : QStringLiteral("Active"));
    if (TField *p = ADataset->FindField(QStringLiteral("PRINT"))) {
        if (CheckBox2->isChecked())
            p->SetAsString(QStringLiteral("Y"));
        else
            p->Clear();
    }
}

// True means the row is posted in ADataset, not that the updates were applied. On false the
// controls keep their text, so the user can correct it and try again.
bool TPatronForm::SaveBorrowerRecord()
{
    AddedKey.clear();
    if (!CheckBarcodeUnique()) {
        QApplication::beep();
        MessageDlg(QStringLiteral("WARNING! The barcode \"") + BarcodeEd->text() +
                       QStringLiteral("\" cannot be used. It already exists."),
                   mtWarning, mbOK);
        return false;
    }
    // The name is checked before anything reaches the server.
    int nameAt = -1;
    for (int i = 0; i < DataFields.size(); ++i)
        if (DataFields.at(i).compare(NameColumn(), Qt::CaseInsensitive) == 0)
            nameAt = i;
    // If DataFields holds no name column, the name stays empty and the save is refused below.
    const QString name = nameAt >= 0 ? ControlText(nameAt).trimmed() : QString();
    // Catches only a truly empty box. A name made of blanks passes here and is stopped by the next
    // test, which works on the trimmed text.
    if (IsNewRecord && PatronNameEd && PatronNameEd->text().isEmpty()) {
        QApplication::beep();
        MessageDlg(QStringLiteral("WARNING! Borrower NAME field cannot be empty."), mtWarning, mbOK);
        return false;
    }
    if (name.isEmpty()) {
        QApplication::beep();
        MessageDlg(QStringLiteral("WARNING! The Patron Name cannot be blank."), mtWarning, mbOK);
        return false;
    }
    const QString table = DbName;
    if (!IsNewRecord) {
        // The key must be read before the row is cancelled and ADataset is switched to the freshly
        // fetched one. The input is not lost, since it is still in the controls and gets written
        // further down.
        const QString key = keyValue();
        ADataset->Cancel();
        DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + GridKeyField +
                       QLatin1Char('=') + SqlLiteral(key));
        ADataset = DM->ClientDataSet3;
        ADataset->First();
        // The record no longer exists under its key.
        if (ADataset->IsEmpty())
            return false;
        ADataset->Edit();
    } else {
        // The key first, from the table's generator: no placeholder row.
        if (ADataset->State() != dsInsert) {
            // Skipped while a row from FormShow, from Save && Next or from a save refused further
            // down is still in insert state.
            ADataset->Append();
        }
        int key = 0;
        try {
            // A save refused after this point draws another key next time, so gaps in the
            // numbering are normal.
            key = NextKey(table == BORROWERS ? QStringLiteral("BORROWERS_GEN")
                                             : table + QStringLiteral("_GEN"));
        } catch (const std::exception &) {
            return false;
        }
        if (TField *k = ADataset->FindField(GridKeyField))
            k->SetAsInteger(key);
        AddedKey = QString::number(key);
    }
    // Text cut to the column's length; the name without leading blanks.
    const QString bad =
        FPages->WriteRecord(TEntrySection::Main, ADataset, [](const QString &column, const QString &text) {
            if (column.compare(NameColumn(), Qt::CaseInsensitive) != 0)
                return text;
            // Only leading blanks go: two blanks before a name are dropped, while blanks inside or
            // after it stay.
            qsizetype n = 0;
            while (n < text.size() && text.at(n).isSpace())
                ++n;
            return text.mid(n);
        });
    // The returned text names the column that failed. Nothing is posted yet, and for an existing
    // record the next attempt cancels this edit and fetches the row again.
    if (!bad.isEmpty()) {
        QApplication::beep();
        MessageDlg(QStringLiteral("WARNING! ") + bad + QStringLiteral(" must be a number."), mtWarning, mbOK);
        return false;
    }
    if (!PictureColumn().isEmpty())
        if (TField *p = ADataset->FindField(PictureColumn())) {
            if (PictureName.isEmpty())
                p->Clear();
            else
                p->SetAsString(PictureName);
            // A failed upload is ignored, so it does not keep the record from being saved with its
            // picture name.
            try {
                DM->UploadBorrowerPicture(DM->GraphicDir + PictureName);
            } catch (const std::exception &) {
            }
        }
    // Has to follow the key assignment, because the default code is made from BOR_IDNO.
    // WriteRecord has already run by now, so the new text is put into the dataset by hand.
    if (IsPatronDb && BarcodeEd && BarcodeEd->text().isEmpty()) {
        BitBtn8Click();
        if (TField *b = ADataset->FindField(BarcodeColumn()))
            b->SetAsString(BarcodeEd->text());
    }
    // New records start as Active without asking the check boxes, which FormShow hid for them.
    if (IsNewRecord) {
        if (TField *s = ADataset->FindField(QStringLiteral("STATUS")))
            s->SetAsString(QStringLiteral("Active"));
    } else if (!IsOldPatronDb) {
        WriteStatusFlags();
    }
    ADataset->Post();
    return true;
}

// Reads the row ADataset stands on, so it must run after the save and before any Append or move.
// An entry reads like "ID: 42", followed by the name and the barcode.
void TPatronForm::LogBorrowerSave()
{
    QString notes = GridKeyField + QStringLiteral(": ") + keyValue();
    if (const TField *n = ADataset->FindField(NameColumn())) {
        const TField *b = ADataset->FindField(BarcodeColumn());
        notes +=
            QStringLiteral(", ") + n->AsString() + QStringLiteral(", ") + (b ? b->AsString() : QString());
    }
    DM->AddToLog(IsNewRecord ? QStringLiteral("Add Record") : QStringLiteral("Edit Record"), DbName, notes);
}

// Accept, reject and Escape all pass through here. Leaving without the base call keeps the dialog
// open.
void TPatronForm::done(int r)
{
    if (r == QDialog::Accepted) {
        if (!SaveBorrowerRecord())
            return; // stays open with the input
        LogBorrowerSave();
    }
    QDialog::done(r);
}

// The flag holds only for this one call and is reset even when the save inside fails.
void TPatronForm::PrevBtnClick()
{
    FPrev = true;
    NextBtnClick();
    FPrev = false;
}

void TPatronForm::NextBtnClick()
{
    if (!SaveBorrowerRecord())
        return;
    // Starts at 1 so that an exception counts as a failure. Any error keeps the dialog on the
    // current record.
    int errors = 1;
    try {
        errors = ADataset->ApplyUpdates(0);
    } catch (const std::exception &) {
    }
    if (errors > 0) {
        MessageDlg(QStringLiteral("ERROR! Could not save changes."), mtError, mbOK);
        DM->AddToLog(IsNewRecord ? QStringLiteral("Add Record") : QStringLiteral("Edit Record"), DbName,
                     QStringLiteral("errors"));
        return;
    }
    StatusBar1->showMessage(QStringLiteral("Record saved."));
    LogBorrowerSave();
    if (IsNewRecord) {
        // Opens the next empty row at once; its key is drawn only when it is saved.
        ADataset->Append();
        PictureName.clear();
        // Loading the empty row clears the controls. Unticked, the typed text stays as a start for
        // the next borrower.
        if (CheckBox3->isChecked())
            ShowRecordValues(ADataset);
        return;
    }
    if (!GridDS)
        return;
    if (FPrev) {
        // Record numbers start at 1. Going back from 5 leads to 4; at 1 it beeps and the same
        // record is loaded again. The other direction does the same at RecordCount.
        if (GridDS->RecNo() <= 1) {
            QApplication::beep();
            StatusBar1->showMessage(QStringLiteral("First record reached."));
            GridDS->First();
        } else {
            GridDS->Prior();
        }
    } else {
        if (GridDS->RecNo() >= GridDS->RecordCount()) {
            QApplication::beep();
            StatusBar1->showMessage(QStringLiteral("Last record reached."));
            GridDS->Last();
        } else {
            GridDS->Next();
        }
    }
    // The grid supplies only the key; the values come from a fresh SELECT. A missing key field
    // makes the key 0.
    const TField *k = GridDS->FindField(GridKeyField);
    DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + DbName + QStringLiteral(" WHERE ") + GridKeyField +
                   QLatin1Char('=') + SqlLiteral(QString::number(k ? k->AsInteger() : 0)));
    DM->ClientDataSet3->First();
    if (DM->ClientDataSet3->IsEmpty()) {
        MessageDlg(QStringLiteral("ERROR! Could not find next record."), mtError, mbOK);
        // Closes without another save, since the record left behind is already stored.
        reject();
        return;
    }
    ADataset = DM->ClientDataSet3;
    const TField *bc = ADataset->FindField(BarcodeColumn());
    // Must follow each change of record, or CheckBarcodeUnique would compare with the previous
    // borrower's code.
    Barcode0 = bc ? bc->AsString() : QString();
    ShowRecordValues(ADataset);
    ShowPictureAndFlags();
    ShowFineTotals();
}

// A path passed in skips the file dialog. The record itself changes only on saving, when
// PictureName is written to it.
void TPatronForm::BitBtn4Click(const QString &chosen)
{
    QString path = chosen;
    if (path.isEmpty())
        path = QFileDialog::getOpenFileName(this, QStringLiteral("Select Picture"), DM->GraphicDir,
                                            QStringLiteral("JPEG Files (*.jpg)"));
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    const QString name = AdoptPicture(path, DM->GraphicDir);
    if (name.isEmpty())
        return;
    PictureName = name;
    QPixmap pm(DM->GraphicDir + name);
    // Shrinks or enlarges to fit while keeping the proportions: 436 x 210 becomes 218 x 105. An
    // unreadable file leaves the label empty.
    Image1->setPixmap(pm.isNull() ? QPixmap()
                                  : pm.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TPatronForm::BitBtn3Click()
{
    // Only the name is dropped here; the save then clears the picture column.
    PictureName.clear();
    Image1->clear();
}

void TPatronForm::ShowPictureAndFlags()
{
    Image1->clear();
    // A row being inserted has no stored flags or picture, so everything is reset and the boxes
    // are locked.
    const bool none = ADataset->IsEmpty() || ADataset->State() == dsInsert;
    if (none) {
        PictureName.clear();
        CheckBox1->setChecked(false);
        CheckBox2->setChecked(false);
        CheckBox1->setEnabled(false);
        CheckBox2->setEnabled(false);
        return;
    }
    if (!PictureColumn().isEmpty())
        if (const TField *p = ADataset->FindField(PictureColumn())) {
            // Kept as stored even if the file cannot be shown, so that saving writes the same name
            // back.
            PictureName = p->AsString();
            // Only a bare name inside the picture folder is shown.
            const QString safe = TDM::SafeFileName(PictureName);
            if (!safe.isEmpty() && QFileInfo(DM->GraphicDir + safe).isFile()) {
                QPixmap pm(DM->GraphicDir + safe);
                if (!pm.isNull())
                    Image1->setPixmap(
                        pm.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            }
        }
    CheckBox1->setEnabled(true);
    CheckBox2->setEnabled(true);
    const TField *s = ADataset->FindField(QStringLiteral("STATUS"));
    // Any status other than Active ticks the box; a missing column or an empty value does not.
    CheckBox1->setChecked(s && !s->AsString().isEmpty() && s->AsString() != QLatin1String("Active"));
    const TField *pr = ADataset->FindField(QStringLiteral("PRINT"));
    CheckBox2->setChecked(pr && pr->AsString() == QLatin1String("Y"));
}

void TPatronForm::ShowFineTotals()
{
    // Spares the fines lookup while the panel is hidden.
    if (FinesPanel->isHidden() && FShown && !FinesPanel->isVisibleTo(this))
        return;
    const TField *k = ADataset ? ADataset->FindField(QStringLiteral("BOR_IDNO")) : nullptr;
    if (!k || k->AsString().isEmpty())
        return;
    const BorrowerOps::TFinesDue due = BorrowerOps::FinesDue(k->AsString());
    const double balance = due.Balance, future = due.Future;
    // The amount is shown without its sign, which the label expresses instead: a balance of -5
    // reads as 5 past due, +5 as 5 overpaid, and 0 counts as past due.
    PastDueAmount->setText(QLocale().toCurrencyString(qAbs(balance), QLocale().currencySymbol(), 2));
    FutureAmount->setText(QLocale().toCurrencyString(qAbs(future), QLocale().currencySymbol(), 2));
    PastDueLabel->setText(balance <= 0 ? QStringLiteral("Past Due Fines: ")
                                       : QStringLiteral("Past Overpaid: "));
}

void TPatronForm::Pay1BtnClick()
{
    const TField *k = ADataset ? ADataset->FindField(QStringLiteral("BOR_IDNO")) : nullptr;
    // The totals are looked up again only if PayFine reports true.
    if (k && BorrowerOps::PayFine(this, k->AsString()))
        ShowFineTotals();
}
