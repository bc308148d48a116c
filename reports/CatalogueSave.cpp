/*
 * A modal dialog that asks for the name and description under which a report or a set of labels is
 * saved, plus a helper that turns such a name into a file path. The owner sets IsLabels and
 * ReportCategory before showing it, because showing it picks the captions and fills the list from
 * DM by them. Double-clicking a listed entry copies it into the edits. Save only checks the name
 * and closes, while Delete acts on the catalogue at once, whether or not the dialog is cancelled
 * afterwards.
 */
#include "CatalogueSave.h"

#include "DataModule.h"
#include "Dialogs.h"
#include "LayoutFiles.h"
#include "ReportQuery.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The cleaned name must equal the one asked for: a name that SafeFileName would alter gives an
// empty path instead of a path to some other file. Callers must test for empty before touching the
// disk.
QString CatalogEntryFile(const QString &name, const QString &ext)
{
    if (!DM || !ValidReportName(name))
        return QString();
    const QString bare = TDM::SafeFileName(name + ext);
    return bare == name + ext ? DM->LibraryDataFolder() + bare : QString();
}

TRepSaveForm::TRepSaveForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RepSaveForm"));
    setWindowTitle(QStringLiteral("Save Report"));
    auto *lay = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Report Name :"), this);
    Edit1 = new QLineEdit(this);
    Label3 = new QLabel(QStringLiteral("Report Description (optional) :"), this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setMaximumHeight(70);
    Label2 = new QLabel(QStringLiteral("Existing Reports :"), this);
    ListBox1 = new QListWidget(this);
    auto *row = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("Save"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn3 = new QPushButton(QStringLiteral("Delete"), this);
    BitBtn1->setDefault(true);
    row->addWidget(BitBtn1);
    row->addWidget(BitBtn2);
    row->addStretch();
    row->addWidget(BitBtn3);
    for (QWidget *w :
         {static_cast<QWidget *>(Label1), static_cast<QWidget *>(Edit1), static_cast<QWidget *>(Label3),
          static_cast<QWidget *>(Memo1), static_cast<QWidget *>(Label2), static_cast<QWidget *>(ListBox1)})
        lay->addWidget(w);
    lay->addLayout(row);
    Edit1->installEventFilter(this);
    connect(BitBtn1, &QPushButton::clicked, this, &TRepSaveForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn3, &QPushButton::clicked, this, &TRepSaveForm::BitBtn3Click);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TRepSaveForm::ListBox1DblClick);
    resize(360, 400);
}

QString TRepSaveForm::reportName() const
{
    return Edit1->text();
}

void TRepSaveForm::setReportName(const QString &n)
{
    Edit1->setText(n);
}

QString TRepSaveForm::reportDesc() const
{
    return Memo1->toPlainText();
}

void TRepSaveForm::setReportDesc(const QString &d)
{
    Memo1->setPlainText(d);
}

void TRepSaveForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for instance when a minimised window
    // returns; the list is not reloaded for them.
    if (!e->spontaneous())
        FormShow();
}

void TRepSaveForm::FormShow()
{
    if (DM)
        ApplyFormFont(this, DM->FontLarge);
    if (IsLabels) {
        setWindowTitle(QStringLiteral("Save Labels"));
        Label1->setText(QStringLiteral("Labels Name :"));
        Label3->setText(QStringLiteral("Labels Description (optional) :"));
        Label2->setText(QStringLiteral("Existing Labels :"));
    }
    QStringList names;
    if (DM)
        IsLabels ? DM->GetLabelNames(&names, ReportCategory) : DM->GetReportNames(&names, ReportCategory);
    ListBox1->clear();
    ListBox1->addItems(names);
    Edit1->setFocus();
}

bool TRepSaveForm::eventFilter(QObject *o, QEvent *e)
{
    // Typed characters that cannot stand in a file name are dropped; pasted
    // text is checked as a whole on Save.
    if (o == Edit1 && e->type() == QEvent::KeyPress) {
        const QString t = static_cast<QKeyEvent *>(e)->text();
        // Only single characters are looked at, so a key that yields no text, such as an arrow,
        // goes through to the edit.
        if (t.size() == 1 && QStringLiteral("\"$*/:<=>\\|").contains(t[0]))
            return true;
    }
    return QDialog::eventFilter(o, e);
}

void TRepSaveForm::ListBox1DblClick()
{
    QListWidgetItem *it = ListBox1->currentItem();
    if (!it || !it->isSelected() || !DM)
        return;
    Edit1->setText(it->text());
    Memo1->setPlainText(IsLabels ? DM->GetLabelDesc(ReportCategory, it->text())
                                 : DM->GetReportDesc(ReportCategory, it->text()));
}

void TRepSaveForm::BitBtn1Click()
{
    // An empty name passes and closes the dialog as well, so the caller has to deal with it.
    const QString name = Edit1->text().trimmed();
    if (!name.isEmpty() && !ValidReportName(name)) {
        MessageDlg(QStringLiteral("ERROR! A name may hold only letters, digits, blanks and - _ . ( )."),
                   mtError, mbOK);
        Edit1->setFocus();
        return;
    }
    accept();
}

void TRepSaveForm::BitBtn3Click()
{
    QListWidgetItem *it = ListBox1->currentItem();
    if (!it || !it->isSelected() || !DM)
        return;
    if (MessageDlg(IsLabels ? QStringLiteral("Are you sure you want to DELETE selected labels?")
                            : QStringLiteral("Are you sure you want to DELETE selected report?"),
                   mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    // Copied now because the item is deleted below, before DM is asked to remove the entry by
    // name.
    const QString name = it->text();
    // TDM removes the definition file with the entry; the report image goes here.
    const QString image = CatalogEntryFile(name, QStringLiteral(".jpg"));
    // An empty path means the name was refused; then no image is touched and the entry itself is
    // still removed.
    if (!image.isEmpty())
        QFile::remove(image);
    // takeItem hands ownership of the item to the caller, hence the delete.
    delete ListBox1->takeItem(ListBox1->row(it));
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(0);
    else
        ListBox1->setCurrentRow(-1);
    IsLabels ? DM->DeleteLabel(ReportCategory, name) : DM->DeleteReport(ReportCategory, name);
}
