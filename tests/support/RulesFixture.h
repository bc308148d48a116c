// A started TDM with small helpers that put borrowers, items, units and
// loans into the real library.
#pragma once

#include "Clock.h"
#include "FormatSettings.h"
#include "LoanRules.h"
#include "TdmFixture.h"

#include <QFile>

// Seeds a started library with rows for rule tests and reads single values back. A Unit carries
// the two keys that addUnit() read back, the INVENTORY one in idno and the ITEMS one in id, and
// addLoan() needs both, together with the key addBorrower() returns. So a test calls start()
// first, then adds borrowers and units, and only then loans. The helpers go through the same dm,
// and each lookup reuses its ClientDataSet3.
struct Unit {
    QString idno, id;
};

class RulesTest : public TdmTest {
protected:
    void TearDown() override
    {
        // The clock and the format settings are not part of the fixture object, so a test's
        // changes would carry over into the next test if they were not reset here.
        Clock::reset();
        ResetFormatSettings();
        TdmTest::TearDown();
    }
    // Hides the base start() and its parameters, so tests of this class start with the default
    // kind and an empty login.
    void start()
    {
        TdmTest::start();
        // Set after the base start, so that dates and numbers have a fixed form whatever the
        // start-up chose.
        FormatSettings().ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        FormatSettings().DecimalSeparator = QLatin1Char('.');
    }

    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(dm->LibraryDataFolder() + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened and an empty file both give an empty array.
    QByteArray readFile(const QString &name)
    {
        QFile f(dm->LibraryDataFolder() + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Gives the first column of the first row as text, or an empty string when the query finds no
    // row.
    QString value(const QString &select)
    {
        dm->ExecQuery3(select);
        dm->ClientDataSet3->First();
        return dm->ClientDataSet3->IsEmpty() ? QString() : dm->ClientDataSet3->Fields(0)->AsString();
    }
    // The row goes in with 0 as its key and the stored key is looked up by name, so the name must
    // be unique in the library. The same quoting is used in both statements, so a name with an
    // apostrophe is found again.
    QString addBorrower(const QString &name, const QString &type)
    {
        dm->DeleteOrUpdateQuery(
            QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME, TYPE) VALUES (0, '%1', '%2')")
                .arg(QuoteSQLText(name), QuoteSQLText(type)));
        return value(
            QStringLiteral("SELECT BOR_IDNO FROM BORROWERS WHERE NAME='%1'").arg(QuoteSQLText(name)));
    }
    // The INVENTORY row must come first, because the ITEMS row refers to its key. The lookups go
    // by title and then by barcode, so both must be unique within a test.
    Unit addUnit(const QString &title, const QString &type, const QString &barcode)
    {
        dm->DeleteOrUpdateQuery(
            QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE) VALUES (0, '%1', '%2')")
                .arg(title, type));
        Unit u;
        u.idno = value(QStringLiteral("SELECT IDNO FROM INVENTORY WHERE ITEM_NAME='%1'").arg(title));
        dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED, ITEM_TYPE) "
                                               "VALUES (0, %1, '%2', 'Y', 'U')")
                                    .arg(u.idno, barcode));
        u.id = value(QStringLiteral("SELECT ID FROM ITEMS WHERE BARCODE='%1'").arg(barcode));
        return u;
    }
    // A loan of the unit; returned is empty for an open loan.
    void addLoan(const QString &bor, const Unit &u, const QString &barcode, const QDate &loaned,
                 const QDate &due, const QDate &returned = QDate(), const QString &notes = QString())
    {
        // Brings its own quotes, because NULL must stand in the SQL without them; the date
        // placeholders below are therefore unquoted.
        auto date = [](const QDate &d) -> QString {
            return d.isValid() ? QLatin1Char('\'') + DateToSQLText(d) + QLatin1Char('\'')
                               : QStringLiteral("NULL");
        };
        // RETURNTIME follows the return date: both are filled for a returned loan and both are
        // NULL for an open one.
        dm->DeleteOrUpdateQuery(
            QStringLiteral(
                "INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, I_BARCODE, LOANDATE, LOANTIME, "
                "DUEDATE, DUETIME, RETURNDATE, RETURNTIME, NOTES, EXTRA1, EXTRA2, ITEM_TYPE, OUT_QTY, "
                "IN_QTY, KIT_ID) VALUES (0, %1, %2, %3, '%4', %5, '09:00', %6, '17:00', %7, %8, '%9', "
                "'e1', 'e2', 'U', 1, 0, NULL)")
                .arg(u.id, u.idno, bor, barcode, date(loaned), date(due), date(returned),
                     returned.isValid() ? QStringLiteral("'10:00'") : QStringLiteral("NULL"),
                     QuoteSQLText(notes)));
    }
};
