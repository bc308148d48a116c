/*
 * Lets the user choose window styles, barcode formats and a table in three independent dialogs
 * that keep their result for the opener. The style dialog downloads missing style files, lists the
 * style folder, then previews a clicked style and writes a ticked one into the InitStyles line
 * picked in StyleCB. Rows of StyleCB and lines of InitStyles have to stay in the same order,
 * because one index serves both. FTicking separates ticks set by code from ticks set by the user.
 * The barcode dialog turns four boxes into a list of four strings and back, and the table dialog
 * returns the text of its combo box.
 */
#include "SettingsSmallDialogs.h"

#include "DataModule.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The box has no parent at first; the dialog becomes its owner once the box sits in the dialog's
// layout.
QDialogButtonBox *okCancel(QDialog *d)
{
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(bb, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(bb, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return bb;
}
} // namespace

// ---------------------------------------------------------------------------

TStylePreviewForm::TStylePreviewForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("StylePreviewForm"));
    setWindowTitle(QStringLiteral("Preview/Select Color Styles"));
    auto *top = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Available Color Styles :")));
    ListBox1 = new QListWidget;
    left->addWidget(ListBox1);
    left->addWidget(new QLabel(QStringLiteral("Modules/Windows Color Styles :")));
    StyleCB = new QComboBox;
    StyleCB->setMaxVisibleItems(16);
    left->addWidget(StyleCB);
    BitBtn4 = new QPushButton(QStringLiteral("Set This Style"));
    left->addWidget(BitBtn4);
    left->addWidget(okCancel(this));
    top->addLayout(left);

    GroupBox1 = new QGroupBox(QStringLiteral("Color Style Preview"));
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *g = new QVBoxLayout(GroupBox1);
    g->addWidget(new QLabel(QStringLiteral("Label")));
    auto *radios = new QGroupBox(QStringLiteral("Radio Buttons"));
    auto *rl = new QVBoxLayout(radios);
    auto *r1 = new QRadioButton(QStringLiteral("Item 1"));
    r1->setChecked(true);
    rl->addWidget(r1);
    rl->addWidget(new QRadioButton(QStringLiteral("Item 2")));
    g->addWidget(radios);
    g->addWidget(new QCheckBox(QStringLiteral("Check Box")));
    g->addWidget(new QLineEdit(QStringLiteral("Edit Control")));
    auto *combo = new QComboBox;
    combo->addItem(QStringLiteral("Combo Box"));
    g->addWidget(combo);
    auto *memo = new QPlainTextEdit(QStringLiteral("Memo 1\nMemo 2"));
    memo->setMaximumHeight(60);
    g->addWidget(memo);
    auto *row = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Button 1"));
    row->addWidget(Button1);
    row->addWidget(new QPushButton(QStringLiteral("Button 2")));
    g->addLayout(row);
    SampleList = new QListWidget;
    SampleList->addItems({QStringLiteral("List Box 1"), QStringLiteral("List Box 2")});
    SampleList->setMaximumHeight(60);
    g->addWidget(SampleList);
    auto *b3 = new QPushButton(QStringLiteral("Button 3"));
    // Disabled on purpose in the sample, so that the preview also shows how a style draws an
    // inactive control.
    b3->setEnabled(false);
    g->addWidget(b3);
    top->addWidget(GroupBox1, 1);

    // A click on a row only previews the style. Assigning it takes a tick, which arrives through
    // itemChanged, or the Set This Style button.
    connect(ListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem *it) { Preview(it->text()); });
    connect(ListBox1, &QListWidget::itemChanged, this, &TStylePreviewForm::onItemChanged);
    connect(StyleCB, &QComboBox::activated, this, &TStylePreviewForm::StyleCBChange);
    connect(BitBtn4, &QPushButton::clicked, this, &TStylePreviewForm::SetThisStyle);
}

// Loading runs once per dialog object; showing the same object again keeps the list and the ticks.
void TStylePreviewForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (FShown)
        return;
    FShown = true;
    // The short delay lets the window appear before LoadStyles starts, since the downloads run
    // inside that call and would hold up the first paint.
    QTimer::singleShot(100, this, &TStylePreviewForm::LoadStyles);
}

void TStylePreviewForm::LoadStyles()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (const QString &name : DM->SkinLst) {
        const QString file = TDM::StyleFile(name);
        // A name for which StyleFile gives no path is skipped, and so is a file that already
        // exists. The result of a download is not looked at here: the list below is built from the
        // folder, so a style that did not arrive is simply absent.
        if (file.isEmpty() || QFile::exists(file))
            continue;
        // Lets pending paint events through between two downloads, so the window does not look
        // frozen.
        QApplication::processEvents();
        DM->ExecDownloadSkin(name);
    }
    QApplication::restoreOverrideCursor();
    // The items belong to ListBox1 from their creation, so setting flags and check states emits
    // itemChanged; the flag makes onItemChanged ignore that.
    FTicking = true;
    ListBox1->clear();
    // The name "x" is only a means to get a path; absolutePath drops the file part and leaves the
    // folder to list.
    const QFileInfoList files = QDir(QFileInfo(TDM::StyleFile(QStringLiteral("x"))).absolutePath())
                                    .entryInfoList({QStringLiteral("*.qss")}, QDir::Files, QDir::Name);
    for (const QFileInfo &fi : files) {
        // Cuts off the last suffix only: "Dark.v2.qss" is listed as "Dark.v2".
        const QString name = fi.completeBaseName();
        if (name.size() <= 2)
            continue;
        auto *it = new QListWidgetItem(name, ListBox1);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    FTicking = false;
    // With no InitStyles the combo box stays empty and its index is -1, so styles can be previewed
    // but not assigned.
    if (!InitStyles.isEmpty()) {
        StyleCB->clear();
        // One row for each line, even for repeated names, keeps the row number equal to the line
        // number. "Main=Dark" shows as "Main".
        for (const QString &line : InitStyles)
            StyleCB->addItem(line.section(QLatin1Char('='), 0, 0));
        StyleCB->setCurrentIndex(0);
        // StyleCB is connected through activated, which a setCurrentIndex from code does not emit,
        // so the first line has to be shown by a direct call.
        StyleCBChange();
    }
    SampleList->setCurrentRow(0);
    Button1->setFocus();
}

// The sheet is set on GroupBox1 alone, so the sample controls inside it change their look and the
// rest of the dialog does not.
void TStylePreviewForm::Preview(const QString &style)
{
    QString sheet;
    QFile f(TDM::StyleFile(style));
    if (f.open(QIODevice::ReadOnly))
        sheet = QString::fromUtf8(f.readAll());
    GroupBox1->setProperty("StyleName", style);
    GroupBox1->setStyleSheet(sheet); // a style without a file keeps the plain look
    SampleList->setCurrentRow(0);
    // Takes the keyboard focus away from ListBox1 after each preview.
    Button1->setFocus();
}

// Makes the ticks exclusive, as list check boxes are independent by themselves. A null item clears
// them all. Without FTicking the tick set here would count as the user's and write to InitStyles.
void TStylePreviewForm::tickOnly(QListWidgetItem *item)
{
    FTicking = true;
    for (int i = 0; i < ListBox1->count(); ++i)
        ListBox1->item(i)->setCheckState(ListBox1->item(i) == item ? Qt::Checked : Qt::Unchecked);
    FTicking = false;
}

void TStylePreviewForm::StyleCBChange()
{
    const int line = StyleCB->currentIndex();
    if (line < 0 || line >= InitStyles.size())
        return;
    // Takes everything after the first "=", so "Main=a=b" gives "a=b"; a line without "=" gives an
    // empty value, which matches no row.
    const QString value = InitStyles[line].section(QLatin1Char('='), 1);
    const auto found = ListBox1->findItems(value, Qt::MatchExactly);
    QListWidgetItem *item = found.isEmpty() ? nullptr : found.first();
    // A style missing from the list leaves no current item, so SetThisStyle does nothing until the
    // user picks one. The preview keeps its last look in that case.
    ListBox1->setCurrentItem(item);
    if (item)
        Preview(value);
    tickOnly(item);
}

// Changes InitStyles at once, not on OK. After Cancel the list still holds the change, and the
// opener has to disregard it.
void TStylePreviewForm::SetThisStyle()
{
    QListWidgetItem *item = ListBox1->currentItem();
    const int line = StyleCB->currentIndex();
    if (!item || line < 0 || line >= InitStyles.size())
        return;
    tickOnly(item);
    // Keeps the name and replaces the rest: "Main=Dark" with "Blue" selected becomes "Main=Blue".
    InitStyles[line] = InitStyles[line].section(QLatin1Char('='), 0, 0) + QLatin1Char('=') + item->text();
}

// Acts on a new tick only. Clearing a tick leaves the assigned value in InitStyles as it was.
void TStylePreviewForm::onItemChanged(QListWidgetItem *item)
{
    if (FTicking || item->checkState() != Qt::Checked)
        return;
    // Ticking a box need not select its row, and SetThisStyle works on the current item, so the
    // row is made current first.
    ListBox1->setCurrentItem(item);
    SetThisStyle();
}

// ---------------------------------------------------------------------------

TBarcodeOptForm::TBarcodeOptForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BarcodeOptForm"));
    setWindowTitle(QStringLiteral("Barcode Options"));
    auto *top = new QVBoxLayout(this);
    top->addWidget(new QLabel(
        QStringLiteral("Barcode Options should be set ONLY ONCE before any items or borrowers are added.")));
    auto *box = new QGroupBox(QStringLiteral("Barcode Options :"));
    auto *f = new QFormLayout(box);
    auto prefix = [] {
        auto *e = new QLineEdit;
        e->setMaxLength(3);
        return e;
    };
    auto length = [] {
        auto *s = new QSpinBox;
        s->setRange(4, 10);
        s->setValue(5);
        s->findChild<QLineEdit *>()->setReadOnly(true); // changed with the arrows only
        return s;
    };
    ItemBarcodePrefixEd = prefix();
    ItemBarcodeLengthEd = length();
    PatronBarcodePrefixEd = prefix();
    PatronBarcodeLengthEd = length();
    f->addRow(QStringLiteral("Item Barcode Prefix:"), ItemBarcodePrefixEd);
    f->addRow(QStringLiteral("Item Barcode Length (numeric part):"), ItemBarcodeLengthEd);
    f->addRow(QStringLiteral("Borrower Barcode Prefix:"), PatronBarcodePrefixEd);
    f->addRow(QStringLiteral("Borrower Barcode Length (numeric part):"), PatronBarcodeLengthEd);
    top->addWidget(box);
    top->addWidget(okCancel(this));
    // Has to come last, when the layout holds all its rows and can give the final size.
    setFixedSize(sizeHint());
}

QStringList TBarcodeOptForm::Values() const
{
    return {ItemBarcodePrefixEd->text(), QString::number(ItemBarcodeLengthEd->value()),
            PatronBarcodePrefixEd->text(), QString::number(PatronBarcodeLengthEd->value())};
}

// Missing entries read as empty strings, and a length that is no number becomes 5. The list {"AB",
// "12"} therefore reads back from Values as "AB", "10", "", "5". A prefix longer than three
// characters is cut by the edit box.
void TBarcodeOptForm::SetValues(const QStringList &v)
{
    // A length outside the range shows as the nearer bound (QSpinBox clamps).
    auto len = [](const QString &s) {
        bool ok = false;
        const int n = s.trimmed().toInt(&ok);
        return ok ? n : 5;
    };
    ItemBarcodePrefixEd->setText(v.value(0));
    ItemBarcodeLengthEd->setValue(len(v.value(1)));
    PatronBarcodePrefixEd->setText(v.value(2));
    PatronBarcodeLengthEd->setValue(len(v.value(3)));
}

// ---------------------------------------------------------------------------

TSelTableForm::TSelTableForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelTableForm"));
    setWindowTitle(QStringLiteral("Select Table"));
    auto *top = new QVBoxLayout(this);
    auto *row = new QFormLayout;
    ComboBox1 = new QComboBox;
    ComboBox1->addItems({INVENTORY, INVENTORY_NEW, ITEMS, BORROWERS, BORROWERS_NEW});
    row->addRow(QStringLiteral("Table :"), ComboBox1);
    top->addLayout(row);
    top->addWidget(okCancel(this));
}

// Each show goes back to the first table, so a choice made before showing is lost, while names
// added before it are kept. An empty list gets index -1, and Table then returns an empty string.
void TSelTableForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    ComboBox1->setCurrentIndex(ComboBox1->count() > 0 ? 0 : -1);
}

QString TSelTableForm::Table() const
{
    return ComboBox1->currentText();
}
