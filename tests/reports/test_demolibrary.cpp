// The demo library as it ships, on a workstation whose decimal separator is
// the comma: the joined list of units and their items exported, reported and
// labelled with each of its same-named columns, and report totals in the
// columns, rows and summary layouts. Previews are saved as text through the
// preview window, as a user saves them.
#include "ClientDataSet.h"
#include "DataSetModel.h"
#include "ExportWizard.h"
#include "FormatSettings.h"
#include "LabelForm.h"
#include "LabelSheet.h"
#include "ReportFiles.h"
#include "ReportPreview.h"
#include "ReportWindow.h"
#include "TdmFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// The units with their items, as the inventory window hands them on.
const QString Units = QStringLiteral("SELECT * FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO ORDER BY A.ID");

// Reads CSV one character at a time; quoted tells whether commas and line breaks belong to the
// cell. The text "a,""b""",c with a line end gives the cells a,"b" and c. A row is stored only at
// a CR LF outside quotes, so text after the last line end is not returned, and a lone CR or LF
// stays part of its cell.
QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Two quotes inside a quoted cell stand for one, so the second is skipped. This test
            // must come before the one for a closing quote.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                cell += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << cell;
            cell.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            row << cell;
            rows << row;
            row.clear();
            cell.clear();
            ++i;
        } else {
            cell += c;
        }
    }
    return rows;
}

// A click where a user clicks: on a check box's or radio button's box.
void click(QAbstractButton *b)
{
    // A failed ASSERT leaves this helper only, without clicking; the calling test carries on.
    ASSERT_TRUE(b->isEnabled()) << b->text().toStdString();
    // Check boxes and radio buttons are hit 6 pixels from the left edge, on the box itself,
    // because the middle of a wide one may lie beyond its text. The null point used for other
    // buttons means their centre.
    const bool box = qobject_cast<QCheckBox *>(b) || qobject_cast<QRadioButton *>(b);
    QTest::mouseClick(b, Qt::LeftButton, {}, box ? QPoint(6, b->height() / 2) : QPoint());
}

// The preview window's pages saved as plain text.
DialogScript &savePreviewAsText(DialogScript &script, const QString &path)
{
    // The path is captured by value since the function runs only when the preview opens, long
    // after this call. The class name ties the step to the preview window, which the cast relies
    // on.
    return script.form(
        [path](QDialog *d) {
            EXPECT_TRUE(static_cast<TReportPreviewForm *>(d)->SaveAs(path));
            return int(mrOk);
        },
        QStringLiteral("TReportPreviewForm"));
}

// A set of the client's own on the library's link.
void connect(TClientDataSet &ds)
{
    // Goes through the global DM, so the library must be open before this is called.
    ds.setConnection(DM->SQLConnection1);
    ds.SetProviderName(QStringLiteral("DataSetProvider1"));
}

QString readText(const QString &path)
{
    // A file that cannot be opened reads as empty text, so it shows up as a failed comparison in
    // the caller.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class DemoLibraryTest : public DemoTdmTest {
protected:
    void SetUp() override
    {
        DemoTdmTest::SetUp();
        // A fatal failure in the base SetUp returns only from the base, so it has to be asked for
        // here before going on.
        if (HasFatalFailure())
            return;
        // These settings are shared by the whole program. They are changed once the library is
        // open, and each test then runs with decimal commas and day-first dates.
        FormatSettings().DecimalSeparator = QLatin1Char(',');
        FormatSettings().ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    }
    void TearDown() override
    {
        // Without this, later tests in the same program would inherit the comma and the date
        // format.
        ResetFormatSettings();
        DemoTdmTest::TearDown();
    }
    // Unit audits "N"; the units of item 1 have their item audited "Y".
    void markAudits()
    {
        // The two tables get different values on purpose: for item 1 the unit says N and the item
        // says Y, so a mix-up of the two AUDIT columns is visible.
        dm->DeleteOrUpdateQuery(QStringLiteral("UPDATE ITEMS SET AUDIT = 'N'"));
        dm->DeleteOrUpdateQuery(
            QStringLiteral("UPDATE INVENTORY SET AUDIT = CASE WHEN IDNO = 1 THEN 'Y' ELSE 'N' END"));
    }
    QString file(const QString &name) const { return dm->LibraryDataFolder() + name; }
    // The report window opened on a saved report by name, its full preview
    // saved as text.
    QString previewReport(const QString &sql, const QString &key, const QString &category,
                          const QString &name)
    {
        // The caller's statement is run by the window into the shared temporary set. The
        // statement, key, category and report name must all be set before show().
        TPrintForm f;
        f.SQLQuery0 = sql;
        f.KeyField = key;
        f.ReportCategory = category;
        f.TempReportFile = name;
        f.SetClientDataSet(dm->TmpClientDataSet);
        f.show();
        // Makes sure that the saved report was really chosen, since the preview would otherwise
        // show some other layout.
        EXPECT_EQ(f.TemplateCB->currentText(), name);
        // The script must exist before the click, because the preview opens during the click and
        // is answered from it.
        DialogScript script;
        savePreviewAsText(script, file(QStringLiteral("report.txt")));
        click(f.PreviewBtn);
        return readText(file(QStringLiteral("report.txt")));
    }
};

TEST_F(DemoLibraryTest, JoinedUnitsExportWithEachColumnItsOwnValues)
{
    markAudits();
    TClientDataSet grid;
    connect(grid);
    dm->ExecQueryReadOnly(&grid, Units);
    TDataSetModel model(&grid);
    // The demo library has 16 units; the row counts of the text and XML exports below rest on this
    // number.
    ASSERT_EQ(grid.RecordCount(), 16);
    ASSERT_GE(model.columnOfField(QStringLiteral("AUDIT_1")), 0)
        << "the second AUDIT keeps a name of its own";

    TExportForm f;
    f.SQLQuery = Units;
    f.show();
    // The join makes both IDNO columns equal, so the second is not offered for choosing; AUDIT_1,
    // which can differ, is.
    EXPECT_EQ(f.SrcList->findItems(QStringLiteral("IDNO_1"), Qt::MatchExactly).size(), 0);
    // Text: every field, commas, CSV quoting, names first, UTF-8.
    click(f.BitBtn3);
    // From here the clicks walk through the wizard: BitBtn3 goes one page forward, three times in
    // all, and each page's choices are made before leaving it.
    click(f.IncAllBtn);
    click(f.BitBtn3);
    click(f.RadioButton2);
    click(f.FirstLineCB);
    click(f.CsvCB);
    click(f.Utf8RB);
    click(f.BitBtn3);
    QTest::keyClicks(f.FileNameEd, file(QStringLiteral("units.csv")));
    {
        DialogScript script;
        script.answer(mrYes, QStringLiteral("Are you sure you want to Export"));
        click(f.BitBtn1);
    }
    EXPECT_EQ(f.StatusBar1->currentMessage(), QStringLiteral("DONE."));
    QString text = readText(file(QStringLiteral("units.csv")));
    // A byte order mark would otherwise become part of the first column name and spoil its
    // comparison.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QList<QStringList> csv = parseCsv(text);
    // 16 rows and the line of names.
    ASSERT_EQ(csv.size(), 17);
    QStringList offered;
    for (int i = 0; i < f.SrcList->count(); ++i)
        offered << f.SrcList->item(i)->text();
    EXPECT_EQ(csv[0], offered);
    // removeDuplicates returns how many entries it removed, so 0 means that every name is unique.
    // It works on a copy, as the parsed rows are constant.
    EXPECT_EQ(QStringList(csv[0]).removeDuplicates(), 0);
    for (int r = 1; r < csv.size(); ++r)
        for (int c = 0; c < csv[0].size(); ++c) {
            const int column = model.columnOfField(csv[0][c]);
            ASSERT_GE(column, 0) << csv[0][c].toStdString();
            QString shown = model.data(model.index(r - 1, column)).toString();
            // Brings line breaks to CR LF in two steps: first all become LF, then each LF becomes
            // CR LF. Replacing in one step would turn an existing CR LF into CR CR LF.
            shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                .replace(u'\n', QStringLiteral("\r\n"));
            ASSERT_EQ(csv[r][c], shown) << csv[0][c].toStdString() << " row " << r;
        }
    // Item 1's units: the item audited, the units not.
    const qsizetype audit = csv[0].indexOf(QStringLiteral("AUDIT")),
                    unitAudit = csv[0].indexOf(QStringLiteral("AUDIT_1")),
                    idno = csv[0].indexOf(QStringLiteral("IDNO"));
    ASSERT_GE(unitAudit, 0);
    int itemOne = 0;
    for (int r = 1; r < csv.size(); ++r) {
        // Each unit's own audit is N throughout; only the item's audit depends on the key. The
        // number of units of item 1 is kept for the XML check further down.
        const bool one = csv[r][idno] == QLatin1String("1");
        itemOne += one;
        EXPECT_EQ(csv[r][audit], QStringLiteral("N"));
        EXPECT_EQ(csv[r][unitAudit], one ? QStringLiteral("Y") : QStringLiteral("N"));
    }
    EXPECT_GT(itemOne, 0);

    // The whole set as XML and as the binary packet: both read back.
    click(f.BitBtn4);
    // Three steps back undo the three steps forward and lead to the page where the format is
    // chosen.
    click(f.BitBtn4);
    click(f.BitBtn4);
    click(f.FormatXml);
    click(f.BitBtn3);
    // The format page is not visited between the two files, so the ending of the file name has to
    // decide between XML and the binary packet.
    for (const QString &name : {QStringLiteral("units.xml"), QStringLiteral("units.cds")}) {
        // Typing adds to what is in the box, so the previous name must go first.
        f.FileNameEd->clear();
        QTest::keyClicks(f.FileNameEd, file(name));
        {
            DialogScript script;
            script.answer(mrYes, QStringLiteral("Are you sure you want to Export"));
            click(f.BitBtn1);
        }
        EXPECT_EQ(f.StatusBar1->currentMessage(), QStringLiteral("DONE.")) << name.toStdString();
        TClientDataSet back;
        // The file is loaded into a fresh set and compared with the rows queried at the start; on
        // a difference, why says where it lies.
        back.LoadFromFile(file(name));
        QString why;
        EXPECT_TRUE(grid.SameData(back, &why)) << name.toStdString() << ": " << why.toStdString();
    }
    QFile xmlFile(file(QStringLiteral("units.xml")));
    ASSERT_TRUE(xmlFile.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&xmlFile);
    int rows = 0, audited = 0;
    // The reader also reports its end after an error, so the hasError check below is what tells a
    // complete file from a broken one.
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("ROW")) {
            ++rows;
            const QXmlStreamAttributes a = xml.attributes();
            // The whole set is written here, including the IDNO_1 that the text export did not
            // offer; the join condition makes it equal to IDNO.
            EXPECT_EQ(a.value(QLatin1String("IDNO")), a.value(QLatin1String("IDNO_1")));
            audited += a.value(QLatin1String("AUDIT_1")) == QLatin1String("Y");
        }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(rows, 16);
    // The same units must count as audited in the XML as in the text file.
    EXPECT_EQ(audited, itemOne);
    EXPECT_TRUE(QFile(file(QStringLiteral("units.cds"))).size() > 0);
    // Anything that begins with an angle bracket would be XML under the binary file's name.
    EXPECT_FALSE(readText(file(QStringLiteral("units.cds"))).startsWith(u'<'));
}

TEST_F(DemoLibraryTest, JoinedUnitsReportAndLabelTheSecondColumnOfAName)
{
    markAudits();
    // Three columns, 1.5, 1 and 1 wide, are saved under the joined category, so the report window
    // finds the report by name.
    writeReport(*dm, QStringLiteral("INVENTORY+ITEMS"), QStringLiteral("Audit"),
                {{QStringLiteral("BARCODE"), QStringLiteral("1.5")},
                 {QStringLiteral("AUDIT"), QStringLiteral("1")},
                 {QStringLiteral("AUDIT_1"), QStringLiteral("1")}});

    const QString reportText = previewReport(Units, QStringLiteral("ID"), QStringLiteral("INVENTORY+ITEMS"),
                                             QStringLiteral("Audit"));
    // The first unit belongs to item 1 and must read N, then Y; the other belongs to another item
    // and must read N twice. If AUDIT_1 repeated the first column, the first pattern would fail.
    static const QRegularExpression ofItemOne(QStringLiteral("I001001\\s+N\\s+Y\\b"));
    static const QRegularExpression ofItemTwo(QStringLiteral("I001003\\s+N\\s+N\\b"));
    EXPECT_TRUE(reportText.contains(ofItemOne)) << reportText.toStdString();
    EXPECT_TRUE(reportText.contains(ofItemTwo));

    TLabelForm labels;
    labels.KeyField = QStringLiteral("ID");
    showNewLabels(labels, dm->TmpClientDataSet, Units, QStringLiteral("INVENTORY+ITEMS"));
    EXPECT_TRUE(labels.ListBox1->findItems(QStringLiteral("IDNO_1"), Qt::MatchExactly).isEmpty());
    // Empties the label first, so that it holds just the three fields added below.
    click(labels.ExAllBtn);
    for (const char *name : {"BARCODE", "AUDIT", "AUDIT_1"}) {
        const auto found = labels.ListBox1->findItems(QLatin1String(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name;
        labels.ListBox1->setCurrentItem(found.first());
        // The comparison is by text, not by pointer. The bar code starts a line of the label and
        // the two audits are added to that same line, so the report's patterns fit the labels too.
        click(name == QLatin1String("BARCODE") ? labels.IncludeBtn : labels.InLineBtn);
    }
    typeCustomSheet(labels);
    {
        DialogScript script;
        savePreviewAsText(script, file(QStringLiteral("labels.txt")));
        click(labels.PreviewBtn);
    }
    const QString labelText = readText(file(QStringLiteral("labels.txt")));
    EXPECT_TRUE(labelText.contains(ofItemOne)) << labelText.toStdString();
    EXPECT_TRUE(labelText.contains(ofItemTwo));
}

// Totals add the prices themselves: a comma workstation shows 89,5 and
// still counts it, in every layout and in each group of the summary.
TEST_F(DemoLibraryTest, ReportTotalsInEveryLayoutUnderACommaLocale)
{
    TClientDataSet sums;
    connect(sums);
    // The expected totals come from the database, independent of the report's own adding.
    // FRACTIONS counts prices with decimals: 89.5 differs from its floor 89 and counts as 1.
    dm->ExecQueryReadOnly(
        &sums, QStringLiteral("SELECT CATEGORY, SUM(PRICE) AS TOTAL, "
                              "SUM(CASE WHEN PRICE <> FLOOR(PRICE) THEN 1 ELSE 0 END) AS FRACTIONS FROM "
                              "INVENTORY GROUP BY CATEGORY ORDER BY CATEGORY"));
    double all = 0, fractions = 0;
    QStringList groupTotals;
    for (sums.First(); !sums.Eof(); sums.Next()) {
        all += sums.FieldByName(QStringLiteral("TOTAL"))->AsFloat();
        fractions += sums.FieldByName(QStringLiteral("FRACTIONS"))->AsFloat();
        // Turned into text with the comma of this workstation, as the report has to print it.
        groupTotals << FloatToStr(sums.FieldByName(QStringLiteral("TOTAL"))->AsFloat());
    }
    // Whole prices would add up correctly even if the comma were misread, so the test would prove
    // nothing without some decimals.
    ASSERT_GT(fractions, 0) << "the demo prices hold decimals";

    // Widths and margins typed on this workstation, with its comma.
    const QList<QPair<QString, QString>> columns{{QStringLiteral("ITEM_NAME"), QStringLiteral("2,5")},
                                                 {QStringLiteral("CATEGORY"), QStringLiteral("1.5")},
                                                 {QStringLiteral("PRICE"), QStringLiteral("-1")}};
    // Replaces the helper's "0.5" with the comma form. The lambdas given to the next two reports
    // must call it themselves, as a report takes only one such function.
    const auto commaMargins = [](TReportDefinition &d) {
        d.LMargin = d.RMargin = d.TMargin = d.BMargin = QStringLiteral("0,5");
    };
    writeReport(*dm, QStringLiteral("INVENTORY"), QStringLiteral("Prices"), columns, commaMargins);
    writeReport(*dm, QStringLiteral("INVENTORY"), QStringLiteral("Prices in rows"), columns,
                [&](TReportDefinition &d) {
                    commaMargins(d);
                    d.Layout = 1;
                });
    writeReport(*dm, QStringLiteral("INVENTORY"), QStringLiteral("Prices by category"), columns,
                [&](TReportDefinition &d) {
                    commaMargins(d);
                    // The rows are ordered by the column they are grouped on, so each category
                    // forms one group with one total.
                    d.OrderBy = QStringLiteral("CATEGORY");
                    d.Group = d.Summary = true;
                });
    const auto preview = [&](const QString &name) {
        return previewReport(QStringLiteral("SELECT * FROM INVENTORY ORDER BY IDNO"), QStringLiteral("IDNO"),
                             QStringLiteral("INVENTORY"), name);
    };
    const QString total = FloatToStr(all);
    const QString inColumns = preview(QStringLiteral("Prices"));
    // The word boundary keeps a longer number from passing: 1234,5 is not found in 1234,56.
    EXPECT_TRUE(
        inColumns.contains(QRegularExpression(QStringLiteral("Totals:\\s+") + total + QStringLiteral("\\b"))))
        << inColumns.toStdString();
    EXPECT_TRUE(inColumns.contains(QStringLiteral("89,5")));
    const QString rows = preview(QStringLiteral("Prices in rows"));
    EXPECT_TRUE(rows.contains(QStringLiteral("PRICE: ") + total)) << rows.toStdString();
    const QString summary = preview(QStringLiteral("Prices by category"));
    // Each category's total must appear by itself. The white space demanded in front keeps 9,5
    // from being found inside 89,5.
    for (const QString &t : groupTotals)
        EXPECT_TRUE(summary.contains(QRegularExpression(QStringLiteral("\\s") + t + QStringLiteral("\\b"))))
            << t.toStdString() << "\n"
            << summary.toStdString();
}
