// The list window's searches: the Search tab, the barcode scan, the
// Advanced Search tab and saved searches, and the letter tabs over the page.
#include "ListWindow.h"

#include "DataModule.h"
#include "Dialogs.h"
#include "LetterTabs.h"
#include "OrganizeSearches.h"
#include "SaveSearch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

// ---- searches ----

void TListWindow::FindBtnClick()
{
    const QString t = FindCB->currentText();
    // Keeps typed searches as a history, newest on top. The match is exact, case included, so
    // "abba" and "Abba" are two entries.
    if (!t.isEmpty() && FindCB->findText(t) < 0)
        FindCB->insertItem(0, t);
    FindCB->setEditText(t);
    // The new search may have fewer pages than the last one, so paging goes back to the first
    // before the page is read.
    Paging.ToFirstPage();
    DisplayPage();
}

void TListWindow::BarcodeSearchEdChange()
{
    // A scanner types its characters one after another. In scanner mode a change restarts the
    // running timer, so BCTimerTimer searches once the input has paused, not after the first
    // character.
    if (BarcodeSearchEd->text().isEmpty())
        BCTimer->stop();
    else if (ScannerModeCB->isChecked())
        BCTimer->start();
}

void TListWindow::BCTimerTimer()
{
    BCTimer->stop();
    if (BarcodeSearchEd->text().trimmed().isEmpty())
        return;
    Paging.ToFirstPage();
    DisplayPage();
    // The next page without a new scan is the whole list again.
    BarcodeSearchEd->clear();
}

void TListWindow::BitBtn13Click()
{
    // Resets the Search tab and the scan but leaves the condition in FilterSQLMemo; FClearBtnClick
    // is the one that drops it.
    FindCB->setEditText(QString());
    BarcodeSearchEd->clear();
    RadioGroup3->setCurrentIndex(0);
    Paging.ToFirstPage();
    DisplayPage();
}

void TListWindow::SearchFld1CBClick()
{
    const bool date = KindOf(SearchFld1CB->currentText()) == ckDate;
    FilterDateDP->setVisible(date);
    SearchText1Ed->setVisible(!date);
}

void TListWindow::IncludeBtnClick()
{
    // Extends the text in FilterSQLMemo without running it, which is left to ApplyBtnClick. An
    // empty piece changes nothing.
    const QString piece = Builder.ConditionPiece(SearchFld1CB->currentText(), OpCB->currentIndex(),
                                                 SearchText1Ed->text(), FilterDateDP->date());
    if (!piece.isEmpty())
        FilterSQLMemo->setPlainText(
            TListQueryBuilder::AppendPiece(FilterSQLMemo->toPlainText(), piece, AndRG->isChecked()));
}

void TListWindow::ApplyBtnClick()
{
    // Checked before anything is reset, so a refused text leaves the page and the other inputs as
    // they were.
    const QString refusal = CheckConditionText(FilterSQLMemo->toPlainText());
    if (!refusal.isEmpty()) {
        MessageDlg(refusal, mtError, mbOK);
        return;
    }
    FindCB->setEditText(QString());
    Paging.ToFirstPage();
    View1CB->setCurrentIndex(-1);
    DisplayPage();
}

void TListWindow::FClearBtnClick()
{
    FilterSQLMemo->clear();
    FindCB->setEditText(QString());
    LoadFilterCB->setCurrentIndex(-1);
    View1CB->setCurrentIndex(-1);
    Paging.ToFirstPage();
    DisplayPage();
}

void TListWindow::FillSavedSearchLists()
{
    LoadFilterCB->clear();
    View1CB->clear();
    for (int s = 0; s < Spec.SavedSearchSections.size(); ++s) {
        QStringList names;
        DM->GetFilterNames(&names, Spec.SavedSearchSections.at(s));
        for (const QString &n : names) {
            // The section's index is stored as item data, so the click handlers load a name from
            // the section it came from, even when two sections hold the same name.
            LoadFilterCB->addItem(n, s);
            View1CB->addItem(n, s);
        }
    }
    // Adding to an empty combo box selects its first entry; -1 takes that back, so no search looks
    // chosen.
    LoadFilterCB->setCurrentIndex(-1);
    View1CB->setCurrentIndex(-1);
}

void TListWindow::FSaveBtnClick()
{
    if (FilterSQLMemo->toPlainText().trimmed().isEmpty() || Spec.SavedSearchSections.isEmpty())
        return;
    const QString refusal = CheckConditionText(FilterSQLMemo->toPlainText());
    if (!refusal.isEmpty()) {
        MessageDlg(refusal, mtError, mbOK);
        return;
    }
    TSaveFilterForm dlg(this);
    dlg.DbName = Spec.SavedSearchSections.value(Spec.SaveSection);
    if (ShowModalForm(&dlg) == mrOk && !dlg.FilterName.isEmpty()) {
        QString t = FilterSQLMemo->toPlainText();
        // A search is saved as one line: "A=1", a line break and "AND B=2" become "A=1 AND B=2".
        // TOrgFilterForm does the same with edited text.
        t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        DM->SaveFilter(t, dlg.DbName, dlg.FilterName);
        FillSavedSearchLists();
    }
}

void TListWindow::LoadFilterCBClick()
{
    if (LoadFilterCB->currentIndex() < 0) {
        FClearBtnClick();
        return;
    }
    QString t;
    const int section = LoadFilterCB->currentData().toInt();
    DM->LoadFilter(t, Spec.SavedSearchSections.value(section), LoadFilterCB->currentText());
    FilterSQLMemo->setPlainText(t);
    // The window's own SavedSearchChosen hook can take over: when it returns true, DisplayPage is
    // not called here.
    if (!Spec.SavedSearchChosen || !Spec.SavedSearchChosen(this, section))
        DisplayPage();
}

void TListWindow::View1CBClick()
{
    if (View1CB->currentIndex() < 0) {
        FClearBtnClick();
        return;
    }
    QString t;
    const int section = View1CB->currentData().toInt();
    DM->LoadFilter(t, Spec.SavedSearchSections.value(section), View1CB->currentText());
    FilterSQLMemo->setPlainText(t);
    LoadFilterCB->setCurrentIndex(-1);
    if (!Spec.SavedSearchChosen || !Spec.SavedSearchChosen(this, section))
        DisplayPage();
}

void TListWindow::FOrganizeBtnClick()
{
    TOrgFilterForm dlg(this);
    dlg.DbName = Spec.SavedSearchSections.value(0);
    ShowModalForm(&dlg);
    FillSavedSearchLists();
}

// ---- letter tabs (over the window's own rows) ----

void TListWindow::RefreshLetterTabs()
{
    // An empty FLetterSortField tells LTAxClick and GridTimerTimer that the tabs are off, so it is
    // cleared first and set again once the conditions below hold.
    FLetterSortField.clear();
    // The tabs follow the first sort column, or the title column when a page is shown without a
    // sort.
    const QString first =
        Sort.SortColumns().value(0, Shown.isEmpty() ? QString() : Spec.TitleColumn.toUpper());
    const TField *f = Rows->Active() ? Rows->FindField(first) : nullptr;
    const bool on = Spec.LetterTabs && LTLocation != 0 && f && f->DataType() == FieldType::String;
    QSet<QChar> letters;
    if (on) {
        FLetterSortField = first;
        const int fi = f->Index();
        // The letters come from the rows of the page, not the whole search: " abba" and "Accept"
        // both give "A".
        for (int r = 0; r < Rows->RecordCount(); ++r) {
            const QString v = Rows->valueAt(r, fi).toString().trimmed();
            if (!v.isEmpty())
                letters.insert(v.at(0).toUpper());
        }
    }
    // Each tab set once: raised, and enabled when the page has rows under it.
    for (QWidget *panel : {LTPanel, LTPanelH})
        for (QToolButton *b : panel->findChildren<QToolButton *>()) {
            // "0" and "9" lead to the first and last row, so having rows is enough for them; a
            // letter needs a value that starts with it.
            const QString c = b->text();
            b->setChecked(false);
            b->setEnabled(on && (c == QLatin1String("0") || c == QLatin1String("9")
                                     ? Rows->RecordCount() > 0
                                     : !c.isEmpty() && letters.contains(c.at(0))));
        }
}

void TListWindow::LTAxClick(QToolButton *button)
{
    if (FLetterSortField.isEmpty()) {
        MessageDlg(QStringLiteral("Please, select a Text Field as the first Order By Field!"), mtInformation,
                   mbOK);
        return;
    }
    const QString c = button->text();
    bool found = false;
    if (c == QLatin1String("0")) {
        Rows->First();
        found = !Rows->IsEmpty();
    } else if (c == QLatin1String("9")) {
        Rows->Last();
        found = !Rows->IsEmpty();
    } else {
        const int fi = Rows->FieldByName(FLetterSortField)->Index();
        for (int r = 0; r < Rows->RecordCount() && !found; ++r)
            if (Rows->valueAt(r, fi).toString().trimmed().startsWith(c, Qt::CaseInsensitive)) {
                // Record numbers start at 1 and r at 0, so r = 4 is record 5; selectRow below
                // counts from 0 again. The first match ends the scan.
                Rows->SetRecNo(r + 1);
                found = true;
            }
    }
    if (found) {
        if (button->parentWidget() == LTPanelH)
            SelectLTH(button, LTPanelH);
        else
            SelectLT(button, LTPanel);
        DBGrid1->selectRow(Rows->RecNo() - 1);
    }
}

void TListWindow::LTMNoneClick(int location)
{
    if (location < 0 || location > 4)
        return;
    LTPanel->setVisible(Spec.LetterTabs && (location == 1 || location == 2));
    LTPanelH->setVisible(Spec.LetterTabs && (location == 3 || location == 4));
    // Set before RefreshLetterTabs, which reads it and keeps the tabs off at 0. Locations 1 and 2
    // use LTPanel, 3 and 4 use LTPanelH, and 0 hides both.
    LTLocation = location;
    if (location > 0)
        RefreshLetterTabs();
}
