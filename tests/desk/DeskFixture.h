// The desk against a real library: a started TDM, the test clock, the desk
// window and the helpers that scan codes and read rows back.
#pragma once

#include "DeskWarnings.h"
#include "DeskWindow.h"
#include "TdmFixture.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

class DeskFixture : public TdmTest {
protected:
    void TearDown() override
    {
        desk.reset();
        Clock::reset();
        if (FQuantities && dm)
            sql(QStringLiteral("UPDATE OPTIONS SET USE_QTY = 'N'"));
        FQuantities = false;
        TdmTest::TearDown();
    }
    void sql(const QString &s) { dm->DeleteOrUpdateQuery(s); }
    // The first column of the first row: "<none>" without a row, "<null>" for NULL.
    QString value(const QString &q)
    {
        dm->ExecQueryTmp2(q);
        dm->TmpClientDataSet2->First();
        return dm->TmpClientDataSet2->IsEmpty()             ? QStringLiteral("<none>")
               : dm->TmpClientDataSet2->Fields(0)->IsNull() ? QStringLiteral("<null>")
                                                            : dm->TmpClientDataSet2->Fields(0)->AsString();
    }
    // Quantities in use, for the desk and for the library's own rules.
    void useQuantities()
    {
        dm->UseQuantity = true;
        dm->SetMainFields();
        sql(QStringLiteral("UPDATE OPTIONS SET USE_QTY = 'Y'"));
        FQuantities = true;
    }
    TCheckIOForm &open(int op = 0, bool inOut = false)
    {
        desk = std::make_unique<TCheckIOForm>();
        desk->InitOp = op;
        desk->IsInOut = inOut;
        desk->FormShow();
        return *desk;
    }
    void scan(const QString &code)
    {
        desk->SetScanText(code);
        desk->BarcodeTimerTimer();
    }

    // The desk on screen in ENTER scan mode, worked with keys and clicks.
    TCheckIOForm &openOnScreen(int op = 0)
    {
        dm->ScanMode = 1;
        open(op);
        desk->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(desk.get(), 60000));
        return *desk;
    }
    // A code typed into the scan box of the tab on show, then ENTER.
    void type(const QString &code)
    {
        QLineEdit *box = desk->ScanBox();
        QTest::keyClicks(box, code);
        QTest::keyClick(box, Qt::Key_Return);
    }
    static void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton); }
    // A click on row `row` of the grid, in its first visible column.
    static void clickRow(QTableView *grid, int row)
    {
        int col = 0;
        while (col < grid->model()->columnCount() && grid->isColumnHidden(col))
            ++col;
        const QRect cell = grid->visualRect(grid->model()->index(row, col));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // The tab of `tabs` labelled `text` (to its first "("), clicked.
    static void clickTab(QTabWidget *tabs, const QString &text)
    {
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i).section(QLatin1Char('('), 0, 0).trimmed() == text)
                QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
    }

    // The next modal window of class cls answered with ENTER, as a scanner
    // ends every code; *text gets a message box's text.
    static void pressEnter(DialogScript &script, const QString &cls, QString *text = nullptr)
    {
        script.form(
            [text](QDialog *d) {
                if (auto *box = qobject_cast<QMessageBox *>(d); box && text)
                    *text = box->text();
                QTest::keyClick(d, Qt::Key_Return);
                return DialogScript::FormResult;
            },
            cls);
    }

    // The information box of a code that matched nothing, with its text, closed with OK.
    static void expectInfo(DialogScript &script, const QString &contains)
    {
        script.form(
            [contains](QDialog *d) {
                EXPECT_TRUE(static_cast<TMsgForm *>(d)->MsgLabel->text().contains(contains));
                return int(mrOk);
            },
            QStringLiteral("TMsgForm"));
    }

    int base = 0;
    std::unique_ptr<TCheckIOForm> desk;

private:
    bool FQuantities = false;
};
