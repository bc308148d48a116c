// A small list window over a real library: paging, sorts, searches, saved
// searches, letter tabs, layout, record view, hand-off, Replace, bad memo.
#include "AdminFixture.h"
#include "DataSetModel.h"
#include "ListWindow.h"
#include "ProbeWindow.h"
#include "TdmFixture.h"
#include "WindowRegistry.h"
#include "c_func.h"
#include "gridcol.h"
#include "login.h"
#include "saveflt.h"

#include <QListWidget>

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTextBrowser>
#include <QToolButton>

namespace {
TListWindowSpec itemsSpec()
{
    TListWindowSpec s;
    s.ClassName = QStringLiteral("TSmallListForm");
    s.Caption = QStringLiteral("Items");
    s.FromPart = QStringLiteral(" FROM INVENTORY");
    s.Tables = {{QStringLiteral("INVENTORY"), QString()}};
    s.ColumnPart = QStringLiteral("SELECT IDNO, ITEM_NAME, CATEGORY, PRICE ");
    s.KeyColumn = QStringLiteral("IDNO");
    s.TitleColumn = QStringLiteral("ITEM_NAME");
    s.LayoutKey = QStringLiteral("SMALLLIST");
    s.SavedSearchSections = {QStringLiteral("SMALLLIST")};
    s.Category = QStringLiteral("SMALLLIST");
    s.ViewTable = QStringLiteral("INVENTORY");
    s.Conditions = [] { return QStringList{QStringLiteral("IDNO <> 999")}; };
    s.Placement = false;
    return s;
}
} // namespace

class ListWindowTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY"));
        // 25 rows: names a01..a25 reversed against their keys, category by parity.
        for (int i = 1; i <= 25; ++i)
            dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, CATEGORY, PRICE) "
                                                   "VALUES (%1, '%2', '%3', %4)")
                                        .arg(i)
                                        .arg(QStringLiteral("%1%2")
                                                 .arg(i % 2 ? QLatin1Char('b') : QLatin1Char('a'))
                                                 .arg(26 - i, 2, 10, QLatin1Char('0')))
                                        .arg(i % 2 ? QStringLiteral("odd") : QStringLiteral("even"))
                                        .arg(i));
        dm->DeleteOrUpdateQuery(
            QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (999, 'hidden')"));
        dm->PageSize = 10;
    }
    std::unique_ptr<TListWindow> open(TListWindowSpec spec = itemsSpec())
    {
        auto w = std::make_unique<TListWindow>(spec);
        w->show();
        w->Timer1Timer();
        return w;
    }
    static QStringList column(TListWindow &w, const QString &name)
    {
        QStringList out;
        TClientDataSet *ds = w.Rows;
        for (ds->First(); !ds->Eof(); ds->Next())
            out << (ds->FieldByName(name)->IsNull() ? QStringLiteral("<null>")
                                                    : ds->FieldByName(name)->AsString());
        ds->First();
        return out;
    }
};

TEST_F(ListWindowTest, PagesCountOnceAndGoTo)
{
    auto w = open();
    QAbstractItemModelTester tester(w->Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(w->Rows->RecordCount(), 10);
    EXPECT_EQ(w->RecNoLabel->text(), QStringLiteral("1/25")); // 999 is the window's own restriction
    EXPECT_FALSE(w->BitBtn2->isEnabled());
    EXPECT_TRUE(w->BitBtn3->isEnabled());
    EXPECT_TRUE(w->Shown.Paged.endsWith(QStringLiteral(" ROWS 1 TO 10")));
    // Fallback order: title then key.
    EXPECT_EQ(column(*w, QStringLiteral("ITEM_NAME")).first(), QStringLiteral("a02"));
    w->BitBtn3Click();
    EXPECT_TRUE(w->Shown.Paged.endsWith(QStringLiteral(" ROWS 11 TO 20")));
    EXPECT_EQ(w->RecNoLabel->text(), QStringLiteral("11/25"));
    EXPECT_EQ(w->GotoPageEd->text(), QStringLiteral("2"));
    w->GotoPageEd->setText(QStringLiteral("3"));
    w->GotoPgBtnClick();
    EXPECT_EQ(w->Rows->RecordCount(), 5);
    EXPECT_FALSE(w->BitBtn3->isEnabled());
    w->BitBtn2Click();
    EXPECT_EQ(w->Paging.First, 11);
    w->GotoPageEd->setText(QStringLiteral("x"));
    w->GotoPgBtnClick();
    EXPECT_EQ(w->Paging.First, 11);
}

TEST_F(ListWindowTest, TitleClickThreeTimesAndDefaultSortFile)
{
    auto w = open();
    const int cat = w->Model->columnOfField(QStringLiteral("PRICE"));
    ASSERT_GE(cat, 0);
    w->DBGrid1TitleClick(cat);
    EXPECT_EQ(w->Shown.OrderBy, QStringLiteral(" ORDER BY PRICE, IDNO"));
    EXPECT_EQ(column(*w, QStringLiteral("IDNO")).first(), QStringLiteral("1"));
    w->DBGrid1TitleClick(cat);
    EXPECT_EQ(w->Shown.OrderBy, QStringLiteral(" ORDER BY PRICE DESC, IDNO"));
    EXPECT_EQ(column(*w, QStringLiteral("IDNO")).first(), QStringLiteral("25"));
    w->DBGrid1TitleClick(cat);
    EXPECT_EQ(w->Shown.OrderBy, QStringLiteral(" ORDER BY PRICE, IDNO"));

    w->Sort.SetDefault({QStringLiteral("CATEGORY=Text"), QStringLiteral("PRICE=Numeric~")});
    w->close();
    QFile f(dm->LibraryDataFolder() + QStringLiteral("SMALLLIST.sort"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              QStringList({QStringLiteral("ACTIVE=Y"), QStringLiteral("CATEGORY=Text"),
                           QStringLiteral("PRICE=Numeric~")}));
    f.close();
    auto again = open();
    EXPECT_EQ(again->Shown.OrderBy, QStringLiteral(" ORDER BY CATEGORY, PRICE DESC"));
    EXPECT_EQ(column(*again, QStringLiteral("IDNO")).first(), QStringLiteral("24"));
}

TEST_F(ListWindowTest, SavedSearchSavedLoadedAndOrganised)
{
    auto w = open();
    w->SearchFld1CB->setCurrentText(QStringLiteral("CATEGORY"));
    w->OpCB->setCurrentIndex(2);
    w->SearchText1Ed->setText(QStringLiteral("odd"));
    w->IncludeBtnClick();
    w->OrRG->setChecked(true);
    w->SearchFld1CB->setCurrentText(QStringLiteral("PRICE"));
    w->OpCB->setCurrentIndex(1);
    w->SearchText1Ed->setText(QStringLiteral("3"));
    w->IncludeBtnClick();
    EXPECT_EQ(w->FilterSQLMemo->toPlainText(), QStringLiteral("(UPPER(CATEGORY)='ODD') OR (PRICE<'3')"));
    w->ApplyBtnClick();
    EXPECT_EQ(w->RecNoLabel->text(), QStringLiteral("1/14")); // 13 odd + IDNO 2, never 999
    {
        DialogScript script;
        script.form(
            [](QDialog *d) {
                auto *f = static_cast<TSaveFilterForm *>(d);
                f->FilterName = QStringLiteral("odd or cheap");
                return int(mrOk);
            },
            QStringLiteral("TSaveFilterForm"));
        w->FSaveBtnClick();
        EXPECT_TRUE(script.failures().isEmpty());
    }
    ASSERT_EQ(w->View1CB->count(), 1);
    w->FClearBtnClick();
    EXPECT_EQ(w->RecNoLabel->text(), QStringLiteral("1/25"));
    w->View1CB->setCurrentIndex(0);
    w->View1CBClick();
    EXPECT_EQ(w->RecNoLabel->text(), QStringLiteral("1/14"));
    {
        DialogScript script;
        script.form([](QDialog *) { return int(mrOk); }, QStringLiteral("TOrgFilterForm"));
        w->FOrganizeBtnClick();
        EXPECT_TRUE(script.failures().isEmpty());
    }
    EXPECT_EQ(w->LoadFilterCB->count(), 1);
}

TEST_F(ListWindowTest, BadMemoGivesOneErrorBoxAndTheLastGoodList)
{
    auto w = open();
    w->FindCB->setEditText(QStringLiteral("a"));
    w->FieldFindCB->setCurrentText(QStringLiteral("ITEM_NAME"));
    w->FilterSQLMemo->setPlainText(QStringLiteral("NO_SUCH_COLUMN = 1"));
    {
        DialogScript script;
        script.answer(mrOk, QStringLiteral("could not be shown"));
        w->DisplayPage();
        EXPECT_TRUE(script.failures().isEmpty()) << script.failures().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(script.remaining(), 0);
    }
    EXPECT_TRUE(w->FilterSQLMemo->toPlainText().isEmpty());
    EXPECT_FALSE(w->StatusLabel->text().isEmpty());
    EXPECT_EQ(w->RecNoLabel->text(), QStringLiteral("1/25")); // unfiltered but still restricted
    EXPECT_FALSE(w->Shown.Where.contains(QStringLiteral("NO_SUCH")));
    // A memo that is a statement never reaches the server.
    w->FilterSQLMemo->setPlainText(QStringLiteral("1=1) OR (1=1"));
    {
        DialogScript script;
        script.answer(mrOk, QStringLiteral("parentheses"));
        w->ApplyBtnClick();
        EXPECT_TRUE(script.failures().isEmpty());
    }
    EXPECT_EQ(w->RecNoLabel->text(), QStringLiteral("1/25"));
}

TEST_F(ListWindowTest, LetterTabsAndRecordView)
{
    auto w = open();
    w->LTMNoneClick(3);
    ASSERT_FALSE(w->LTPanelH->isHidden());
    QToolButton *a = nullptr, *b = nullptr, *z = nullptr;
    for (QToolButton *t : w->LTPanelH->findChildren<QToolButton *>()) {
        if (t->text() == QLatin1String("A"))
            a = t;
        if (t->text() == QLatin1String("B"))
            b = t;
        if (t->text() == QLatin1String("Z"))
            z = t;
    }
    ASSERT_TRUE(a && b && z);
    EXPECT_TRUE(a->isEnabled());
    EXPECT_FALSE(b->isEnabled()); // the first page holds only the "a" names
    EXPECT_FALSE(z->isEnabled());
    w->Rows->Last();
    w->LTAxClick(a);
    EXPECT_EQ(w->Rows->RecNo(), 1);

    // Record view from a template of the view folder.
    QDir().mkpath(dm->ViewFolder + QStringLiteral("INVENTORY"));
    QFile t(dm->ViewFolder + QStringLiteral("INVENTORY/card.htm"));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("<html><body>Card of <!--KESTROVAN:ITEM_NAME--></body></html>\n");
    t.close();
    auto v = open();
    ASSERT_GE(v->ViewTemplateCB->findText(QStringLiteral("card.htm")), 0);
    v->ViewTemplateCB->setCurrentIndex(v->ViewTemplateCB->findText(QStringLiteral("card.htm")));
    v->ShowItemView();
    EXPECT_TRUE(v->WebBrowser1->toPlainText().contains(QStringLiteral("Card of a02")))
        << v->WebBrowser1->toPlainText().toStdString();
}

TEST_F(ListWindowTest, HandOffCarriesTheShownQuery)
{
    TProbeWindow *probe = nullptr;
    RegisterWindow(QStringLiteral("TPrintForm"), [&probe](QWidget *o) {
        probe = new TProbeWindow(QStringLiteral("TPrintForm"), o);
        return probe;
    });
    auto w = open();
    w->FindCB->setEditText(QStringLiteral("b"));
    w->FieldFindCB->setCurrentText(QStringLiteral("ITEM_NAME"));
    w->FindBtnClick();
    w->FindCB->setEditText(QStringLiteral("typed but not applied"));
    QString captured, key;
    {
        DialogScript script;
        script.form(
            [&](QDialog *d) {
                captured = d->property("SQLQuery0").toString();
                key = d->property("KeyField").toString();
                return int(mrOk);
            },
            QStringLiteral("TProbeWindow"));
        w->ReportCB->setCurrentIndex(0);
        w->ReportCBClick();
    }
    UnregisterWindow(QStringLiteral("TPrintForm"));
    EXPECT_EQ(key, QStringLiteral("IDNO"));
    EXPECT_EQ(captured,
              QStringLiteral("SELECT * FROM INVENTORY WHERE (UPPER(ITEM_NAME) LIKE '%B%' ESCAPE '\\') "
                             "AND (IDNO <> 999) ORDER BY ITEM_NAME, IDNO"));
}

TEST_F(ListWindowTest, ReplaceBothFormsApostropheNullAndRefusedKey)
{
    auto w = open();
    w->FilterSQLMemo->setPlainText(QStringLiteral("CATEGORY = 'odd'"));
    w->ApplyBtnClick();
    // One statement over the shown search, all pages.
    w->RepFieldCB->setCurrentText(QStringLiteral("AUTHOR"));
    w->ReplaceModeCB->setCurrentIndex(rmEntireField);
    w->RepWithEd->setText(QStringLiteral("O'Brien"));
    w->FirstRecRB->setChecked(true);
    {
        DialogScript script;
        script.answer(mrYes, QStringLiteral("13 rows will be changed"));
        script.answer(mrOk, QStringLiteral("completed"));
        w->RepBtnClick();
        EXPECT_TRUE(script.failures().isEmpty()) << script.failures().join(QLatin1Char('|')).toStdString();
    }
    dm->ExecQueryTmp(QStringLiteral("SELECT COUNT(*) FROM INVENTORY WHERE AUTHOR = 'O''Brien'"));
    EXPECT_EQ(dm->TmpClientDataSet->Fields(0)->AsInteger(), 13);
    dm->ExecQueryTmp(QStringLiteral("SELECT COUNT(*) FROM LOG WHERE NOTES LIKE 'AUTHOR%'"));
    EXPECT_GE(dm->TmpClientDataSet->Fields(0)->AsInteger(), 1);
    // An empty number clears it to NULL.
    w->RepFieldCB->setCurrentText(QStringLiteral("PRICE"));
    w->RepWithEd->clear();
    {
        DialogScript script;
        script.answer(mrYes);
        script.answer(mrOk, QStringLiteral("completed"));
        w->RepBtnClick();
    }
    dm->ExecQueryTmp(QStringLiteral("SELECT COUNT(*) FROM INVENTORY WHERE PRICE IS NULL"));
    EXPECT_EQ(dm->TmpClientDataSet->Fields(0)->AsInteger(), 14); // 13 odd + 999
    // The key column is not offered, and refused when forced.
    EXPECT_LT(w->RepFieldCB->findText(QStringLiteral("IDNO")), 0);
    w->RepFieldCB->setEditable(true);
    w->RepFieldCB->setEditText(QStringLiteral("IDNO"));
    w->RepWithEd->setText(QStringLiteral("1"));
    {
        DialogScript script;
        script.answer(mrOk, QStringLiteral("key"));
        w->RepBtnClick();
        EXPECT_TRUE(script.failures().isEmpty());
    }
    // Row by row over the page, with an apostrophe.
    w->RepFieldCB->setEditable(false);
    w->RepFieldCB->setCurrentText(QStringLiteral("ITEM_NAME"));
    w->ReplaceModeCB->setCurrentIndex(rmAppendToEnd);
    w->RepWithEd->setText(QStringLiteral("'s"));
    {
        DialogScript script;
        script.answer(mrYes, QStringLiteral("10 rows"));
        script.answer(mrOk, QStringLiteral("10 rows changed"));
        w->RepBtnClick();
        EXPECT_TRUE(script.failures().isEmpty()) << script.failures().join(QLatin1Char('|')).toStdString();
    }
    dm->ExecQueryTmp(QStringLiteral("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME LIKE '%''s'"));
    EXPECT_EQ(dm->TmpClientDataSet->Fields(0)->AsInteger(), 10);
}

TEST_F(ListWindowTest, ColumnChooserAndLayoutFile)
{
    auto w = open();
    {
        DialogScript script;
        script.form(
            [](QDialog *d) {
                auto *f = static_cast<TGridColumnsForm *>(d);
                for (int i = 0; i < f->CheckListBox1->count(); ++i) {
                    const QString n = f->CheckListBox1->item(i)->text();
                    f->CheckListBox1->item(i)->setCheckState(
                        n == QLatin1String("ITEM_NAME") || n == QLatin1String("AUTHOR") ? Qt::Checked
                                                                                        : Qt::Unchecked);
                }
                return int(mrOk);
            },
            QStringLiteral("TGridColumnsForm"));
        w->AddRemoveFields1Click();
        EXPECT_TRUE(script.failures().isEmpty());
    }
    EXPECT_EQ(w->GridFields, QStringList({QStringLiteral("ITEM_NAME"), QStringLiteral("AUTHOR")}));
    EXPECT_GE(w->Model->columnOfField(QStringLiteral("AUTHOR")), 0);
    EXPECT_LT(w->Model->columnOfField(QStringLiteral("CATEGORY")), 0);
    w->DBGrid1->setColumnWidth(w->Model->columnOfField(QStringLiteral("AUTHOR")), 77);
    w->SaveGridLayout1Click();
    w->close();
    auto again = open();
    EXPECT_EQ(again->GridFields, w->GridFields);
    EXPECT_EQ(again->DBGrid1->columnWidth(again->Model->columnOfField(QStringLiteral("AUTHOR"))), 77);
}

TEST_F(ListWindowTest, ColumnListFileDefaultsAndSearchFields)
{
    TListWindowSpec spec = itemsSpec();
    spec.ColumnListFile = QStringLiteral("SMALL_GRIDFIELDS.txt");
    spec.DefaultGridFields = {QStringLiteral("ITEM_NAME"), QStringLiteral("NO_SUCH"),
                              QStringLiteral("AUTHOR")};
    spec.FindColumns = {QStringLiteral("CATEGORY"), QStringLiteral("ITEM_NAME")};
    spec.FindColumnsAll = false;
    auto w = open(spec);
    EXPECT_EQ(w->GridFields, QStringList({QStringLiteral("ITEM_NAME"), QStringLiteral("AUTHOR")}));
    EXPECT_LT(w->Model->columnOfField(QStringLiteral("PRICE")), 0);
    ASSERT_EQ(w->FieldFindCB->count(), 2);
    EXPECT_EQ(w->FieldFindCB->itemText(0), QStringLiteral("CATEGORY"));
    EXPECT_GT(w->SearchFld1CB->count(), 2); // Advanced Search offers every column
    w->GridFields = {QStringLiteral("CATEGORY")};
    w->close();
    QFile f(dm->LibraryDataFolder() + QStringLiteral("SMALL_GRIDFIELDS.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()).trimmed(), QStringLiteral("CATEGORY"));
    f.close();
    EXPECT_EQ(open(spec)->GridFields, QStringList{QStringLiteral("CATEGORY")});
}

TEST_F(ListWindowTest, ExportCarriesTheShownQueryOrderedToTheKey)
{
    dm->DeleteOrUpdateQuery(QStringLiteral("UPDATE INVENTORY SET ITEM_NAME = 'O''Brien' WHERE IDNO = 4"));
    RegisterWindow(QStringLiteral("TExportForm"),
                   [](QWidget *o) { return new TProbeWindow(QStringLiteral("TExportForm"), o); });
    auto w = open();
    w->FindCB->setEditText(QStringLiteral("o'b"));
    w->FieldFindCB->setCurrentText(QStringLiteral("ITEM_NAME"));
    w->FindBtnClick();
    EXPECT_EQ(w->RecNoLabel->text(), QStringLiteral("1/1"));
    w->DBGrid1TitleClick(w->Model->columnOfField(QStringLiteral("PRICE")));
    w->FindCB->setEditText(QStringLiteral("typed but not applied"));
    QString query;
    {
        DialogScript script;
        script.form(
            [&](QDialog *d) {
                query = d->property("SQLQuery").toString();
                return int(mrOk);
            },
            QStringLiteral("TProbeWindow"));
        w->BitBtn16Click();
        EXPECT_TRUE(script.failures().isEmpty());
    }
    UnregisterWindow(QStringLiteral("TExportForm"));
    EXPECT_EQ(query,
              QStringLiteral("SELECT * FROM INVENTORY WHERE (UPPER(ITEM_NAME) LIKE '%O''B%' ESCAPE '\\') "
                             "AND (IDNO <> 999) ORDER BY PRICE, IDNO"));
    // Without a sort of the window, the key alone orders the rows.
    w->Sort = TSortState();
    w->Shown.OrderBy.clear();
    {
        DialogScript script;
        script.form(
            [&](QDialog *d) {
                query = d->property("SQLQuery").toString();
                return int(mrOk);
            },
            QStringLiteral("TProbeWindow"));
        RegisterWindow(QStringLiteral("TExportForm"),
                       [](QWidget *o) { return new TProbeWindow(QStringLiteral("TExportForm"), o); });
        w->BitBtn16Click();
        UnregisterWindow(QStringLiteral("TExportForm"));
    }
    EXPECT_TRUE(query.endsWith(QStringLiteral("(IDNO <> 999) ORDER BY IDNO"))) << query.toStdString();
}

TEST_F(ListWindowTest, ReplaceAsksTheAdministratorLogin)
{
    setAdminLogin(*dm, QStringLiteral("Boss"), QStringLiteral("s3cret"));
    dm->IsAdminLoggedIn = false;
    auto w = open();
    w->RepFieldCB->setCurrentText(QStringLiteral("AUTHOR"));
    w->ReplaceModeCB->setCurrentIndex(rmEntireField);
    w->RepWithEd->setText(QStringLiteral("Gate"));
    w->FirstRecRB->setChecked(true);
    const auto pass = [](const QString &password) {
        return [password](QDialog *d) {
            auto *f = static_cast<TLoginForm *>(d);
            f->Userid->setText(QStringLiteral("Boss"));
            f->Pass->setText(password);
            f->BitBtn1->click();
            return f->isVisible() ? int(mrCancel) : DialogScript::FormResult;
        };
    };
    {
        // A wrong password and Cancel: nothing asked further, nothing written.
        DialogScript script;
        script.form(pass(QStringLiteral("wrong")), QStringLiteral("TLoginForm"));
        w->RepBtnClick();
        EXPECT_EQ(script.shown(), QStringList{QStringLiteral("TLoginForm")});
    }
    dm->ExecQueryTmp(QStringLiteral("SELECT COUNT(*) FROM INVENTORY WHERE AUTHOR = 'Gate'"));
    EXPECT_EQ(dm->TmpClientDataSet->Fields(0)->AsInteger(), 0);
    {
        DialogScript script;
        script.form(pass(QStringLiteral("s3cret")), QStringLiteral("TLoginForm"));
        script.answer(mrYes, QStringLiteral("25 rows will be changed"));
        script.answer(mrOk, QStringLiteral("completed"));
        w->RepBtnClick();
        EXPECT_TRUE(script.failures().isEmpty()) << script.failures().join(QLatin1Char('|')).toStdString();
    }
    dm->ExecQueryTmp(QStringLiteral("SELECT COUNT(*) FROM INVENTORY WHERE AUTHOR = 'Gate'"));
    EXPECT_EQ(dm->TmpClientDataSet->Fields(0)->AsInteger(), 25);
    setAdminLogin(*dm, QString(), QString());
}
