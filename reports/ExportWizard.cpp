/*
 * Turns the rows of a dataset or of an SQL statement into a delimited text, CSV or data packet
 * file, steered by a four-page dialog. FormShow tidies the statement and lists the fields, the
 * page buttons lead through the choices, and BitBtn1Click starts ExportToText or ExportToXml. The
 * text path runs from ExportPages through fetch and AppendExportRows into a QSaveFile, while the
 * packet path hands the whole dataset to SaveDataPacket. Statements are read into the shared
 * DM->TmpClientDataSet, and Dataset points there after each fetch. An empty SQLQuery means that
 * the caller's own Dataset is exported as it stands.
 */
#include "ExportWizard.h"

#include "ClientDataSet.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "LayoutFiles.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStringEncoder>
#include <QVBoxLayout>

namespace {

bool isMemo(const TField *f)
{
    return f && f->DataType() == FieldType::Memo;
}

// CR LF stands first among the alternatives so that it counts as one break: "a\r\nb" splits into
// two lines, where trying the single characters first would give three.
const QRegularExpression &lineBreaks()
{
    static const QRegularExpression re(QStringLiteral("\r\n|\r|\n"));
    return re;
}

} // namespace

// A value is quoted when it holds a quote, a line break or the separator, and quotes inside it are
// doubled: say "hi" becomes "say ""hi""". Other values come back unchanged.
QString CsvField(const QString &value, const QString &separator)
{
    // An empty separator is tested first because contains() finds an empty string in every value,
    // which would quote them all.
    const bool quote = value.contains(QLatin1Char('"')) || value.contains(QLatin1Char('\r')) ||
                       value.contains(QLatin1Char('\n')) ||
                       (!separator.isEmpty() && value.contains(separator));
    if (!quote)
        return value;
    QString v = value;
    v.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

// Tells whether a ROWS clause may be appended to the statement to read it in pages. It needs an
// ORDER BY, since each page is a separate run and the rows must keep their order between runs, and
// no row limit of its own. The test works on whole words in the text: a column FIRST_NAME does not
// disturb it, but one called FIRST turns paging off, and the statement is then read in one go.
bool PageableQuery(const QString &sql)
{
    static const QRegularExpression order(QStringLiteral("\\bORDER\\s+BY\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression limit(QStringLiteral("\\b(ROWS|FIRST|SKIP|FETCH|OFFSET)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    return sql.contains(order) && !sql.contains(limit);
}

// Appends to out and adds to d and sep without resetting them, so a caller can go through several
// pages and keep running totals. The dataset is walked from first row to end, which moves its
// cursor. The columns follow the order of the fields list.
void AppendExportRows(TClientDataSet &ds, const QStringList &fields, const TExportSettings &s, QString &out,
                      int &d, int &sep, bool withNames)
{
    static const QString crlf = QStringLiteral("\r\n");
    if (withNames) {
        out += fields.join(s.Separator);
        out += crlf;
    }
    // The fields are looked up once, before the loop, rather than by name for every row.
    QList<TField *> cols;
    for (const QString &f : fields)
        cols << ds.FieldByName(f);
    for (ds.First(); !ds.Eof(); ds.Next()) {
        for (int i = 0; i < cols.size(); ++i) {
            if (i > 0)
                out += s.Separator;
            QString v = cols[i]->AsString();
            // Every line break of a value is written CR LF, in CSV values
            // too; a memo's last line break is dropped.
            QStringList lines;
            // Just one trailing break goes: "a\nb\n\n" splits into "a", "b" and two empty parts,
            // and loses the last part, so a blank line at the end survives as one break.
            if (isMemo(cols[i])) {
                lines = v.split(lineBreaks());
                if (!lines.isEmpty() && lines.last().isEmpty() && lines.size() > 1)
                    lines.removeLast();
            }
            // CSV mode ignores both delimiters and leaves the two counters alone, because CsvField
            // already makes quotes and separators inside a value unambiguous.
            if (s.Csv) {
                out += CsvField(isMemo(cols[i]) ? lines.join(crlf) : CrLfLines(v), s.Separator);
            } else if (isMemo(cols[i])) {
                // Memos are counted by line, not by occurrence: a line with three delimiters adds
                // one. The totals are therefore lower bounds, which is why the final warning says
                // "at least".
                if (!s.MemoDelimiter.isEmpty())
                    for (const QString &l : lines)
                        if (l.contains(s.MemoDelimiter))
                            ++d;
                out += s.MemoDelimiter + lines.join(crlf) + s.MemoDelimiter;
            } else {
                // A plain value adds at most one to each counter. With "'" as delimiter and "," as
                // separator, the value "it's, ok" raises both by one. The empty checks matter here
                // too, as an empty string would be found in every value.
                if (!s.Delimiter.isEmpty() && v.contains(s.Delimiter))
                    ++d;
                if (!s.Separator.isEmpty() && v.contains(s.Separator))
                    ++sep;
                out += s.Delimiter + CrLfLines(v) + s.Delimiter;
            }
        }
        out += crlf;
    }
}

// Breaks of mixed kinds come out alike: "a\rb\nc" becomes "a\r\nb\r\nc", and an existing CR LF is
// matched whole and so is not doubled.
QString CrLfLines(const QString &value)
{
    if (!value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')))
        return value;
    QString v = value;
    v.replace(lineBreaks(), QStringLiteral("\r\n"));
    return v;
}

// Returns false and puts the reason in error, which may be null. An EDatabaseError is turned into
// such a result, while other exceptions pass through to the caller.
bool SaveDataPacket(TClientDataSet &ds, const QString &path, QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // The file name alone picks the format: "out.XML" gives XML, any other ending or none gives
    // the binary packet.
    const TDataPacketFormat format =
        path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) ? dfXML : dfBinary;
    try {
        // The packet is read back before the file is written: a file no
        // reader can take is never left as the export.
        const QByteArray bytes = ds.SaveToBytes(format);
        TClientDataSet back;
        back.LoadFromBytes(bytes);
        QString difference;
        if (!ds.SameData(back, &difference))
            return fail(QStringLiteral("the packet does not read back (") + difference + QLatin1Char(')'));
        // QSaveFile writes to a temporary file and replaces the target at commit, so a failed
        // open, short write or failed commit leaves an earlier file of that name as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            return fail(file.errorString());
    } catch (const EDatabaseError &e) {
        return fail(e.message());
    }
    return true;
}

// The pages are stacked in a fixed order: 0 format, 1 fields, 2 options, 3 file name. BitBtn3Click
// and BitBtn4Click rely on these indexes when they skip pages, so a page added or moved here means
// changing them as well.
TExportForm::TExportForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ExportForm"));
    setWindowTitle(QStringLiteral("Export Table"));
    auto *top = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    top->addLayout(body);
    PageControl1 = new QStackedWidget(this);
    body->addWidget(PageControl1, 1);

    auto *p0 = new QGroupBox(QStringLiteral("Select Export Format :"));
    auto *l0 = new QVBoxLayout(p0);
    FormatText = new QRadioButton(QStringLiteral("Export To Text File"));
    FormatXml = new QRadioButton(QStringLiteral("Export To XML File"));
    FormatText->setChecked(true);
    l0->addWidget(FormatText);
    l0->addWidget(FormatXml);
    l0->addStretch();
    PageControl1->addWidget(p0);

    auto *p1 = new QGroupBox(QStringLiteral("Select Data Fields for Export :"));
    auto *l1 = new QGridLayout(p1);
    SrcList = new QListWidget;
    DstList = new QListWidget;
    IncludeBtn = new QPushButton(QStringLiteral(">"));
    IncAllBtn = new QPushButton(QStringLiteral(">>"));
    ExcludeBtn = new QPushButton(QStringLiteral("<"));
    ExAllBtn = new QPushButton(QStringLiteral("<<"));
    MoveUpBtn = new QPushButton(QStringLiteral("Move Up"));
    MoveDownBtn = new QPushButton(QStringLiteral("Move Down"));
    l1->addWidget(new QLabel(QStringLiteral("All Fields:")), 0, 0);
    l1->addWidget(new QLabel(QStringLiteral("Fields Included:")), 0, 2);
    l1->addWidget(SrcList, 1, 0, 6, 1);
    l1->addWidget(IncludeBtn, 1, 1);
    l1->addWidget(IncAllBtn, 2, 1);
    l1->addWidget(ExcludeBtn, 3, 1);
    l1->addWidget(ExAllBtn, 4, 1);
    l1->addWidget(DstList, 1, 2, 6, 1);
    l1->addWidget(MoveUpBtn, 1, 3);
    l1->addWidget(MoveDownBtn, 2, 3);
    PageControl1->addWidget(p1);

    auto *p2 = new QGroupBox(QStringLiteral("Export Options :"));
    auto *l2 = new QGridLayout(p2);
    FirstLineCB = new QCheckBox(QStringLiteral("First Line Contains Field Names"));
    CsvCB = new QCheckBox(QStringLiteral("Quote Values as CSV (quotes, separators, line breaks)"));
    // Radio buttons exclude each other within one parent widget. Separator, delimiter and text
    // format each have a group box of their own so that a choice in one does not clear the others.
    auto *sepBox = new QGroupBox(QStringLiteral("Fields Separated By:"));
    auto *sl = new QVBoxLayout(sepBox);
    RadioButton1 = new QRadioButton(QStringLiteral("TABs"));
    RadioButton2 = new QRadioButton(QStringLiteral("Commas"));
    RadioButton3 = new QRadioButton(QStringLiteral("Other:"));
    Edit1 = new QLineEdit;
    RadioButton1->setChecked(true);
    // The casts give the braced list a single element type, without which the loop could not
    // deduce it.
    for (QWidget *w : {static_cast<QWidget *>(RadioButton1), static_cast<QWidget *>(RadioButton2),
                       static_cast<QWidget *>(RadioButton3), static_cast<QWidget *>(Edit1)})
        sl->addWidget(w);
    auto *delBox = new QGroupBox(QStringLiteral("Fields Delimited By:"));
    auto *dl = new QVBoxLayout(delBox);
    RadioButton4 = new QRadioButton(QStringLiteral("Nothing"));
    RadioButton5 = new QRadioButton(QStringLiteral("Quotes"));
    RadioButton6 = new QRadioButton(QStringLiteral("Other:"));
    Edit2 = new QLineEdit;
    RadioButton4->setChecked(true);
    for (QWidget *w : {static_cast<QWidget *>(RadioButton4), static_cast<QWidget *>(RadioButton5),
                       static_cast<QWidget *>(RadioButton6), static_cast<QWidget *>(Edit2)})
        dl->addWidget(w);
    MemoDelimiterEd = new QLineEdit(QStringLiteral("\""));
    // Separators and delimiters are one character at most; Settings cuts to the same length.
    for (QLineEdit *e : {Edit1, Edit2, MemoDelimiterEd})
        e->setMaxLength(1);
    auto *fmtBox = new QGroupBox(QStringLiteral("Text Format:"));
    auto *fl = new QVBoxLayout(fmtBox);
    PlainTextRB = new QRadioButton(QStringLiteral("Plain Text"));
    Utf8RB = new QRadioButton(QStringLiteral("Unicode Text (UTF-8)"));
    PlainTextRB->setChecked(true);
    fl->addWidget(PlainTextRB);
    fl->addWidget(Utf8RB);
    l2->addWidget(FirstLineCB, 0, 0, 1, 2);
    l2->addWidget(sepBox, 1, 0);
    l2->addWidget(delBox, 1, 1);
    l2->addWidget(new QLabel(QStringLiteral("Memo Fields Delimited By:")), 2, 0);
    l2->addWidget(MemoDelimiterEd, 2, 1);
    l2->addWidget(fmtBox, 3, 0);
    l2->addWidget(CsvCB, 4, 0, 1, 2);
    PageControl1->addWidget(p2);

    auto *p3 = new QGroupBox(QStringLiteral("Select File Name and Location for Export :"));
    auto *l3 = new QGridLayout(p3);
    FileNameEd = new QLineEdit;
    BitBtn5 = new QPushButton(QStringLiteral("Select File"));
    l3->addWidget(new QLabel(QStringLiteral("Export To File :")), 0, 0);
    l3->addWidget(FileNameEd, 1, 0);
    l3->addWidget(BitBtn5, 1, 1);
    l3->setRowStretch(2, 1);
    PageControl1->addWidget(p3);

    auto *side = new QVBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("Export"));
    BitBtn3 = new QPushButton(QStringLiteral("Next"));
    BitBtn4 = new QPushButton(QStringLiteral("Previous"));
    BitBtn2 = new QPushButton(QStringLiteral("Close"));
    BitBtn1->setDefault(true);
    BitBtn1->setEnabled(false);
    BitBtn4->setEnabled(false);
    for (QPushButton *b : {BitBtn1, BitBtn3, BitBtn4, BitBtn2})
        side->addWidget(b);
    side->addStretch();
    body->addLayout(side);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    top->addWidget(StatusBar1);

    connect(BitBtn1, &QPushButton::clicked, this, &TExportForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn3, &QPushButton::clicked, this, &TExportForm::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TExportForm::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TExportForm::BitBtn5Click);
    connect(IncludeBtn, &QPushButton::clicked, this, &TExportForm::IncludeBtnClick);
    connect(IncAllBtn, &QPushButton::clicked, this, &TExportForm::IncAllBtnClick);
    connect(ExcludeBtn, &QPushButton::clicked, this, &TExportForm::ExcludeBtnClick);
    connect(ExAllBtn, &QPushButton::clicked, this, &TExportForm::ExAllBtnClick);
    connect(MoveUpBtn, &QPushButton::clicked, this, &TExportForm::MoveUpBtnClick);
    connect(MoveDownBtn, &QPushButton::clicked, this, &TExportForm::MoveDownBtnClick);
    // The Export button depends on the name, the format and the chosen fields. The first two are
    // followed by signals, and FormatXml's toggle covers both formats because the pair is
    // exclusive. Changes to DstList have no signal connected, so code that adds or removes fields
    // must call UpdateExportButton itself.
    connect(FileNameEd, &QLineEdit::textChanged, this, &TExportForm::UpdateExportButton);
    connect(FormatXml, &QRadioButton::toggled, this, &TExportForm::UpdateExportButton);
    resize(560, 360);
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored. Running FormShow on those would send the user back to the first page.
void TExportForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

// Needs DM. The rows replace whatever TmpClientDataSet held before, and Dataset is redirected to
// it, even if the caller had supplied another dataset. The statement is recorded before it runs,
// so one that throws is listed too.
void TExportForm::fetch(const QString &sql)
{
    RunQueries << sql;
    DM->ExecQueryReadOnly(DM->TmpClientDataSet, sql);
    Dataset = DM->TmpClientDataSet;
}

void TExportForm::FormShow()
{
    FirstRecord = 1;
    LastRecord = PageSize;
    // The closing semicolon has to go because ExportPages and FetchFieldList append a ROWS clause
    // to this text, and the clause must stay inside the statement.
    SQLQuery = SQLQuery.trimmed();
    if (SQLQuery.endsWith(QLatin1Char(';')))
        SQLQuery.chop(1);
    // A dataset that already has fields is enough to fill the list, so the statement is not run
    // for it at this point.
    if (!SQLQuery.isEmpty() && DM && (!Dataset || Dataset->FieldCount() == 0))
        FetchFieldList();
    if (DM)
        ApplyFormFont(this, DM->FontLarge);
    SrcList->clear();
    // IDNO_1 is not offered as a column for text exports. ExportToXml does not look at the field
    // lists, so this has no effect there.
    if (Dataset)
        for (int i = 0; i < Dataset->FieldCount(); ++i)
            if (Dataset->Fields(i)->FieldName() != QStringLiteral("IDNO_1"))
                SrcList->addItem(Dataset->Fields(i)->FieldName());
    SrcList->setCurrentRow(SrcList->count() > 0 ? 0 : -1);
    PageControl1->setCurrentIndex(0);
    pageButtons();
}

// What this leaves in Dataset serves the field list. ExportPages and ExportToXml run the statement
// again for the rows themselves.
void TExportForm::FetchFieldList()
{
    // The whole statement with one row: paged statements get a ROWS clause,
    // others are read as they are.
    fetch(PageableQuery(SQLQuery) ? SQLQuery + QStringLiteral(" ROWS 1 TO 1") : SQLQuery);
    Dataset->First();
}

// Reads the options page at the moment of export. TAB and no delimiter are the fallbacks when no
// other button is checked, and "Other:" with an empty box yields an empty string, which
// AppendExportRows and CsvField allow for.
TExportSettings TExportForm::Settings() const
{
    TExportSettings s;
    s.Separator = RadioButton2->isChecked()   ? QStringLiteral(",")
                  : RadioButton3->isChecked() ? Edit1->text().left(1)
                                              : QStringLiteral("\t");
    s.Delimiter = RadioButton5->isChecked()   ? QStringLiteral("'")
                  : RadioButton6->isChecked() ? Edit2->text().left(1)
                                              : QString();
    // A cleared box falls back to the double quote, so memos written outside CSV mode always have
    // a delimiter around them.
    s.MemoDelimiter =
        MemoDelimiterEd->text().isEmpty() ? QStringLiteral("\"") : MemoDelimiterEd->text().left(1);
    s.FieldNamesFirst = FirstLineCB->isChecked();
    s.Csv = CsvCB->isChecked();
    return s;
}

// Hands the export text to the callback piece by piece and adds to d and s. A dataset without a
// statement, or a statement that cannot be paged, arrives as one piece. The callback runs at least
// once, even when there are no rows.
void TExportForm::ExportPages(int &d, int &s, const std::function<void(const QString &)> &page)
{
    QStringList fields;
    for (int i = 0; i < DstList->count(); ++i)
        fields << DstList->item(i)->text();
    const TExportSettings set = Settings();
    QString out;
    bool names = set.FieldNamesFirst;
    if (SQLQuery.isEmpty() || !PageableQuery(SQLQuery)) {
        if (!SQLQuery.isEmpty())
            fetch(SQLQuery);
        if (Dataset)
            AppendExportRows(*Dataset, fields, set, out, d, s, names);
        page(out);
        return;
    }
    // One ordered statement read in pages until a page comes back empty.
    FirstRecord = 1;
    LastRecord = PageSize;
    for (;;) {
        // If PageSize were 100, a result of 250 rows would take four reads: 1 to 100, 101 to 200,
        // 201 to 300 with 50 rows, and 301 to 400, which is empty and ends the loop. The arg()
        // calls bind to the ROWS literal alone, so a "%1" inside the user's statement is left
        // untouched.
        fetch(SQLQuery + QStringLiteral(" ROWS %1 TO %2").arg(FirstRecord).arg(LastRecord));
        // The previous page has already been passed on; without emptying the buffer it would be
        // sent again with the next one.
        out.resize(0);
        AppendExportRows(*Dataset, fields, set, out, d, s, names);
        page(out);
        // Field names belong to the first page alone. It is written before the empty test, so a
        // result without rows still yields the heading line.
        names = false;
        if (Dataset->IsEmpty())
            break;
        FirstRecord = LastRecord + 1;
        LastRecord = FirstRecord + PageSize - 1;
    }
}

// Collects the same pages in memory, without the byte order mark or the "?" replacement that
// ExportToText applies when it writes.
QString TExportForm::BuildExportText(int &d, int &s)
{
    QString all;
    ExportPages(d, s, [&all](const QString &page) { all += page; });
    return all;
}

// The ending always follows the CSV box and replaces a typed one: "C:\out\jan.dat" becomes
// "C:/out/jan.txt". A bare name such as "jan" goes to the library's expimp folder, while a name
// with a slash keeps its own path.
QString TExportForm::TextFileName() const
{
    QString name = FileNameEd->text().trimmed();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo fi(name);
    const QString ext = CsvCB->isChecked() ? QStringLiteral(".csv") : QStringLiteral(".txt");
    // The extra 1 is the dot: "a.dat" has 5 characters, less 3 and 1 leaves "a". In "my.list.csv"
    // just the last suffix is cut.
    QString base = fi.suffix().isEmpty() ? name : name.left(name.size() - fi.suffix().size() - 1);
    base += ext;
    if (!name.contains(QLatin1Char('/')) && DM)
        base = DM->LibraryDataFolder() + QStringLiteral("expimp/") + base;
    return base;
}

// Returns false without a message when no fields are chosen. Otherwise the form stays disabled
// during the run, and both the catch block and the normal path enable it again and set the record
// range back to the first page.
bool TExportForm::ExportToText()
{
    if (DstList->count() == 0)
        return false;
    StatusBar1->showMessage(QStringLiteral("Exporting. Please Wait..."));
    setEnabled(false);
    if (Dataset)
        Dataset->DisableControls();
    int d = 0, s = 0;
    bool ok = false;
    // Declared outside the try block because the QSaveFile that supplies the text is gone by the
    // time the message is shown.
    QString error;
    const QString path = TextFileName();
    try {
        // Each page goes to the file as it is read; the file appears only when all went well.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile f(path);
        ok = f.open(QIODevice::WriteOnly);
        const bool utf8 = Utf8RB->isChecked();
        bool lossy = false;
        QByteArray bytes;
        // This is the UTF-8 byte order mark. It is written once, ahead of the pages, since
        // toUtf8() does not add one.
        if (ok && utf8)
            ok = f.write("\xEF\xBB\xBF", 3) == 3;
        if (ok)
            ExportPages(d, s, [&](const QString &page) {
                // ExportPages cannot be stopped by its callback, so after a failed write the
                // remaining pages are still read but dropped here.
                if (!ok)
                    return;
                if (utf8) {
                    bytes = page.toUtf8();
                } else {
                    // Plain text takes one byte per UTF-16 unit, hence a buffer of exactly
                    // page.size(). "Café" becomes "Caf?", and a character stored as a surrogate
                    // pair becomes two question marks.
                    bytes.resize(page.size());
                    char *b = bytes.data();
                    for (const QChar c : page) {
                        const char16_t u = c.unicode();
                        lossy |= u > 0x7F;
                        *b++ = u > 0x7F ? '?' : char(u);
                    }
                }
                ok = f.write(bytes) == bytes.size();
            });
        // Whether anything is lost is known only after the last page, so the question comes when
        // the temporary file is complete but the target still untouched. Answering No discards the
        // temporary file, and the text "cancelled" keeps the error box from appearing further
        // down.
        if (ok && lossy &&
            MessageDlg(QStringLiteral("WARNING! Some values hold characters that plain text cannot keep; "
                                      "they will be written as \"?\". Export anyway? (Choose Unicode Text "
                                      "to keep them.)"),
                       mtWarning, mbYes | mbNo) != mrYes) {
            f.cancelWriting();
            ok = false;
            error = QStringLiteral("cancelled");
        } else if (ok) {
            ok = f.commit();
        }
        if (!ok && error.isEmpty())
            error = f.errorString();
    } catch (...) {
        // The file object has already been destroyed without a commit here, so no partial export
        // takes the target's place. The form is made usable again before the exception goes on to
        // the caller.
        FirstRecord = 1;
        LastRecord = PageSize;
        setEnabled(true);
        if (Dataset)
            Dataset->EnableControls();
        StatusBar1->showMessage(QStringLiteral("Export failed."));
        throw;
    }
    FirstRecord = 1;
    LastRecord = PageSize;
    setEnabled(true);
    if (Dataset)
        Dataset->EnableControls();
    if (!ok) {
        StatusBar1->showMessage(QStringLiteral("Export failed."));
        if (error != QStringLiteral("cancelled"))
            MessageDlg(QStringLiteral("Export failed: ") + path + QStringLiteral(": ") + error, mtError,
                       mbOK);
        return false;
    }
    StatusBar1->showMessage(QStringLiteral("DONE."));
    // By now the file is in place; the warning reports possible ambiguity and undoes nothing. CSV
    // exports never reach it, as their counters stay at zero.
    if (d > 0 || s > 0)
        MessageDlg(
            QStringLiteral("Warning! Field delimiter or field separator characters are found in some "
                           "records.\rDelimiter (or Memo Delimiter) found at least: %1 times.\rSeparator "
                           "found at least: %2 times.\rIt is recommended that you use different Separator "
                           "or Delimiter Characters.")
                .arg(d)
                .arg(s),
            mtWarning, mbOK);
    return true;
}

// Writes the full result as one packet: the statement runs unpaged, and the field choice and text
// options play no part. The name is used as typed apart from trimming, without the folder and
// ending that TextFileName supplies.
bool TExportForm::ExportToXml()
{
    if (!SQLQuery.isEmpty())
        fetch(SQLQuery);
    if (!Dataset)
        return false;
    const QString path = FileNameEd->text().trimmed();
    QString error;
    if (!SaveDataPacket(*Dataset, path, &error)) {
        StatusBar1->showMessage(QStringLiteral("Export failed."));
        MessageDlg(QStringLiteral("Export failed: ") + path + QStringLiteral(": ") + error, mtError, mbOK);
        return false;
    }
    StatusBar1->showMessage(QStringLiteral("DONE."));
    return true;
}

void TExportForm::BitBtn1Click()
{
    if (MessageDlg(QStringLiteral("Are you sure you want to Export the selected database?"), mtConfirmation,
                   mbYes | mbNo) != mrYes)
        return;
    // Override cursors are stacked, so each one set must be restored exactly once, on the
    // exception path as well; otherwise the wait cursor would stay for the whole application.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        FormatXml->isChecked() ? ExportToXml() : ExportToText();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

// Has to run after every page change, since nothing is connected to the stack's own change signal.
void TExportForm::pageButtons()
{
    const int p = PageControl1->currentIndex();
    BitBtn4->setEnabled(p > 0);
    BitBtn3->setEnabled(p < PageControl1->count() - 1);
    UpdateExportButton();
}

void TExportForm::BitBtn3Click()
{
    const int p = PageControl1->currentIndex();
    // XML needs neither fields nor options, so Next goes from page 0 straight to 3. Text moves one
    // page at a time and stops at 3.
    PageControl1->setCurrentIndex(p == 0 && FormatXml->isChecked() ? 3 : std::min(p + 1, 3));
    pageButtons();
}

void TExportForm::BitBtn4Click()
{
    const int p = PageControl1->currentIndex();
    // Mirrors Next: with XML chosen, page 3 leads back to 0, otherwise to 2.
    PageControl1->setCurrentIndex(p == 3 && FormatXml->isChecked() ? 0 : std::max(p - 1, 0));
    pageButtons();
}

void TExportForm::BitBtn5Click()
{
    const QString dir = DM ? DM->LibraryDataFolder() + QStringLiteral("expimp/") : QString();
    QDir().mkpath(dir);
    // For text the suffix is a starting value: with the CSV box checked, TextFileName later turns
    // "a.txt" into "a.csv".
    const QString ext = FormatXml->isChecked() ? QStringLiteral("xml") : QStringLiteral("txt");
    QFileDialog dlg(this, QStringLiteral("Export To File"), dir);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(ext);
    if (ShowModalForm(&dlg) == mrOk && !dlg.selectedFiles().isEmpty())
        FileNameEd->setText(dlg.selectedFiles().first());
    UpdateExportButton();
}

// A packet export needs just a file name, a text export also at least one included field.
void TExportForm::UpdateExportButton()
{
    const bool named = !FileNameEd->text().isEmpty();
    BitBtn1->setEnabled(FormatXml->isChecked() ? named : named && DstList->count() > 0);
}

void TExportForm::IncludeBtnClick()
{
    const int row = SrcList->currentRow();
    if (row < 0)
        return;
    const QString name = SrcList->item(row)->text();
    // A field can be included once. After an addition the source selection moves down, so repeated
    // clicks walk through the list; past the last row it becomes -1, and a further click does
    // nothing.
    if (DstList->findItems(name, Qt::MatchExactly).isEmpty()) {
        DstList->addItem(name);
        DstList->setCurrentRow(DstList->count() - 1);
        SrcList->setCurrentRow(row + 1 < SrcList->count() ? row + 1 : -1);
    }
    UpdateExportButton();
}

// Rebuilds the included list in source order, which discards any order the user had arranged.
void TExportForm::IncAllBtnClick()
{
    DstList->clear();
    for (int i = 0; i < SrcList->count(); ++i)
        DstList->addItem(SrcList->item(i)->text());
    DstList->setCurrentRow(DstList->count() > 0 ? 0 : -1);
    UpdateExportButton();
}

void TExportForm::ExcludeBtnClick()
{
    const int row = DstList->currentRow();
    if (row >= 0) {
        // takeItem() hands ownership to the caller, so the item must be deleted here.
        delete DstList->takeItem(row);
        // The selection stays at the same position or falls back to the new last row: removing row
        // 2 of three leaves two items and selects row 1. Removing the sole item gives -1, no
        // selection.
        DstList->setCurrentRow(std::min(row, DstList->count() - 1));
    }
    UpdateExportButton();
}

void TExportForm::ExAllBtnClick()
{
    DstList->clear();
    UpdateExportButton();
}

void TExportForm::MoveUpBtnClick()
{
    const int row = DstList->currentRow();
    if (row <= 0)
        return;
    // The order of this list is the column order in the text file. The item is taken out before it
    // is inserted, so the target row counts in the shortened list.
    DstList->insertItem(row - 1, DstList->takeItem(row));
    DstList->setCurrentRow(row - 1);
}

void TExportForm::MoveDownBtnClick()
{
    const int row = DstList->currentRow();
    if (row < 0 || row >= DstList->count() - 1)
        return;
    // In A, B, C with A selected, taking A leaves B, C, and inserting at 1 gives B, A, C. The last
    // row is turned away above because it has nowhere to go.
    DstList->insertItem(row + 1, DstList->takeItem(row));
    DstList->setCurrentRow(row + 1);
}
