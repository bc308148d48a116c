// The list window's Replace tool: its inputs, the checks before it runs and
// the run over the search or the page shown.
#include "ListWindow.h"

#include "AdminLogin.h"
#include "DataModule.h"
#include "DatePicker.h"
#include "Dialogs.h"
#include "Replace.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QValidator>

// ---- Replace ----

int TListWindow::ReplaceRowCount() const
{
    // The const_cast lets this const method call countOf. DISTINCT matters because the joins in
    // Shown.From can repeat a key: an item found on three joined rows counts once. A column
    // without a target has an empty key here, and Spec.KeyColumn is counted instead.
    auto *self = const_cast<TListWindow *>(this);
    const QString key = ReplaceTarget(RepFieldCB->currentText().toUpper()).second;
    return self->countOf(QStringLiteral("SELECT DISTINCT ") +
                         Builder.Qualified(key.isEmpty() ? Spec.KeyColumn : key) + Shown.From + Shown.Where);
}

// Finds the table to write the column to, with that table's key, as a (table, key) pair. The first
// target for which CheckedColumn gives a name wins, so the order in Spec decides when two tables
// share a column name. An empty pair means no target has the column, and validateReplace then
// refuses it.
QPair<QString, QString> TListWindow::ReplaceTarget(const QString &column) const
{
    QList<QPair<QString, QString>> targets = Spec.ReplaceTargets;
    // A window without a target list gets one entry, with the first of Spec.Tables and
    // Spec.KeyColumn filling in for an empty ReplaceTable or ReplaceKey. value(0) gives an empty
    // pair when Tables is empty, where first() would not be allowed.
    if (targets.isEmpty())
        targets = {{Spec.ReplaceTable.isEmpty() ? Spec.Tables.value(0).first : Spec.ReplaceTable,
                    Spec.ReplaceKey.isEmpty() ? Spec.KeyColumn : Spec.ReplaceKey}};
    for (const auto &t : targets)
        if (!DM->CheckedColumn(t.first, column).isEmpty())
            return t;
    return {};
}

// Warns and puts the mode back to rmEntireField when it does not suit the column's kind; true
// means it did so. Call it before showReplaceInputs, which reads the mode this may have changed.
bool TListWindow::refusedReplaceMode()
{
    const int mode = ReplaceModeCB->currentIndex();
    const TColumnKind kind = KindOf(RepFieldCB->currentText());
    QString warning;
    // mode > 0 lets both no choice (-1) and the first entry through. A date column with
    // rmSubstring is refused; a numeric one may also count up or down.
    if (kind == ckDate && mode > 0 && mode != rmOtherField)
        warning = QStringLiteral("You cannot use the selected Replace Mode option with a Date field!");
    else if (kind == ckNumeric && mode > 0 && mode != rmAutoIncrement && mode != rmAutoDecrement &&
             mode != rmOtherField)
        warning = QStringLiteral("You cannot use the selected Replace Mode option with a Numeric field!");
    if (warning.isEmpty())
        return false;
    MessageDlg(warning, mtWarning, mbOK);
    ReplaceModeCB->setCurrentIndex(rmEntireField);
    return true;
}

// The inputs of the chosen mode for the chosen column's type.
void TListWindow::showReplaceInputs()
{
    const int mode = qMax(0, ReplaceModeCB->currentIndex()); // no mode: as "Entire Field Contents"
    const TColumnKind kind = KindOf(RepFieldCB->currentText());
    const bool value =
        mode == rmEntireField || mode == rmSubstring || mode == rmInsertInFront || mode == rmAppendToEnd;
    RepWithEd->setVisible(value && kind != ckDate);
    RepWithDP->setVisible(value && kind == ckDate);
    RepWithCB->setVisible(mode == rmOtherField);
    RepWithNameCB->setVisible(mode == rmNameFormat);
    RLabel5->setVisible(value || mode == rmOtherField || mode == rmNameFormat);
    RLabel5->setText(mode == rmInsertInFront ? QStringLiteral("Insert This Text:")
                     : mode == rmAppendToEnd ? QStringLiteral("Append This Text:")
                     : mode == rmNameFormat  ? QStringLiteral("Change Name Format To :")
                                             : QStringLiteral("Replace With:"));
    // A range test, so it depends on the order of the mode constants: a mode placed between
    // rmSubstring and rmAppendToEnd shows the substring box too. Modes in the range without a
    // label of their own get "Start From:", and the box then takes a number.
    const bool sub = mode >= rmSubstring && mode <= rmAppendToEnd;
    RLabel18->setVisible(sub);
    RepSubstringEd->setVisible(sub);
    RLabel18->setText(mode == rmSubstring       ? QStringLiteral("Substring To Replace:")
                      : mode == rmInsertInFront ? QStringLiteral("Insert If Found:")
                      : mode == rmAppendToEnd   ? QStringLiteral("Append If Found:")
                                                : QStringLiteral("Start From:"));
    // Only digits, "-" and "." can be typed for a numeric column.
    if (kind == ckNumeric) {
        if (!RepWithEd->validator())
            RepWithEd->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9.]*")), RepWithEd));
    } else if (const QValidator *v = RepWithEd->validator()) {
        // Taking the validator off the edit does not free it, so it is deleted here as well.
        RepWithEd->setValidator(nullptr);
        delete v;
    }
}

void TListWindow::RepFieldCBClick()
{
    refusedReplaceMode();
    showReplaceInputs();
}

void TListWindow::ReplaceModeCBClick()
{
    refusedReplaceMode();
    const int mode = ReplaceModeCB->currentIndex();
    // The counting modes use RepSubstringEd as their start number, so other text is dropped: "12"
    // stays, "abc" and "1.5" are cleared.
    if (mode == rmAutoIncrement || mode == rmAutoDecrement) {
        bool whole = false;
        RepSubstringEd->text().trimmed().toInt(&whole);
        if (!whole)
            RepSubstringEd->clear();
    } else if (mode == rmOtherField) {
        // validateReplace reads RepWithEd whatever the mode, so a leftover "abc" would have a
        // numeric column refused although its value comes from another column.
        RepWithEd->clear();
        RepWithDP->ClearDate();
    }
    showReplaceInputs();
}

void TListWindow::RepWithCBClick()
{
    if (RepWithCB->isHidden() || RepWithCB->currentIndex() < 0)
        return;
    const TColumnKind kind = KindOf(RepFieldCB->currentText());
    const TColumnKind other = KindOf(RepWithCB->currentText());
    QString warning;
    if (kind == ckDate && other != ckDate)
        warning = QStringLiteral("You have to select a Date field from Replace With dropdown list!");
    else if (kind == ckNumeric && other != ckNumeric)
        warning = QStringLiteral("You have to select a Numeric field from Replace With dropdown list!");
    if (warning.isEmpty())
        return;
    MessageDlg(warning, mtWarning, mbOK);
    RepWithCB->setCurrentIndex(-1);
}

void TListWindow::RepClearBtnClick()
{
    RepFieldCB->setCurrentIndex(-1);
    RepWithEd->clear();
    RepWithDP->ClearDate();
    ReplaceModeCB->setCurrentIndex(-1);
    RepSubstringEd->clear();
    FirstRecRB->setChecked(true);
}

void TListWindow::StopRBtnClick()
{
    // Raises a flag and returns; the row walk in runReplace reads it after letting events through.
    // runReplace sets it back to 0 before it starts, so an old click does not stop a new run.
    StopRBtn->setProperty("Tag", 1);
}

void TListWindow::RepBtnClick()
{
    // validateReplace fills job before it asks its last question, so the return value, not the
    // content of job, decides.
    TReplaceJob job;
    if (validateReplace(job))
        runReplace(job);
}

// Checks the Replace inputs and asks; false when the Replace is not to run.
bool TListWindow::validateReplace(TReplaceJob &job)
{
    const QString column = RepFieldCB->currentText().toUpper();
    const int mode = ReplaceModeCB->currentIndex();
    if (column.isEmpty()) {
        MessageDlg(QStringLiteral("Replace Field not selected."), mtWarning, mbOK);
        return false;
    }
    const auto [table, keyColumn] = ReplaceTarget(column);
    if (table.isEmpty()) {
        MessageDlg(QStringLiteral("Replace Field not selected."), mtWarning, mbOK);
        return false;
    }
    if (mode < 0) { // nothing to send
        MessageDlg(QStringLiteral("Replace Mode not selected."), mtWarning, mbOK);
        return false;
    }
    const TColumnKind kind = KindOf(column);
    const bool isNumeric = kind == ckNumeric, isDate = kind == ckDate;
    // RepWithCBClick makes the same check, but the column can be changed after the other field was
    // picked, so the pair is tested again.
    if (isNumeric && mode == rmOtherField && KindOf(RepWithCB->currentText()) != ckNumeric) {
        MessageDlg(
            QStringLiteral("ERROR! You have to select a Numeric Field from Replace With dropdown list."),
            mtError, mbOK);
        return false;
    }
    if ((isDate || kind == ckMemo) && mode == rmNameFormat) {
        MessageDlg(QStringLiteral("ERROR! You have to select a Text Field from Replace Field dropdown list."),
                   mtError, mbOK);
        return false;
    }
    QString with = isDate ? QString() : RepWithEd->text();
    if (isNumeric && !with.isEmpty()) {
        bool ok = false;
        with.toDouble(&ok);
        if (!ok) {
            MessageDlg(QStringLiteral("ERROR! You have to enter a number used to replace a numeric field."),
                       mtError, mbOK);
            return false;
        }
    }
    // A blank picker is accepted and leaves the value empty; one that is not blank has to hold a
    // valid date.
    if (isDate && mode == rmEntireField && !RepWithDP->IsBlank()) {
        const QDate d = RepWithDP->TheDate();
        if (!d.isValid()) {
            MessageDlg(QStringLiteral("ERROR! You have to enter a date to replace a date field."), mtError,
                       mbOK);
            return false;
        }
        with = DateToStr(d); // the Replace routines parse the workstation's format
    }
    // Unit rows hold an item on several rows: there the walk keeps to the page shown.
    const bool single =
        FirstRecRB->isChecked() && Spec.ReplaceTargets.size() < 2 &&
        (mode == rmEntireField || mode == rmOtherField || mode == rmUpperCase || mode == rmLowerCase);
    // A single run is one statement over the whole search; otherwise runReplace walks the rows of
    // the page. Upper case from the first record, with one target, is single; the same from the
    // current record, or a substring replace, is a walk. The column is not empty by now, so an
    // empty BarcodeColumn matches nothing.
    if (single && (column == keyColumn.toUpper() || column == Spec.BarcodeColumn.toUpper() ||
                   Spec.ReplaceRefused.contains(column, Qt::CaseInsensitive))) {
        MessageDlg(QStringLiteral("The key and barcode columns cannot be replaced over all rows at once."),
                   mtError, mbOK);
        return false;
    }
    // Comes after the input checks, so a Replace that is refused for its inputs does not ask for a
    // login first.
    if (DM->AdminLoginConfigured() && !DM->IsAdminLoggedIn && !ShowLoginDialog())
        return false;
    int rows = 0;
    if (single) {
        try {
            rows = ReplaceRowCount();
        } catch (const std::exception &e) {
            MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
            return false;
        }
    } else {
        // From the current record, the rows before it are left out: record 5 of 20 gives 20 - 4 =
        // 16. qMax keeps a record number of 0 from adding a row.
        rows = Rows->Active()
                   ? Rows->RecordCount() - (FirstRecRB->isChecked() ? 0 : qMax(0, Rows->RecNo() - 1))
                   : 0;
    }
    // Filled by position, so the order has to match TReplaceJob. runReplace takes these values
    // from job but still reads some controls itself, such as RepWithCB and FirstRecRB.
    job = {column, table, keyColumn, with, mode, isNumeric, isDate, single, rows};
    return MessageDlg(
               QStringLiteral("This function can be Dangerous!\rWe suggest to run Backup function.\r"
                              "Make sure you have selected correct Replace options. \r\r"
                              "%1 rows will be changed.\rAre you sure you want to use Replace function?")
                   .arg(rows),
               mtWarning, mbYesNo) == mrYes;
}

// Runs a checked Replace over the search or the page; the window's controls
// are locked meanwhile and unlocked however it ends.
void TListWindow::runReplace(const TReplaceJob &job)
{
    const QString &column = job.column, &table = job.table, &keyColumn = job.keyColumn, &with = job.with;
    const int mode = job.mode;
    const bool isNumeric = job.isNumeric, isDate = job.isDate, single = job.single;
    int changed = 0, failed = 0;
    bool stopped = false;
    QString error;
    {
        // The end of this block runs unlock, so the controls are back before the messages and
        // RefreshPage below. The walk processes events, and without the lock the user could change
        // the page or the current row under it.
        FReplacing = true;
        const QList<QWidget *> others{PageControl2->tabBar(), PgPanel, ReportCB, LabelsCB, BitBtn16,
                                      SortOptBitBtn,          View1CB, DBGrid1};
        for (QWidget *w : others)
            w->setEnabled(false);
        StopRBtn->setEnabled(true);
        StopRBtn->setProperty("Tag", 0);
        const auto unlock = qScopeGuard([&] {
            for (QWidget *w : others)
                w->setEnabled(true);
            StopRBtn->setEnabled(false);
            FReplacing = false;
        });
        try {
            if (single) {
                // The replace is aimed at one table while the search may join several, so the
                // search goes in as a subquery on the key. With IN, a key that the joins repeat
                // still matches its row once.
                const QString where = QStringLiteral(" WHERE ") + QuoteIdentifier(keyColumn) +
                                      QStringLiteral(" IN (SELECT ") + Builder.Qualified(keyColumn) +
                                      Shown.From + Shown.Where + QLatin1Char(')');
                ReplaceInTableSql(mode, column, with, RepWithCB->currentText(), table, isDate, isNumeric,
                                  where);
                // The number validateReplace counted before the run, not one reported by the
                // statement.
                changed = job.rows;
            } else {
                Label19->show();
                int number = StrToIntOrZero(RepSubstringEd->text());
                if (FirstRecRB->isChecked())
                    Rows->First();
                QString lastKey;
                const int count = Rows->RecordCount();
                while (Rows->Active() && !Rows->Eof() && !stopped) {
                    // Lets a click on Stop arrive. The loop condition tests the flag, so after a
                    // stop the present row is still handled and the walk ends before the next one.
                    QCoreApplication::processEvents();
                    stopped = StopRBtn->property("Tag").toInt() == 1;
                    if (mode == rmNameFormat)
                        number = RepWithNameCB->currentIndex();
                    const QString k = Rows->FieldByName(keyColumn)->AsString();
                    if (k != lastKey) {
                        // A record that throws is counted as failed and the walk goes on. An
                        // exception from elsewhere in the walk reaches the outer catch and ends
                        // the run.
                        try {
                            ReplaceInRecord(number, mode, column, with, RepWithCB->currentText(), keyColumn,
                                            k, count, RepSubstringEd->text().toUpper(), table);
                            ++changed;
                        } catch (const std::exception &) {
                            ++failed;
                        }
                    }
                    lastKey = k.left(20);
                    Rows->Next();
                    ReplaceLB1->setText(QString::number(changed + failed));
                }
            }
            DM->AddToLog(QStringLiteral("REPLACE"), table,
                         QStringLiteral("%1 %2: %3 changed, %4 failed")
                             .arg(column, ReplaceModeCB->currentText())
                             .arg(changed)
                             .arg(failed));
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    }
    if (!error.isEmpty()) {
        Label19->hide();
        MessageDlg(error, mtError, mbOK);
        // Some rows may have been changed before the error, so the page is read again here too.
        RefreshPage();
        return;
    }
    MessageDlg(QStringLiteral("%1\r%2 rows changed, %3 failed.")
                   .arg(stopped ? QStringLiteral("Replace function was interrupted!")
                                : QStringLiteral("Replace function completed successfully!"))
                   .arg(changed)
                   .arg(failed),
               mtInformation, mbOK);
    ReplaceLB1->clear();
    Label19->hide();
    RefreshPage();
}
