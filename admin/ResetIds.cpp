#include "ResetIds.h"

#include "DataModule.h"
#include "Dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
struct TableGen {
    const char *table, *key, *generator;
};
// In the order they are read and updated.
const TableGen tableGens[] = {{"INVENTORY", "IDNO", "INVENTORY_GEN"},
                              {"INVENTORY_NEW", "IDNO", "INV_NEW_GEN"},
                              {"INVENTORY_LOST", "IDNO", "INV_LOST_GEN"},
                              {"MAIN_CAL", "MAIN_CAL_ID", "MAIN_CAL_GEN"},
                              {"ITEMS", "ID", "ITEMS_GEN"},
                              {"BORROWERS", "BOR_IDNO", "BORROWERS_GEN"},
                              {"BORROWERS_NEW", "BOR_IDNO", "BORROWERS_NEW_GEN"},
                              {"BORROWERS_OLD", "BOR_IDNO", "BORROWERS_OLD_GEN"},
                              {"LOAN", "ID", "LOAN_GEN"},
                              {"FINES", "ID", "FINES_GEN"},
                              {"RESERVE", "ID", "RESERVE_GEN"},
                              {"OLD_LOANS", "ID", "OLD_LOANS_GEN"},
                              {"KITS", "ID", "KITS_GEN"}};
} // namespace

TResetIdForm::TResetIdForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ResetIdForm"));
    setWindowTitle(QStringLiteral("Reset Auto-incrementing IDs"));
    auto *top = new QVBoxLayout(this);
    auto *info = new QLabel(QStringLiteral(
        "It is rarely necessary to use this function. You cannot reset IDs for those tables that already "
        "have some records. Only IDs for empty tables can be reset. It is best to reset IDs before you "
        "start to enter any data."));
    info->setWordWrap(true);
    top->addWidget(info);
    auto *grid = new QGridLayout;
    int row = 0;
    for (const TableGen &t : tableGens) {
        Row r;
        r.table = QLatin1String(t.table);
        r.generator = QLatin1String(t.generator);
        r.edit = new QLineEdit;
        r.edit->setObjectName(r.table);
        r.edit->setValidator(new QIntValidator(0, 2147483647, r.edit));
        r.frozen = new QLabel;
        r.frozen->hide();
        auto *caption = new QLabel(QStringLiteral("%1 (%2):").arg(r.table, QLatin1String(t.key)));
        grid->addWidget(caption, row, 0);
        grid->addWidget(r.edit, row, 1);
        grid->addWidget(r.frozen, row, 1);
        r.edit->setProperty("caption", QVariant::fromValue(static_cast<QObject *>(caption)));
        Rows << r;
        ++row;
    }
    top->addLayout(grid);
    auto *note = new QLabel(QStringLiteral("ITEMS ID numbers the automatic item barcodes and BORROWERS "
                                           "BOR_IDNO the automatic borrower barcodes."));
    note->setWordWrap(true);
    top->addWidget(note);
    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("Update"));
    BitBtn2 = new QPushButton(QStringLiteral("Close"));
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    top->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &TResetIdForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::accept);
}

QLineEdit *TResetIdForm::edit(const QString &table) const
{
    for (const Row &r : Rows)
        if (r.table == table)
            return r.edit;
    return nullptr;
}

bool TResetIdForm::isFrozen(const QString &table) const
{
    for (const Row &r : Rows)
        if (r.table == table)
            return !r.frozen->isHidden();
    return false;
}

void TResetIdForm::freeze(Row &r)
{
    r.frozen->setText(r.edit->text());
    r.edit->hide();
    r.frozen->show();
}

void TResetIdForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (FLoaded)
        return;
    FLoaded = true;
    for (Row &r : Rows) {
        r.shown = r.table == QLatin1String("KITS")       ? DM->UseBaskets
                  : r.table == QLatin1String("MAIN_CAL") ? DM->IsMainCaliSystem
                                                         : true;
        auto *caption = qobject_cast<QWidget *>(r.edit->property("caption").value<QObject *>());
        if (!r.shown) {
            r.edit->hide();
            if (caption)
                caption->hide();
            continue;
        }
        const QString v = DM->ResetId(r.generator, r.table, QString());
        r.edit->setText(v.isEmpty() ? QStringLiteral("error") : v);
        if (v.isEmpty()) {
            freeze(r);
            continue;
        }
        DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ") + r.table + QStringLiteral(" ROWS 1"));
        if (!DM->TmpClientDataSet->IsEmpty())
            freeze(r);
    }
}

void TResetIdForm::BitBtn1Click()
{
    if (MessageDlg(QStringLiteral("Are you sure you want to Update IDs?"), mtConfirmation, mbYesNo) != mrYes)
        return;
    int count = 0;
    for (Row &r : Rows) {
        if (!r.shown || r.edit->isHidden())
            continue;
        bool ok = false;
        const int value = r.edit->text().trimmed().toInt(&ok);
        if (!ok || value < 0)
            continue;
        const QString v = DM->ResetId(r.generator, r.table, QString::number(value));
        if (v.isEmpty()) {
            r.edit->setText(QStringLiteral("error"));
            freeze(r);
        } else {
            r.edit->setText(v);
            ++count;
        }
    }
    if (count > 0)
        MessageDlg(QStringLiteral("%1 IDs updated.").arg(count), mtInformation, mbOK);
    else
        MessageDlg(QStringLiteral("No IDs could be updated!"), mtInformation, mbOK);
}
