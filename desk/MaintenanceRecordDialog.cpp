/*
 * Collects what the operator enters about a finished maintenance or calibration and hands it over
 * as a TMaintCaliEntry; nothing is written to the database here. TMaintCaliBoxes builds the boxes
 * of one side, and Entry and SetEntry move their contents out and in. The certificate link lives
 * in I_CertLink, while the picture and file label merely display it. TMaintInfoForm holds one set
 * of boxes per side and shows the side that IsCali selects, so IsCali must be set before the
 * dialog is shown. Its buttons close it with different result codes and leave reading the entry to
 * the caller.
 */
#include "MaintenanceRecordDialog.h"

#include "DataModule.h"
#include "DatePicker.h"
#include "DblClickLabel.h"
#include "DeskWarnings.h"
#include "Dialogs.h"
#include "Upkeep.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Digits and the locale's decimal separator only (the key filter of the
// Cost and Number1 boxes; pasted text is held to the same).
QValidator *numberValidator(QObject *parent)
{
    // The separator is escaped because it is put into a pattern. The pattern limits the
    // characters, not their arrangement: "1,,2" passes under a comma locale, so ParseEnteredNumber
    // still has to judge the text. A minus sign is refused.
    const QString sep = QRegularExpression::escape(QLocale().decimalPoint());
    return new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9") + sep + QStringLiteral("]*")), parent);
}

QLineEdit *lineBox(QWidget *parent, int maxLength)
{
    auto *e = new QLineEdit(parent);
    e->setMaxLength(maxLength);
    return e;
}

QComboBox *listBox(QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setEditable(true);
    // Typed text is accepted as the value but does not join the list when Enter is pressed.
    c->setInsertPolicy(QComboBox::NoInsert);
    // A combo box has a line edit only once it is editable, so this must follow setEditable.
    c->lineEdit()->setMaxLength(80);
    return c;
}
} // namespace

TMaintCaliBoxes::TMaintCaliBoxes(bool calibration, QWidget *parent) : QWidget(parent), IsCali(calibration)
{
    // The prefix keeps object names apart when both sides exist, as in "MainCostEdit" and
    // "CaliCostEdit".
    const QString p = calibration ? QStringLiteral("Cali") : QStringLiteral("Main");
    auto *f = new QFormLayout(this);
    f->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto row = [&](const char *column, QWidget *w, const QString &name) {
        auto *l = new QLabel(QLatin1String(column) + QStringLiteral(" :"), this);
        // The standard column name is kept with its label so that SetCaptions can look up the
        // library's name later. Only the pointer is stored, so column must be a string literal or
        // live as long.
        FLabels.append({l, column});
        w->setObjectName(p + name);
        f->addRow(l, w);
    };
    // The check box carries its own caption and is not in FLabels; SetCaptions handles it
    // separately.
    FailedCB = new QCheckBox(QStringLiteral("FAILED"), this);
    FailedCB->setObjectName(p + QStringLiteral("FailedCB"));
    f->addRow(FailedCB);
    row("RESULT", WhyFailedEdit = lineBox(this, 250), QStringLiteral("WhyFailedEdit"));
    // TypeCB stays null for a calibration, so code that uses it must test it first.
    if (!calibration)
        row("MAINT_TYPE", TypeCB = listBox(this), QStringLiteral("TypeCB"));
    row("USER1", StatusCB = listBox(this), QStringLiteral("StatusCB"));
    row("NOTE1", Note1Edit = lineBox(this, 250), QStringLiteral("Note1Edit"));
    row("COST", CostEdit = lineBox(this, 20), QStringLiteral("CostEdit"));
    row("NOTE2", Note2Edit = lineBox(this, 250), QStringLiteral("Note2Edit"));
    SummaryMemo = new QPlainTextEdit(this);
    SummaryMemo->setFixedHeight(48);
    row("SUMMARY", SummaryMemo, QStringLiteral("SummaryMemo"));
    static const char *texts[] = {"TEXT1", "TEXT2", "TEXT3", "TEXT4", "TEXT5", "TEXT6"};
    for (int i = 0; i < 6; ++i)
        row(texts[i], TextEdit[i] = lineBox(this, 250), QStringLiteral("Text%1Edit").arg(i + 1));
    Date1DP = new TMyDatePicker(this);
    Date1DP->SetStartBlank(true);
    row("DATE1", Date1DP, QStringLiteral("Date1DP"));
    row("NUMBER1", Number1Edit = lineBox(this, 20), QStringLiteral("Number1Edit"));
    Memo1Memo = new QPlainTextEdit(this);
    Memo1Memo->setFixedHeight(48);
    row("MEMO1", Memo1Memo, QStringLiteral("Memo1Memo"));
    // Each box gets a validator of its own, which it owns and deletes.
    for (QLineEdit *e : {CostEdit, Number1Edit})
        e->setValidator(numberValidator(e));
    // For maintenance the certificate widgets stay null and ChooseCertificate stays empty; the
    // certificate methods check IsCali before using them.
    if (!calibration)
        return;
    // The page has no parent here; whoever places it, as TMaintInfoForm does with addTab, takes
    // ownership.
    CertPage = new QWidget;
    auto *c = new QFormLayout(CertPage);
    CertNoEdit = lineBox(CertPage, 80);
    CertNoEdit->setObjectName(QStringLiteral("CaliCertNoEdit"));
    auto *certLabel = new QLabel(QStringLiteral("CERTIFICATENO :"), CertPage);
    FLabels.append({certLabel, "CERTIFICATENO"});
    c->addRow(certLabel, CertNoEdit);
    Link1Btn = new QPushButton(QStringLiteral("Select Certificate File"), CertPage);
    // Link1Img is declared as a plain QLabel, so the double-click handler is set through this
    // local pointer.
    auto *img = new TDblClickLabel(CertPage);
    img->setFixedSize(64, 64);
    img->setAlignment(Qt::AlignCenter);
    img->setFrameShape(QFrame::StyledPanel);
    img->setToolTip(QStringLiteral("Double-click to open the certificate"));
    img->OnDoubleClick = [this] { Link1ImgDblClick(); };
    Link1Img = img;
    Link1FileLbl = new QLabel(CertPage);
    c->addRow(Link1Btn);
    c->addRow(Link1Img, Link1FileLbl);
    connect(Link1Btn, &QPushButton::clicked, this, &TMaintCaliBoxes::Link1BtnClick);
    // A cancelled file dialog returns an empty string, which Link1BtnClick takes as "no change". A
    // replacement must do the same.
    ChooseCertificate = [](QWidget *parent, const QString &dir) {
        return QFileDialog::getOpenFileName(parent, QString(), dir, CertificateFilter);
    };
}

void TMaintCaliBoxes::SetCaptions()
{
    const QString failed = DM->GetFldName(MAIN_CAL, QStringLiteral("FAILED"));
    FailedCB->setText(failed.isEmpty() ? QStringLiteral("FAILED") : failed);
    for (const auto &[label, column] : FLabels) {
        // An empty library name falls back to the standard one: without a name for COST the label
        // reads "COST :".
        const QString name = DM->GetFldName(MAIN_CAL, QLatin1String(column));
        label->setText((name.isEmpty() ? QLatin1String(column) : name) + QStringLiteral(" :"));
    }
}

TMaintCaliEntry TMaintCaliBoxes::Entry() const
{
    TMaintCaliEntry e;
    // A calibration has no type box and gives an empty type; WriteMaintCaliRecord puts in
    // "CALIBRATION" itself.
    e.MaintType = TypeCB ? TypeCB->currentText() : QString();
    e.User1 = StatusCB->currentText();
    // Cost and Number1 leave as typed; they are turned into numbers only when the history row is
    // written.
    e.Cost = CostEdit->text();
    e.Note1 = Note1Edit->text();
    e.Note2 = Note2Edit->text();
    e.Summary = SummaryMemo->toPlainText();
    e.Failed = FailedCB->isChecked();
    e.Result = WhyFailedEdit->text();
    for (int i = 0; i < 6; ++i)
        e.Text[i] = TextEdit[i]->text();
    e.Date1 = Date1DP->TheDate();
    e.Number1 = Number1Edit->text();
    e.Memo1 = Memo1Memo->toPlainText();
    if (IsCali) {
        e.CertNo = CertNoEdit->text();
        // The link comes from the member, because the label shows just a file name.
        e.CertLink = I_CertLink;
    }
    return e;
}

void TMaintCaliBoxes::SetEntry(const TMaintCaliEntry &e, const QString &fileLabel)
{
    // Boxes that already hold their value are left alone: the desk clears
    // these at every scan, and laying out text again is not free.
    const auto text = SetBoxText;
    const auto memo = SetMemoText;
    FailedCB->setChecked(e.Failed);
    text(WhyFailedEdit, e.Result);
    if (TypeCB && TypeCB->currentText() != e.MaintType)
        TypeCB->setEditText(e.MaintType);
    if (StatusCB->currentText() != e.User1)
        StatusCB->setEditText(e.User1);
    text(Note1Edit, e.Note1);
    text(CostEdit, e.Cost);
    text(Note2Edit, e.Note2);
    memo(SummaryMemo, e.Summary);
    for (int i = 0; i < 6; ++i)
        text(TextEdit[i], e.Text[i]);
    // A valid date is set, a null date clears a filled box, and a box that is already blank is not
    // touched.
    if (e.Date1.isValid())
        Date1DP->SetDate(e.Date1);
    else if (Date1DP->TheDate().isValid())
        Date1DP->ClearDate();
    text(Number1Edit, e.Number1);
    memo(Memo1Memo, e.Memo1);
    if (IsCali) {
        text(CertNoEdit, e.CertNo);
        I_CertLink = e.CertLink;
        // ShowCertificateLink writes its own text to the file label, so the caller's label must be
        // set after it.
        ShowCertificateLink();
        Link1FileLbl->setText(fileLabel);
    }
}

void TMaintCaliBoxes::Clear()
{
    // A default entry is all blank, so this also empties the certificate link and, through it,
    // removes the picture.
    SetEntry(TMaintCaliEntry{}, QString());
}

void TMaintCaliBoxes::ShowCertificateLink()
{
    if (!IsCali)
        return;
    Link1FileLbl->clear();
    // Without a link the old picture must go as well, or it would seem to belong to the new copy.
    if (I_CertLink.isEmpty()) {
        Link1Img->clear();
        return;
    }
    // A picture that cannot be read leaves the one shown.
    const QImage img = CertificatePicture(I_CertLink);
    // The picture is fitted into the 64 by 64 label with its proportions kept: 640 by 320 becomes
    // 64 by 32.
    if (!img.isNull())
        Link1Img->setPixmap(
            QPixmap::fromImage(img.scaled(Link1Img->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // When no file name can be had from the link, the link itself is used; either way fileName()
    // drops the folders.
    const QString target = DM->GetFileNameFromLink(I_CertLink);
    Link1FileLbl->setText(QFileInfo(target.isEmpty() ? I_CertLink : target).fileName());
}

void TMaintCaliBoxes::Link1BtnClick()
{
    if (!IsCali || !ChooseCertificate)
        return;
    const QString file = ChooseCertificate(this, DM->CertificatesFolder);
    // Cancelling keeps the certificate chosen before.
    if (file.isEmpty())
        return;
    // What is kept is the link that TakeCertificateFile returns, which need not be the path that
    // was picked.
    I_CertLink = TakeCertificateFile(file);
    ShowCertificateLink();
}

void TMaintCaliBoxes::Link1ImgDblClick()
{
    // Opens only when the link itself names an existing file; an empty link or a missing file
    // makes the double-click do nothing.
    if (IsCali && QFileInfo(I_CertLink).isFile())
        OpenCertificateLink(I_CertLink, {DM->CertificatesFolder});
}

TMaintInfoForm::TMaintInfoForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Maintenance"));
    auto *v = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    // Both sides are made without a parent; addTab below hands them to the tab widget, so they are
    // deleted with the dialog.
    Main = new TMaintCaliBoxes(false);
    Cali = new TMaintCaliBoxes(true);
    TabSheet1 = Main;
    TabSheet2 = Cali;
    // The certificate page becomes a tab of its own, yet its boxes are still read and filled
    // through Cali.
    TabSheet3 = Cali->CertPage;
    // FormShow addresses the tabs by index 0, 1 and 2, so this order must stay in step with it.
    PageControl1->addTab(TabSheet1, QStringLiteral("Maintenance Data"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Calibration Data"));
    PageControl1->addTab(TabSheet3, QStringLiteral("Calibration Certificate"));
    v->addWidget(PageControl1, 1);
    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn3 = new QPushButton(QStringLiteral("OK && Process"), this);
    // Enter therefore means OK & Process, not plain OK.
    BitBtn3->setDefault(true);
    buttons->addStretch();
    for (QPushButton *b : {BitBtn1, BitBtn3, BitBtn2})
        buttons->addWidget(b);
    v->addLayout(buttons);
    // The caller tells the three endings apart by the result code alone: mrOk, mrCancel or mrYes.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { done(mrYes); });
}

void TMaintInfoForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Running this on each show lets a reused dialog follow a changed IsCali. It does not empty
    // the boxes; that takes Clear or SetEntry.
    FormShow();
}

void TMaintInfoForm::FormShow()
{
    PageControl1->setTabVisible(0, !IsCali);
    PageControl1->setTabVisible(1, IsCali);
    PageControl1->setTabVisible(2, IsCali);
    // Hiding the current tab makes Qt pick another, so the page is chosen after the visibility is
    // set, and before the focus goes to a box on it.
    PageControl1->setCurrentIndex(IsCali ? 1 : 0);
    setWindowTitle(IsCali ? QStringLiteral("Calibration") : QStringLiteral("Maintenance"));
    TMaintCaliBoxes *b = IsCali ? Cali : Main;
    // Only the visible side gets its captions refreshed; the other gets them when it is shown.
    b->SetCaptions();
    b->WhyFailedEdit->setFocus();
}
