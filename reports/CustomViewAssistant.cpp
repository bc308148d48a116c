/*
 * Builds the text of a SELECT from ticked tables, columns, conditions and a sort column, and
 * leaves it in SQLExprMemo, where sql() and the SQL property read it. Ticking a table probes its
 * columns into FCols1 or FCols2 and refills the field, condition and sort lists; UpdateSQLBtnClick
 * then puts the statement together from these lists and the condition memo. Item changes made by
 * code fire the same signals as the user's clicks, so the handlers of the ticked lists return at
 * once while FBusy is set. DM's second temporary data set serves both the table list and the
 * probes.
 */
#include "CustomViewAssistant.h"

#include "ClientDataSet.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "LayoutFiles.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QListWidget *checkList(QWidget *parent)
{
    auto *l = new QListWidget(parent);
    return l;
}

// The item joins the list before its flags and state are set, so a call emits itemChanged; once
// the slots are connected, callers fill lists with FBusy set.
void addCheck(QListWidget *l, const QString &text, bool mark = false)
{
    auto *it = new QListWidgetItem(text, l);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Unchecked);
    it->setData(Qt::UserRole, mark);
}

int firstChecked(const QListWidget *l)
{
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->checkState() == Qt::Checked)
            return i;
    return -1;
}

// Keeps one ticked entry: the one just clicked when it is ticked.
void singleCheck(QListWidget *l, QListWidgetItem *keep)
{
    // With keep null each tick goes, which is how the handlers treat an entry that was just
    // unticked.
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i) != keep && l->item(i)->checkState() == Qt::Checked)
            l->item(i)->setCheckState(Qt::Unchecked);
}

// Table names are joined into SQL without quotes, so only names that need none pass: LOANS_2 does,
// 2LOANS and OLD LOANS do not.
bool plainIdentifier(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    return re.match(s).hasMatch();
}

} // namespace

TCustViewAssistForm::TCustViewAssistForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CustViewAssistForm"));
    setWindowTitle(QStringLiteral("Custom View Assistant"));
    auto *top = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    top->addLayout(left, 1);
    PageControl1 = new QTabWidget(this);
    left->addWidget(PageControl1, 2);

    auto *p1 = new QWidget;
    auto *g1 = new QGridLayout(p1);
    JoinRG1 = new QRadioButton(QStringLiteral("Use 1 Table"));
    JoinRG2 = new QRadioButton(QStringLiteral("Join 2 Tables"));
    JoinRG1->setChecked(true);
    Table1LB = checkList(p1);
    Table2LB = checkList(p1);
    JoinField1LB = new QListWidget;
    JoinField2LB = new QListWidget;
    JoinFieldsEd = new QLineEdit;
    JoinFieldsEd->setReadOnly(true);
    g1->addWidget(JoinRG1, 0, 0);
    g1->addWidget(JoinRG2, 0, 1);
    g1->addWidget(new QLabel(QStringLiteral("Select Table :")), 1, 0);
    g1->addWidget(new QLabel(QStringLiteral("Select 2nd Table :")), 1, 1);
    g1->addWidget(Table1LB, 2, 0);
    g1->addWidget(Table2LB, 2, 1);
    g1->addWidget(new QLabel(QStringLiteral("Table 1 Join Field :")), 3, 0);
    g1->addWidget(new QLabel(QStringLiteral("Table 2 Join Field :")), 3, 1);
    g1->addWidget(JoinField1LB, 4, 0);
    g1->addWidget(JoinField2LB, 4, 1);
    g1->addWidget(new QLabel(QStringLiteral("Selected Join Fields :")), 5, 0);
    g1->addWidget(JoinFieldsEd, 5, 1);
    PageControl1->addTab(p1, QStringLiteral("1) Select Tables"));

    auto *p2 = new QWidget;
    auto *l2 = new QVBoxLayout(p2);
    FieldsLB = checkList(p2);
    l2->addWidget(FieldsLB);
    PageControl1->addTab(p2, QStringLiteral("2) Select Data Fields"));

    auto *p3 = new QWidget;
    auto *g3 = new QGridLayout(p3);
    WhereFieldsLB = new QListWidget;
    OpCB = new QComboBox;
    OpCB->addItems({QStringLiteral("Contains"), QStringLiteral("Is Less Than"), QStringLiteral("Is Equal To"),
                    QStringLiteral("Is Not Equal To"), QStringLiteral("Is Greater Than"),
                    QStringLiteral("Is Empty"), QStringLiteral("Is Not Empty")});
    OpCB->setCurrentIndex(-1);
    ValueEd = new QLineEdit;
    AndRB = new QRadioButton(QStringLiteral("AND"));
    OrRB = new QRadioButton(QStringLiteral("OR"));
    AndRB->setChecked(true);
    // The group box gives AND and OR a parent of their own, since radio buttons exclude one
    // another per parent.
    auto *andOr = new QGroupBox(QStringLiteral("When more than 1 condition :"));
    auto *al = new QHBoxLayout(andOr);
    al->addWidget(AndRB);
    al->addWidget(OrRB);
    UpdateBtn = new QPushButton(QStringLiteral("Include =>"));
    WhereMemo = new QPlainTextEdit;
    ClearBtn = new QPushButton(QStringLiteral("Clear"));
    g3->addWidget(WhereFieldsLB, 0, 0, 5, 1);
    g3->addWidget(new QLabel(QStringLiteral("Condition :")), 0, 1);
    g3->addWidget(OpCB, 1, 1);
    g3->addWidget(new QLabel(QStringLiteral("Value :")), 2, 1);
    g3->addWidget(ValueEd, 3, 1);
    g3->addWidget(andOr, 4, 1);
    g3->addWidget(UpdateBtn, 5, 1);
    g3->addWidget(new QLabel(QStringLiteral("Select Records For Which :")), 0, 2);
    g3->addWidget(WhereMemo, 1, 2, 4, 1);
    g3->addWidget(ClearBtn, 5, 2);
    PageControl1->addTab(p3, QStringLiteral("3) Filter Conditions"));

    auto *p4 = new QWidget;
    auto *l4 = new QHBoxLayout(p4);
    OrderLB = checkList(p4);
    AscRB = new QRadioButton(QStringLiteral("Ascending"));
    DescRB = new QRadioButton(QStringLiteral("Descending"));
    AscRB->setChecked(true);
    auto *ad = new QVBoxLayout;
    ad->addWidget(AscRB);
    ad->addWidget(DescRB);
    ad->addStretch();
    l4->addWidget(OrderLB, 1);
    l4->addLayout(ad);
    PageControl1->addTab(p4, QStringLiteral("4) Order By"));

    left->addWidget(new QLabel(QStringLiteral("View Definition :")));
    SQLExprMemo = new QPlainTextEdit;
    left->addWidget(SQLExprMemo, 1);

    auto *side = new QVBoxLayout;
    OkBtn = new QPushButton(QStringLiteral("OK"));
    CancelBtn = new QPushButton(QStringLiteral("Cancel"));
    BitBtn23 = new QPushButton(QStringLiteral("Web Help"));
    UpdateSQLBtn = new QPushButton(QStringLiteral("Update View"));
    ClearSQLBtn = new QPushButton(QStringLiteral("Clear View"));
    for (QPushButton *b : {OkBtn, CancelBtn, BitBtn23, UpdateSQLBtn, ClearSQLBtn})
        side->addWidget(b);
    side->addStretch();
    top->addLayout(side);

    // Signals are connected after the widgets have their first state, so the setChecked calls
    // above reach no slot.
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn23, &QPushButton::clicked, this,
            [] { DM->DisplayHelp(QStringLiteral("inventory-custom-view-assistant.htm")); });
    connect(UpdateSQLBtn, &QPushButton::clicked, this, &TCustViewAssistForm::UpdateSQLBtnClick);
    connect(ClearSQLBtn, &QPushButton::clicked, SQLExprMemo, &QPlainTextEdit::clear);
    connect(UpdateBtn, &QPushButton::clicked, this, &TCustViewAssistForm::UpdateBtnClick);
    connect(ClearBtn, &QPushButton::clicked, this, &TCustViewAssistForm::ClearBtnClick);
    connect(JoinRG1, &QRadioButton::toggled, this, &TCustViewAssistForm::JoinRGClick);
    connect(Table1LB, &QListWidget::itemChanged, this, &TCustViewAssistForm::Table1LBClickCheck);
    connect(Table2LB, &QListWidget::itemChanged, this, &TCustViewAssistForm::Table2LBClickCheck);
    connect(FieldsLB, &QListWidget::itemChanged, this, &TCustViewAssistForm::FieldsLBClickCheck);
    connect(OrderLB, &QListWidget::itemChanged, this, &TCustViewAssistForm::OrderLBClickCheck);
    connect(JoinField1LB, &QListWidget::itemSelectionChanged, this, &TCustViewAssistForm::JoinField1LBClick);
    connect(JoinField2LB, &QListWidget::itemSelectionChanged, this, &TCustViewAssistForm::JoinField1LBClick);
    JoinRGClick();
    resize(820, 600);
}

// OK does not build anything: the result is whatever stands in the memo, put there by Update View
// or typed by hand.
QString TCustViewAssistForm::sql() const
{
    return SQLExprMemo->toPlainText();
}

bool TCustViewAssistForm::IsJoin() const
{
    return JoinRG2->isChecked();
}

void TCustViewAssistForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

// Both table lists are filled from the same rows in the same order; Table2LBClickCheck relies on
// that when it compares row numbers to spot the same table ticked twice.
void TCustViewAssistForm::FormShow()
{
    if (!DM)
        return;
    ApplyFormFont(this, DM->FontLarge);
    FBusy = true;
    Table1LB->clear();
    Table2LB->clear();
    // From here TmpClientDataSet2 describes the tables of the database; it must go back to normal
    // on each way out, because probe() runs ordinary queries on the same set.
    DM->SetSchemaToTables2();
    try {
        TClientDataSet *ds = DM->TmpClientDataSet2;
        TField *f = ds->FindField(QStringLiteral("TableName"));
        for (ds->First(); f && !ds->Eof(); ds->Next()) {
            addCheck(Table1LB, f->AsString().trimmed());
            addCheck(Table2LB, f->AsString().trimmed());
        }
    } catch (...) {
        // Undoes the schema mode and the guard before passing the error on; with FBusy left set
        // the ticked lists would no longer respond.
        DM->ResetSchemaToNormal2();
        FBusy = false;
        throw;
    }
    DM->ResetSchemaToNormal2();
    FBusy = false;
    PageControl1->setCurrentIndex(0);
}

void TCustViewAssistForm::JoinRGClick()
{
    const bool join = IsJoin();
    Table2LB->setVisible(join);
    JoinField1LB->setVisible(join);
    JoinField2LB->setVisible(join);
    JoinFieldsEd->setVisible(join);
}

// Learns the columns by running a query. ROWS 1 keeps the fetch to one row, and an empty table
// still yields its columns. A name refused by plainIdentifier gives an empty list and no query.
QList<QPair<QString, bool>> TCustViewAssistForm::probe(const QString &table)
{
    QList<QPair<QString, bool>> cols;
    if (!plainIdentifier(table))
        return cols;
    DM->TmpClientDataSet2->Close();
    DM->ExecQueryTmp2(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ROWS 1"));
    for (int i = 0; i < DM->TmpClientDataSet2->FieldCount(); ++i) {
        const TField *f = DM->TmpClientDataSet2->Fields(i);
        const FieldType t = f->DataType();
        // The mark tells UpdateBtnClick that emptiness of this column means NULL; unmarked columns
        // are compared with '' instead.
        const bool mark = t == FieldType::Date || t == FieldType::Time || t == FieldType::TimeStamp ||
                          t == FieldType::Integer || t == FieldType::LargeInt || t == FieldType::Float ||
                          t == FieldType::BCD;
        cols.append({f->FieldName(), mark});
    }
    return cols;
}

// Refills the lists that depend on the first table from FTable1; with no table they stay empty. In
// a join the names get the alias used in the statement, so TITLE is listed as A.TITLE.
void TCustViewAssistForm::LoadTable1Fields()
{
    FBusy = true;
    FieldsLB->clear();
    JoinField1LB->clear();
    OrderLB->clear();
    WhereFieldsLB->clear();
    JoinFieldsEd->clear();
    const QString pre = IsJoin() ? QStringLiteral("A.") : QString();
    FCols1 = FTable1.isEmpty() ? QList<QPair<QString, bool>>{} : probe(FTable1);
    if (!FTable1.isEmpty()) {
        // The star must be row 0: FieldsLBClickCheck and UpdateSQLBtnClick find it by that
        // position.
        addCheck(FieldsLB, pre + QLatin1Char('*'));
        for (const auto &c : FCols1) {
            JoinField1LB->addItem(c.first);
            addCheck(FieldsLB, pre + c.first);
            auto *w = new QListWidgetItem(pre + c.first, WhereFieldsLB);
            w->setData(Qt::UserRole, c.second);
        }
        // When only the first table changes, JoinField2LB still holds the columns of the second
        // and they are listed again from there. Table2LBClickCheck empties that list first and
        // adds its own columns after the probe.
        if (IsJoin())
            for (int i = 0; i < JoinField2LB->count(); ++i) {
                addCheck(FieldsLB, QStringLiteral("B.") + JoinField2LB->item(i)->text());
                new QListWidgetItem(QStringLiteral("B.") + JoinField2LB->item(i)->text(), WhereFieldsLB);
            }
        for (int i = 0; i < WhereFieldsLB->count(); ++i)
            addCheck(OrderLB, WhereFieldsLB->item(i)->text());
        OrderLB->setCurrentRow(OrderLB->count() ? 0 : -1);
        WhereFieldsLB->setCurrentRow(WhereFieldsLB->count() ? 0 : -1);
        FieldsLB->item(0)->setCheckState(Qt::Checked);
        FieldsLB->setCurrentRow(0);
    }
    FBusy = false;
}

void TCustViewAssistForm::Table1LBClickCheck(QListWidgetItem *item)
{
    if (FBusy)
        return;
    FBusy = true;
    // Unticking the others emits itemChanged for each of them; the guard keeps those signals from
    // entering this slot again.
    singleCheck(Table1LB, item->checkState() == Qt::Checked ? item : nullptr);
    FBusy = false;
    const int i = firstChecked(Table1LB);
    FTable1 = i < 0 ? QString() : Table1LB->item(i)->text();
    LoadTable1Fields();
    MatchJoinFields();
}

void TCustViewAssistForm::Table2LBClickCheck(QListWidgetItem *item)
{
    if (FBusy)
        return;
    // Emptied before LoadTable1Fields, which would otherwise list the previous second table's
    // columns again.
    JoinField2LB->clear();
    JoinFieldsEd->clear();
    FBusy = true;
    singleCheck(Table2LB, item->checkState() == Qt::Checked ? item : nullptr);
    FBusy = false;
    LoadTable1Fields();
    if (!IsJoin())
        return;
    const int i = firstChecked(Table2LB);
    if (i < 0) {
        FTable2.clear();
        return;
    }
    // A table is not joined to itself here: the same row in both lists is the same table, and the
    // tick just set is taken back.
    if (i == firstChecked(Table1LB)) {
        FBusy = true;
        Table2LB->item(i)->setCheckState(Qt::Unchecked);
        FBusy = false;
        FTable2.clear();
        return;
    }
    FTable2 = Table2LB->item(i)->text();
    FCols2 = probe(FTable2);
    FBusy = true;
    addCheck(FieldsLB, QStringLiteral("B.*"));
    for (const auto &c : FCols2) {
        addCheck(FieldsLB, QStringLiteral("B.") + c.first);
        auto *w = new QListWidgetItem(QStringLiteral("B.") + c.first, WhereFieldsLB);
        w->setData(Qt::UserRole, c.second);
        JoinField2LB->addItem(c.first);
    }
    // Rebuilt because the condition list has grown by the B. columns since LoadTable1Fields copied
    // it.
    OrderLB->clear();
    for (int k = 0; k < WhereFieldsLB->count(); ++k)
        addCheck(OrderLB, WhereFieldsLB->item(k)->text());
    OrderLB->setCurrentRow(OrderLB->count() ? 0 : -1);
    WhereFieldsLB->setCurrentRow(WhereFieldsLB->count() ? 0 : -1);
    // Row 0 is A.* when a first table is chosen and B.* when none is; either way the stars present
    // end up ticked, which selects all columns.
    if (FieldsLB->count())
        FieldsLB->item(0)->setCheckState(Qt::Checked);
    const auto b = FieldsLB->findItems(QStringLiteral("B.*"), Qt::MatchExactly);
    if (!b.isEmpty())
        b.first()->setCheckState(Qt::Checked);
    FieldsLB->setCurrentRow(0);
    FBusy = false;
    MatchJoinFields();
}

// Suggests a join and never overrides one: nothing happens when both lists already have a current
// row. Otherwise it takes the first table 1 column that has ID anywhere in its name and an equal
// in table 2, case ignored; IDNO against idno shows IDNO=idno.
void TCustViewAssistForm::MatchJoinFields()
{
    if (JoinField1LB->currentRow() >= 0 && JoinField2LB->currentRow() >= 0)
        return;
    for (int i = 0; i < JoinField1LB->count(); ++i) {
        const QString a = JoinField1LB->item(i)->text();
        if (!a.contains(QStringLiteral("ID")))
            continue;
        for (int j = 0; j < JoinField2LB->count(); ++j)
            if (JoinField2LB->item(j)->text().compare(a, Qt::CaseInsensitive) == 0) {
                JoinField1LB->setCurrentRow(i);
                JoinField2LB->setCurrentRow(j);
                // JoinField1LBClick clears this text while either list lacks a current row, so it
                // is written after both are set.
                JoinFieldsEd->setText(a + QLatin1Char('=') + JoinField2LB->item(j)->text());
                return;
            }
    }
}

// Serves both join lists. The edit is for display; UpdateSQLBtnClick reads the current rows of the
// lists themselves.
void TCustViewAssistForm::JoinField1LBClick()
{
    if (JoinField1LB->currentRow() < 0 || JoinField2LB->currentRow() < 0)
        JoinFieldsEd->clear();
    else
        JoinFieldsEd->setText(JoinField1LB->currentItem()->text() + QLatin1Char('=') +
                              JoinField2LB->currentItem()->text());
}

// Settles a star against single columns; unticking needs no work. With one table, ticking TITLE
// unticks *, and ticking * while TITLE is ticked is taken back. In a join, ticking A.TITLE unticks
// A.* and leaves B.* alone, while ticking a star changes nothing else.
void TCustViewAssistForm::FieldsLBClickCheck(QListWidgetItem *item)
{
    if (FBusy || item->checkState() != Qt::Checked)
        return;
    const QString t = item->text();
    FBusy = true;
    if (!IsJoin()) {
        if (t != QStringLiteral("*") && FieldsLB->count())
            FieldsLB->item(0)->setCheckState(Qt::Unchecked);
        else if (t == QStringLiteral("*") && firstChecked(FieldsLB) >= 0) {
            for (int i = 1; i < FieldsLB->count(); ++i)
                if (FieldsLB->item(i)->checkState() == Qt::Checked) {
                    item->setCheckState(Qt::Unchecked);
                    break;
                }
        }
    } else if (t != QStringLiteral("B.*") && t != QStringLiteral("A.*")) {
        const QString star = t.startsWith(QLatin1Char('A')) ? QStringLiteral("A.*") : QStringLiteral("B.*");
        for (auto *s : FieldsLB->findItems(star, Qt::MatchExactly))
            s->setCheckState(Qt::Unchecked);
    }
    FBusy = false;
}

void TCustViewAssistForm::OrderLBClickCheck(QListWidgetItem *item)
{
    if (FBusy)
        return;
    FBusy = true;
    singleCheck(OrderLB, item->checkState() == Qt::Checked ? item : nullptr);
    FBusy = false;
}

// Rewrites the memo from WhereItemsLst, so text typed into it lasts until the next Include. Each
// entry carries the word that joins it to the ones before, and the first entry's is ignored: X='1'
// with OR, Y='2' with OR and Z='3' with AND give the lines X='1', OR Y='2' and AND Z='3'.
void TCustViewAssistForm::writeWhereMemo()
{
    QStringList lines;
    for (int i = 0; i < WhereItemsLst.size(); ++i)
        lines << (i == 0                    ? QString()
                  : WhereItemsLst[i].second ? QStringLiteral("OR ")
                                            : QStringLiteral("AND ")) +
                     WhereItemsLst[i].first;
    WhereMemo->setPlainText(lines.join(QLatin1Char('\n')));
}

void TCustViewAssistForm::UpdateBtnClick()
{
    QListWidgetItem *col = WhereFieldsLB->currentItem();
    if (!col)
        return;
    const QString op = OpCB->currentText();
    // These two operators take no value, so the empty value check below lets them pass.
    const bool emptyOp = op == QStringLiteral("Is Empty") || op == QStringLiteral("Is Not Empty");
    if (OpCB->currentIndex() < 0) {
        MessageDlg(QStringLiteral("WARNING! Choose a condition first."), mtWarning, mbOK);
        OpCB->setFocus();
        return;
    }
    if (ValueEd->text().isEmpty() && !emptyOp) {
        MessageDlg(QStringLiteral("WARNING! Value edit box cannot be empty."), mtWarning, mbOK);
        ValueEd->setFocus();
        return;
    }
    const QString c = col->text();
    const bool marked = col->data(Qt::UserRole).toBool();
    // Typed values are quoted; a quote in them is doubled.
    const QString v = QuoteSQLText(ValueEd->text());
    // The value is quoted whatever the column type. A.YEAR Is Less Than 2000 gives A.YEAR<'2000';
    // TITLE Contains cat gives TITLE LIKE '%cat%'. Is Empty gives IS NULL for a marked column and
    // ='' for an unmarked one.
    QString cond;
    if (op == QStringLiteral("Contains"))
        cond = c + QStringLiteral(" LIKE '%") + v + QStringLiteral("%'");
    else if (op == QStringLiteral("Is Less Than"))
        cond = c + QStringLiteral("<'") + v + QLatin1Char('\'');
    else if (op == QStringLiteral("Is Equal To"))
        cond = c + QStringLiteral("='") + v + QLatin1Char('\'');
    else if (op == QStringLiteral("Is Not Equal To"))
        cond = c + QStringLiteral("<>'") + v + QLatin1Char('\'');
    else if (op == QStringLiteral("Is Greater Than"))
        cond = c + QStringLiteral(">'") + v + QLatin1Char('\'');
    else if (op == QStringLiteral("Is Empty"))
        cond = c + (marked ? QStringLiteral(" IS NULL") : QStringLiteral("=''"));
    else
        cond = c + (marked ? QStringLiteral(" IS NOT NULL") : QStringLiteral("<>''"));
    // The AND or OR choice is stored with the condition as it stands now; later changes of the
    // buttons affect later conditions only.
    WhereItemsLst.append({cond, OrRB->isChecked() ? 1 : 0});
    writeWhereMemo();
}

// Both must go together: the list decides whether there is a WHERE at all, the memo supplies its
// text.
void TCustViewAssistForm::ClearBtnClick()
{
    WhereMemo->clear();
    WhereItemsLst.clear();
}

void TCustViewAssistForm::UpdateSQLBtnClick()
{
    // Cleared first and filled only at the end, so each early return leaves an empty definition
    // rather than a partial or stale one.
    SQLExprMemo->clear();
    const bool join = IsJoin();
    if (join && (JoinField1LB->currentRow() < 0 || JoinField2LB->currentRow() < 0))
        return;
    const int t1 = firstChecked(Table1LB);
    if (t1 < 0)
        return;
    const QString table1 = Table1LB->item(t1)->text();
    if (!plainIdentifier(table1))
        return;
    // Only probed columns go into the statement.
    auto known = [&](const QString &entry) {
        QString bare = entry;
        QList<QPair<QString, bool>> *cols = &FCols1;
        if (join) {
            // In a join the two-character alias picks the list and is cut before the lookup:
            // B.IDNO is sought as IDNO in FCols2.
            cols = entry.startsWith(QStringLiteral("B.")) ? &FCols2 : &FCols1;
            bare = entry.mid(2);
        }
        if (bare == QStringLiteral("*"))
            return true;
        for (const auto &c : *cols)
            if (c.first == bare)
                return true;
        return false;
    };
    QString s = QStringLiteral("SELECT ");
    const bool star = FieldsLB->count() && FieldsLB->item(0)->checkState() == Qt::Checked;
    if (!join && (star || firstChecked(FieldsLB) < 0)) {
        s += QLatin1Char('*');
    } else {
        QStringList picked;
        for (int i = 0; i < FieldsLB->count(); ++i)
            if (FieldsLB->item(i)->checkState() == Qt::Checked && known(FieldsLB->item(i)->text()))
                picked << FieldsLB->item(i)->text();
        if (picked.isEmpty())
            picked = {QStringLiteral("A.*"), QStringLiteral("B.*")};
        s += picked.join(QStringLiteral(", ")) + QLatin1Char(' ');
    }
    s += QStringLiteral(" FROM ") + table1;
    if (join) {
        const int t2 = firstChecked(Table2LB);
        if (t2 < 0 || !plainIdentifier(Table2LB->item(t2)->text()))
            return;
        // For BOOKS and LOANS joined on IDNO this yields BOOKS A JOIN LOANS B ON A.IDNO=B.IDNO;
        // the aliases are the prefixes the lists already carry.
        s += QStringLiteral(" A JOIN ") + Table2LB->item(t2)->text() + QStringLiteral(" B ON A.") +
             JoinField1LB->currentItem()->text() + QStringLiteral("=B.") +
             JoinField2LB->currentItem()->text();
    }
    if (!WhereItemsLst.isEmpty()) {
        // The condition text comes from the memo, so hand edits count, but only once at least one
        // condition was included.
        QString w = WhereMemo->toPlainText();
        w.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        s += QStringLiteral(" WHERE ") + w;
        // Drops one line break left at the end of the memo, first its LF and then its CR.
        if (s.endsWith(QLatin1Char('\n')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('\r')))
            s.chop(1);
    }
    const int o = firstChecked(OrderLB);
    if (o >= 0 && known(OrderLB->item(o)->text()))
        s += QStringLiteral(" ORDER BY ") + OrderLB->item(o)->text() +
             (DescRB->isChecked() ? QStringLiteral(" DESC") : QString());
    SQLExprMemo->setPlainText(s);
}
