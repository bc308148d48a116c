/*
 * Lets a user edit the HTML view templates of one database table and see them filled with a sample
 * row. FormShow checks the table name, lists the fields, runs the sample query and lists the
 * templates on disk. Picking one loads it into the editor, and PreviewEditorText passes that text
 * through BuildTemplatePreview into prt.htm for the browser. ATableName has to be set before the
 * first show, since the folder, the SQL and the field list depend on it. Saves and deletes act on
 * the local folder first and then on the server.
 */
#include "ViewPageDesigner.h"

#include "Clock.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "IniFiles.h"
#include "LayoutFiles.h"
#include "ProviderConnection.h"
#include "RecordViews.h"
#include "SettingsSmallDialogs.h"
#include "UWebBrowser.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QVBoxLayout>

const QString TPrtHtmlDlg::NoTemplates = QStringLiteral("NO HTML TEMPLATES AVAILABLE");
const QString TPrtHtmlDlg::Separator = QStringLiteral("=== COPY FIELDS ===");

namespace {
const QString CRLF = QStringLiteral("\r\n");
const QString DesignerHelpUrl = QStringLiteral("https://quen.example.org/help/view-page-designer.htm");

// Returns the start of the nearest marker at or after from, in either spelling, or -1 when the
// line has no more. alt tells the caller which spelling was met and is left untouched on -1.
int findMarkerAt(const QString &line, int from, bool *alt)
{
    const int a = int(line.indexOf(QStringLiteral("<!--KESTROVAN:"), from, Qt::CaseInsensitive));
    const int b = int(line.indexOf(QStringLiteral("!!--KESTROVAN:"), from, Qt::CaseInsensitive));
    if (a < 0 && b < 0)
        return -1;
    *alt = a < 0 || (b >= 0 && b < a);
    // With the HTML comment spelling at 10 and the other at 4, alt is true and 4 is returned; if
    // only one is present, its position is taken.
    return *alt ? b : a;
}

// Turns a field value into HTML by type. Memo, date and numeric results are escaped here, so a
// value holding tag characters shows as text; other types, and null numbers, go to RenderViewValue
// unescaped.
QString renderValue(const TField *f)
{
    const QString text = f->AsString();
    switch (f->DataType()) {
    case FieldType::Memo: {
        // Escaping comes first, since afterwards it would also turn the inserted break tags into
        // visible text. CRLF is reduced to a bare newline before the replacement, so no stray
        // carriage return is left before the break.
        QString s = text.toHtmlEscaped();
        s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        s.replace(QLatin1Char('\n'), QStringLiteral("<br>") + CRLF);
        return s.isEmpty() ? QStringLiteral("&nbsp;") : s;
    }
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::TimeStamp:
        return text.toHtmlEscaped();
    default:
        break;
    }
    // Two decimals in the system locale: 1234.5 reads 1,234.50 under US English settings. A null
    // number skips this, so it is not formatted as an amount.
    if (f->IsNumeric() && !f->IsNull())
        return QLocale::system().toString(f->AsFloat(), 'f', 2).toHtmlEscaped();
    return RenderViewValue(text, AppFolder);
}
} // namespace

// Case is ignored. prt.htm is the preview's own output, rewritten by PreviewEditorText and removed
// by the destructor, so a template kept under that name would be lost.
bool IsReservedTemplateName(const QString &name)
{
    static const QStringList reserved{QStringLiteral("recview.htm"), QStringLiteral("prt.htm"),
                                      QStringLiteral("prt$.htm"), QStringLiteral("temp.htm")};
    return reserved.contains(name, Qt::CaseInsensitive);
}

// Copies the template line by line and replaces markers with field values from row. A marker is a
// 14-character prefix, an optional X, an optional L, then a column number or field name. With
// copyFirstField 11, XL3 after the prefix means a labelled unit field in column 3 + 11 - 1 = 13,
// while a plain 3 means column 3. A null or inactive row is allowed: field markers then vanish and
// the date marker still works.
TPreviewResult BuildTemplatePreview(const QStringList &lines, TClientDataSet *row, int copyFirstField)
{
    TPreviewResult r;
    // A dataset standing past its last record has no current values to read, so the cursor is put
    // back on a real record.
    if (row && row->Active() && row->Eof() && !row->IsEmpty())
        row->Last();
    for (int ln = 0; ln < lines.size(); ++ln) {
        const QString &line = lines[ln];
        const QString lower = line.toLower();
        if (lower.contains(QLatin1String("<html>")) || lower.contains(QLatin1String("<html ")))
            r.wasHtml = true;
        if (lower.contains(QLatin1String("<body>")))
            r.bodyStart = ln + 1;
        if (r.bodyStart > 0 && lower.contains(QLatin1String("</body>"))) {
            r.bodyEnd = ln + 1;
            break;
        }
        QString out;
        int from = 0;
        for (;;) {
            bool alt = false;
            const int m = findMarkerAt(line, from, &alt);
            if (m < 0) {
                out += line.mid(from);
                break;
            }
            out += line.mid(from, m - from);
            int p = m + 14;
            bool unit = false, label = false;
            if (p < line.size() && line.at(p).toUpper() == QLatin1Char('X')) {
                unit = true;
                ++p;
            }
            // L is the label flag only before a digit or a colon. L5 labels column 5 and L:TITLE
            // labels the field TITLE, while LOCATION keeps its L and is taken whole as a field
            // name.
            if (p + 1 < line.size() && line.at(p).toUpper() == QLatin1Char('L') &&
                (line.at(p + 1).isDigit() || line.at(p + 1) == QLatin1Char(':'))) {
                label = true;
                ++p;
                if (line.at(p) == QLatin1Char(':'))
                    ++p;
            }
            int q = p;
            while (q < line.size() && line.at(q) != QLatin1Char('-') && line.at(q) != QLatin1Char('>'))
                ++q;
            const QString field = line.mid(p, q - p);
            int end = q;
            // The HTML comment spelling is skipped through its closing angle bracket, or to the
            // end of the line when there is none. The other spelling ends right after the field
            // name, so it can stand last inside a tag: the bracket that follows stays in the page
            // and closes that tag.
            if (!alt) {
                const int gt = int(line.indexOf(QLatin1Char('>'), q));
                end = gt < 0 ? int(line.size()) : gt + 1;
            }
            from = end;
            // The date needs no row, so it is settled before the field lookup; month names are
            // English whatever the system locale.
            if (field.compare(QLatin1String("#TODAY_DATE"), Qt::CaseInsensitive) == 0) {
                out += QLocale(QLocale::English).toString(Clock::today(), QStringLiteral("MMMM d, yyyy"));
                continue;
            }
            const TField *f = nullptr;
            // A text that converts to a number selects by position, anything else by name. Plain
            // positions count from 0; unit positions count from 1, starting at copyFirstField.
            if (row && row->Active()) {
                bool isNum = false;
                const int n = field.toInt(&isNum);
                if (isNum) {
                    const int idx = unit ? n + copyFirstField - 1 : n;
                    // A column number beyond the row ends the reading here.
                    if (idx < 0 || idx >= row->FieldCount()) {
                        // The part of the line already built is kept, the rest of the template is
                        // dropped, and the closing steps after the loop still run.
                        r.page += out + CRLF;
                        goto finish;
                    }
                    f = row->Fields(idx);
                } else {
                    f = row->FindField(field);
                }
            }
            if (!f)
                continue;
            if (label)
                out += QStringLiteral("<i><b><font color=\"#0000FF\">") + f->FieldName().toHtmlEscaped() +
                       QStringLiteral(" </b></i><font color=\"#000000\">");
            out += renderValue(f);
            // Events are handled between fields, so slots can run while the page is half built.
            // PreviewEditorText disables the dialog and sets ComboBox1Tag for that time; another
            // caller needs its own guard.
            QCoreApplication::processEvents();
        }
        r.page += out + CRLF;
    }
finish:
    if (r.bodyStart > 0 && r.bodyEnd < 0)
        r.page += CRLF + QStringLiteral("</body>");
    if (r.wasHtml)
        r.page += CRLF + QStringLiteral("</html>") + CRLF;
    return r;
}

// Makes the marker text for one field in the HTML comment spelling that BuildTemplatePreview reads
// back. With tableFormat it is a full table row, with a label cell in front if includeName is set;
// otherwise a line break tag follows the marker. The row does not bring its own table, which
// InsertBtnClick takes care of.
QString MakeFieldMarkup(const QString &n, bool tableFormat, bool includeName)
{
    QString s;
    if (tableFormat)
        s += QStringLiteral("<tr> ");
    if (includeName)
        s += (tableFormat ? QStringLiteral("<td class=\"label\">") : QString()) + n +
             QStringLiteral("&nbsp;") + (tableFormat ? QStringLiteral("</td>") : QString());
    s += (tableFormat ? QStringLiteral("<td class=\"content\">") : QString()) +
         QStringLiteral("<!--KESTROVAN:") + n + QStringLiteral("-->");
    s += tableFormat ? QStringLiteral("&nbsp;</td> </tr>") : QStringLiteral("<br>");
    return s + CRLF;
}

TPrtHtmlDlg::TPrtHtmlDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("HTML View Page Designer"));
    resize(1000, 680);
    // The dataset is only borrowed from the data module. DisableControls here is matched by
    // EnableControls in the destructor, so the two must stay paired.
    Table1 = DM ? DM->TmpClientDataSet : nullptr;
    if (Table1)
        Table1->DisableControls();
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Available View Templates:"), this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setMinimumWidth(260);
    top->addWidget(ComboBox1);
    AddBtn = new QPushButton(QStringLiteral("Add ..."), this);
    DeleteBtn = new QPushButton(QStringLiteral("Delete ..."), this);
    HelpBtn = new QPushButton(QStringLiteral("Help"), this);
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    top->addWidget(AddBtn);
    top->addWidget(DeleteBtn);
    top->addStretch(1);
    top->addWidget(HelpBtn);
    top->addWidget(CloseBtn);
    v->addLayout(top);
    v->addWidget(new QLabel(
        QStringLiteral("Select a View Template from the above drop-down list to create a Preview page."),
        this));
    PageControl1 = new QTabWidget(this);
    PreviewTS = new QWidget;
    auto *pv = new QVBoxLayout(PreviewTS);
    WebBrowser1 = new QTextBrowser(PreviewTS);
    pv->addWidget(WebBrowser1);
    UnicodeWebBrowser = new TUnicodeWebBrowser(WebBrowser1);
    EditTS = new QWidget;
    auto *eg = new QGridLayout(EditTS);
    Memo1 = new QPlainTextEdit(EditTS);
    // With wrapping off a visual line is one block, which InsertBtnClick relies on when it moves
    // the cursor down by a number of lines.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setToolTip(QStringLiteral("Right-click to insert HTML code"));
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    eg->addWidget(Memo1, 0, 0, 6, 1);
    ListBox1 = new QListWidget(EditTS);
    ListBox1->setMaximumWidth(260);
    eg->addWidget(ListBox1, 0, 1);
    IncludeNameCB = new QCheckBox(QStringLiteral("Include Field Name"), EditTS);
    TableFormatCB = new QCheckBox(QStringLiteral("Table Format"), EditTS);
    InsertBtn = new QPushButton(QStringLiteral("Insert Field"), EditTS);
    SaveBtn = new QPushButton(QStringLiteral("Save"), EditTS);
    eg->addWidget(IncludeNameCB, 1, 1);
    eg->addWidget(TableFormatCB, 2, 1);
    eg->addWidget(InsertBtn, 3, 1);
    eg->addWidget(SaveBtn, 4, 1);
    eg->setColumnStretch(0, 1);
    PageControl1->addTab(PreviewTS, QStringLiteral("Preview"));
    PageControl1->addTab(EditTS, QStringLiteral("Edit Template"));
    v->addWidget(PageControl1, 1);
    for (QPushButton *b : {AddBtn, DeleteBtn, HelpBtn, CloseBtn, InsertBtn, SaveBtn})
        b->setAutoDefault(false);
    buildMenu();
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(Memo1->mapToGlobal(p)); });
    // activated fires only on a choice by the user. Code that sets the index, as FormShow,
    // SaveBtnClick and AddBtnClick do, starts no preview by itself.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [] { DM->DisplayHelp(DesignerHelpUrl); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(InsertBtn, &QPushButton::clicked, this, [this] { InsertBtnClick(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
}

TPrtHtmlDlg::~TPrtHtmlDlg()
{
    if (DM && FShown) {
        QFile f(DM->LibraryDataFolder() + QStringLiteral("prt_htm.wnd"));
        if (f.open(QIODevice::WriteOnly))
            f.write(QStringLiteral("Left=%1\r\nTop=%2\r\nWidth=%3\r\nHeight=%4\r\nMaximized=%5\r\n")
                        .arg(x())
                        .arg(y())
                        .arg(width())
                        .arg(height())
                        .arg(isMaximized() ? QLatin1Char('Y') : QLatin1Char('N'))
                        .toUtf8());
        QFile::remove(TemplateFolder() + QStringLiteral("prt.htm"));
    }
    if (Table1)
        Table1->EnableControls();
}

void TPrtHtmlDlg::buildMenu()
{
    PopupMenu1 = new QMenu(this);
    const auto tag = [this](QMenu *m, const QString &text, const QString &open, const QString &close) {
        connect(m->addAction(text), &QAction::triggered, this,
                [this, open, close] { InsertTags(open, close); });
    };
    PopupMenu1->addAction(QStringLiteral("HTML Tags :"))->setEnabled(false);
    tag(PopupMenu1, QStringLiteral("Paragraph"), QStringLiteral("<p>"), QStringLiteral("</p>"));
    QMenu *attrs = PopupMenu1->addMenu(QStringLiteral("Text Attributes"));
    const std::pair<const char *, const char *> styles[] = {
        {"Bold", "b"}, {"Italic", "i"}, {"Underlined", "u"}, {"Blink", "blink"}};
    for (const auto &[name, t] : styles)
        tag(attrs, QLatin1String(name), QStringLiteral("<%1>").arg(QLatin1String(t)),
            QStringLiteral("</%1>").arg(QLatin1String(t)));
    // The End entries pass the closing tag as the opening part and leave the other empty, so
    // InsertTags puts in that single tag and wraps nothing.
    for (const auto &[name, t] : styles)
        tag(attrs, QStringLiteral("End ") + QLatin1String(name),
            QStringLiteral("</%1>").arg(QLatin1String(t)), QString());
    QMenu *heads = PopupMenu1->addMenu(QStringLiteral("Heading Styles"));
    for (int i = 1; i <= 6; ++i)
        tag(heads, QStringLiteral("Heading %1").arg(i), QStringLiteral("<h%1>").arg(i),
            QStringLiteral("</h%1>").arg(i));
    for (int i = 1; i <= 6; ++i)
        tag(heads, QStringLiteral("End Heading %1").arg(i), QStringLiteral("</h%1>").arg(i), QString());
    tag(PopupMenu1, QStringLiteral("Unordered List"), QStringLiteral("<ul>"), QStringLiteral("</ul>"));
    tag(PopupMenu1, QStringLiteral("Ordered List"), QStringLiteral("<ol>"), QStringLiteral("</ol>"));
    tag(PopupMenu1, QStringLiteral("List Item"), QStringLiteral("<li>"), QStringLiteral("</li>"));
    tag(PopupMenu1, QStringLiteral("New Line"), QStringLiteral("<br>"), QString());
    tag(PopupMenu1, QStringLiteral("Horizontal Rule"), QStringLiteral("<hr>"), QString());
    tag(PopupMenu1, QStringLiteral("Picture"), QStringLiteral("<img src=\""), QStringLiteral("\">"));
    tag(PopupMenu1, QStringLiteral("Hyperlink"), QStringLiteral("<a href=\"\">"), QStringLiteral("</a>"));
    tag(PopupMenu1, QStringLiteral("Definition List"), QStringLiteral("<dl>"), QStringLiteral("</dl>"));
    tag(PopupMenu1, QStringLiteral("Definition Item"), QStringLiteral("<dt>"), QStringLiteral("</dt>"));
    tag(PopupMenu1, QStringLiteral("Definition Data"), QStringLiteral("<dd>"), QStringLiteral("</dd>"));
    QMenu *sizes = PopupMenu1->addMenu(QStringLiteral("Font Size"));
    tag(sizes, QStringLiteral("Normal"), QStringLiteral("<font size=baseline>"), QString());
    for (int i = 1; i <= 7; ++i)
        tag(sizes,
            i == 1   ? QStringLiteral("Size 1 (Smallest)")
            : i == 7 ? QStringLiteral("Size 7 (Largest)")
                     : QStringLiteral("Size %1").arg(i),
            QStringLiteral("<font size=%1>").arg(i), QString());
    PopupMenu1->addSeparator();
    connect(PopupMenu1->addAction(QStringLiteral("Cut")), &QAction::triggered, Memo1, &QPlainTextEdit::cut);
    connect(PopupMenu1->addAction(QStringLiteral("Copy")), &QAction::triggered, Memo1, &QPlainTextEdit::copy);
    connect(PopupMenu1->addAction(QStringLiteral("Paste")), &QAction::triggered, Memo1,
            &QPlainTextEdit::paste);
    connect(PopupMenu1->addAction(QStringLiteral("Select All")), &QAction::triggered, Memo1,
            &QPlainTextEdit::selectAll);
    connect(PopupMenu1->addAction(QStringLiteral("Clear")), &QAction::triggered, this,
            [this] { ClearClick(); });
    PopupMenu1->addSeparator();
    connect(PopupMenu1->addAction(QStringLiteral("Load From File")), &QAction::triggered, this,
            &TPrtHtmlDlg::LoadFromFileClick);
    connect(PopupMenu1->addAction(QStringLiteral("Save To File")), &QAction::triggered, this,
            &TPrtHtmlDlg::SaveToFileClick);
}

void TPrtHtmlDlg::LoadFromFileClick()
{
    const QString p = QFileDialog::getOpenFileName(this, QStringLiteral("Load From File"), TemplateFolder(),
                                                   QStringLiteral("*.htm"));
    if (!p.isEmpty())
        LoadFromFile(p);
}

void TPrtHtmlDlg::SaveToFileClick()
{
    // The overwrite question is ours, so the file dialog does not ask too.
    const QString p =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save To File"), TemplateFolder(),
                                     QStringLiteral("*.htm"), nullptr, QFileDialog::DontConfirmOverwrite);
    if (!p.isEmpty())
        SaveToFile(p);
}

// Replaces the editor's text, or leaves it as it was when the file cannot be read. No preview is
// built and the template box keeps its entry, so SaveBtnClick still uses the name shown there.
bool TPrtHtmlDlg::LoadFromFile(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        MessageDlg(QStringLiteral("ERROR! Cannot read ") + path, mtError, mbOK);
        return false;
    }
    Memo1->setPlainText(DecodeTextFile(in.readAll()));
    return true;
}

bool TPrtHtmlDlg::SaveToFile(const QString &path)
{
    // A copy of the editor's text only: the template box and the server are left alone.
    if (QFileInfo::exists(path) &&
        MessageDlg(QStringLiteral("File Exists! Overwrite?"), mtConfirmation, mbYesNo) != mrYes)
        return false;
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // write leaves the former file whole. The editor's bare newlines become CRLF on the way out.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(Memo1->toPlainText().replace(QLatin1Char('\n'), CRLF).toUtf8()) < 0 || !out.commit()) {
        MessageDlg(QStringLiteral("ERROR! Cannot write ") + path, mtError, mbOK);
        return false;
    }
    return true;
}

void TPrtHtmlDlg::InsertTags(const QString &open, const QString &close)
{
    // Straight into the editor at the cursor; the clipboard is left alone.
    QTextCursor c = Memo1->textCursor();
    // A selection is wrapped in the pair; selectedText marks line breaks with the paragraph
    // separator character, which has to become a newline again. Without a selection the two tags
    // go in side by side.
    if (c.hasSelection() && !close.isEmpty())
        c.insertText(open + c.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')) + close);
    else
        c.insertText(open + close);
    Memo1->setTextCursor(c);
    Memo1->setFocus();
}

void TPrtHtmlDlg::ClearClick()
{
    if (MessageDlg(QStringLiteral("Are you sure you want to Clear all text?"), mtConfirmation, mbYesNo) ==
        mrYes)
        Memo1->clear();
}

QString TPrtHtmlDlg::TemplateFolder() const
{
    return DM->ViewFolder + ATableName + QLatin1Char('/');
}

QString TPrtHtmlDlg::SampleSql() const
{
    const QString t = ATableName.toUpper();
    if (t == INVENTORY.toUpper())
        return QStringLiteral("SELECT A.*, B.* FROM ") + INVENTORY + QStringLiteral(" A JOIN ") + ITEMS +
               QStringLiteral(" B ON A.IDNO=B.IDNO ROWS 1 TO 1");
    if (t == LOAN.toUpper()) {
        // The newest loan with its borrower's name and its item's title as NAME and TITLE.
        const QString title =
            DM->LibTitleField.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("C.") + DM->LibTitleField;
        // NAME is column 0 and TITLE column 1, so the loan's own columns start at 2 for numbered
        // markers. The left joins keep the loan when its borrower or item is not found, and
        // without a configured title field a NULL column still carries the name TITLE.
        return QStringLiteral("SELECT B.NAME, ") + title + QStringLiteral(" AS TITLE, A.* FROM ") + LOAN +
               QStringLiteral(" A LEFT JOIN ") + BORROWERS +
               QStringLiteral(" B ON A.BOR_IDNO=B.BOR_IDNO LEFT JOIN ") + INVENTORY +
               QStringLiteral(" C ON A.ITEM_IDNO=C.IDNO ORDER BY A.LOANDATE DESC, A.ID ROWS 1 TO 1");
    }
    return QStringLiteral("SELECT * FROM ") + ATableName + QStringLiteral(" ROWS 1 TO 1");
}

void TPrtHtmlDlg::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Later shows skip FormShow, which would append the table name to the title again and reset
    // the template choice.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TPrtHtmlDlg::FormShow()
{
    setWindowTitle(windowTitle() + QStringLiteral(" - ") + ATableName);
    // The table name reaches SQL and a folder name: a plain identifier only.
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    if (!ident.match(ATableName).hasMatch())
        return;
    ListBox1->clear();
    const QString t = ATableName.toUpper();
    CopyFirstField = 0;
    if (t == INVENTORY.toUpper()) {
        ListBox1->addItems(DM->LibFieldList);
        ListBox1->addItem(Separator);
        // The separator is counted: with 10 item fields CopyFirstField is 11, the list position of
        // the first copy field.
        CopyFirstField = ListBox1->count();
        for (const QString &f : std::as_const(DM->LibCopiesFieldList))
            if (f.compare(QLatin1String("IDNO"), Qt::CaseInsensitive) != 0)
                ListBox1->addItem(f);
    } else if (t == INVENTORY_NEW.toUpper()) {
        ListBox1->addItems(DM->LibNewFieldList);
    } else if (t == BORROWERS.toUpper()) {
        ListBox1->addItems(DM->BorFieldList);
    } else if (t == BORROWERS_NEW.toUpper()) {
        ListBox1->addItems(DM->BorNewFieldList);
    } else if (t == LOAN.toUpper()) {
        ListBox1->addItems(DM->LoanFieldList);
        ListBox1->addItems({QStringLiteral("TITLE"), QStringLiteral("NAME")});
    }
    DM->ExecQueryTmp(SampleSql());
    QDir().mkpath(TemplateFolder());
    ComboBox1->clear();
    const QStringList names = QDir(TemplateFolder()).entryList({QStringLiteral("*.htm")}, QDir::Files);
    for (const QString &n : names)
        if (!IsReservedTemplateName(n))
            ComboBox1->addItem(n);
    if (ComboBox1->count() == 0) {
        ComboBox1->setEditable(false);
        ComboBox1->addItem(NoTemplates);
    } else {
        ComboBox1->setCurrentIndex(-1);
    }
    // The placement lines "Left=", "Top=", "Width=", "Height=", "Maximized=".
    QFile place(DM->LibraryDataFolder() + QStringLiteral("prt_htm.wnd"));
    if (place.open(QIODevice::ReadOnly)) {
        QHash<QString, QString> v;
        // Keys are lowered so their case does not matter, and trimming removes the carriage return
        // left by the split. Lines without a key before the equals sign are ignored.
        for (const QString &l : DecodeTextFile(place.readAll()).split(QLatin1Char('\n'))) {
            const qsizetype eq = l.indexOf(QLatin1Char('='));
            if (eq > 0)
                v.insert(l.left(eq).trimmed().toLower(), l.mid(eq + 1).trimmed());
        }
        // Maximized wins over the stored size. A missing or unreadable number converts to 0, and a
        // width or height of 100 or less leaves the constructor's size in place.
        if (v.value(QStringLiteral("maximized")) == QLatin1String("Y"))
            showMaximized();
        else if (v.value(QStringLiteral("width")).toInt() > 100 &&
                 v.value(QStringLiteral("height")).toInt() > 100)
            setGeometry(v.value(QStringLiteral("left")).toInt(), v.value(QStringLiteral("top")).toInt(),
                        v.value(QStringLiteral("width")).toInt(), v.value(QStringLiteral("height")).toInt());
    }
    PageControl1->setCurrentWidget(PreviewTS);
}

void TPrtHtmlDlg::ComboBox1Change()
{
    // The tag is 1 while a preview is being built, when an event handled inside the build must not
    // start a second one.
    if (ComboBox1Tag == 1)
        return;
    TableFormatCB->setChecked(false);
    BuildPreview();
}

// Loads the chosen template from disk into the editor, replacing what was there, and previews it.
// An entry added but not yet saved has no file, so the editor is left alone.
void TPrtHtmlDlg::BuildPreview()
{
    PageControl1->setCurrentWidget(PreviewTS);
    const QString name = ComboBox1->currentText();
    if (!Table1 || !Table1->Active() || Table1->IsEmpty() || name.isEmpty() || name == NoTemplates ||
        !QFile::exists(TemplateFolder() + name))
        return;
    QFile in(TemplateFolder() + name);
    if (!in.open(QIODevice::ReadOnly))
        return;
    Memo1->setPlainText(DecodeTextFile(in.readAll()));
    PreviewEditorText();
}

void TPrtHtmlDlg::PreviewEditorText()
{
    PageControl1->setCurrentWidget(PreviewTS);
    if (!Table1 || !Table1->Active() || Table1->IsEmpty())
        return;
    QString text = Memo1->toPlainText();
    // Set before the page is built because the build handles events; the guard undoes both
    // settings on each way out, an exception included.
    ComboBox1Tag = 1;
    setEnabled(false);
    const auto done = qScopeGuard([this] {
        ComboBox1Tag = 0;
        setEnabled(true);
    });
    // The former page goes first, so that if the new one cannot be written the browser does not
    // find stale content.
    QFile::remove(TemplateFolder() + QStringLiteral("prt.htm"));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const TPreviewResult r = BuildTemplatePreview(text.split(QLatin1Char('\n')), Table1, CopyFirstField);
    WasHtml = r.wasHtml;
    BodyStartNdx = r.bodyStart;
    BodyEndNdx = r.bodyEnd;
    QSaveFile out(TemplateFolder() + QStringLiteral("prt.htm"));
    if (out.open(QIODevice::WriteOnly)) {
        out.write(QByteArray("\xEF\xBB\xBF") + r.page.toUtf8());
        out.commit();
    }
    UnicodeWebBrowser->NavigateToLocalFile(TemplateFolder() + QStringLiteral("prt.htm"));
}

void TPrtHtmlDlg::InsertBtnClick()
{
    QListWidgetItem *it = ListBox1->currentItem();
    if (!it || it->text() == Separator)
        return;
    const bool table = TableFormatCB->isChecked();
    const QString markup = MakeFieldMarkup(it->text(), table, IncludeNameCB->isChecked());
    QTextCursor c = Memo1->textCursor();
    if (table && !Memo1->toPlainText().contains(QLatin1String("<table>"), Qt::CaseInsensitive)) {
        // A new table around the text, and the row at the empty line inside it.
        const int line = c.blockNumber();
        Memo1->setPlainText(QStringLiteral("<table>\n") + Memo1->toPlainText() +
                            QStringLiteral("\n</table>\n"));
        c = Memo1->textCursor();
        c.movePosition(QTextCursor::Start);
        c.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, std::max(0, line + 1));
        c.movePosition(QTextCursor::StartOfBlock);
        Memo1->setTextCursor(c);
    }
    c = Memo1->textCursor();
    QString ins = markup;
    ins.replace(CRLF, QStringLiteral("\n"));
    c.insertText(ins);
    Memo1->setTextCursor(c);
    Memo1->setFocus();
}

void TPrtHtmlDlg::SaveBtnClick()
{
    QString name = ComboBox1->currentText();
    if (name.isEmpty() || name == NoTemplates) {
        QString typed;
        if (!InputQuery(QStringLiteral("Save Template As"), QStringLiteral("Template Name :"), typed))
            return;
        name = typed;
    }
    // Drops a folder part and the last extension before .htm is added: cards/short.htm becomes
    // short, and then short.htm.
    name = QFileInfo(name).completeBaseName();
    const QString file = DM->SafeFileName(name + QStringLiteral(".htm"));
    if (name.isEmpty() || file.isEmpty() || IsReservedTemplateName(file)) {
        MessageDlg(QStringLiteral("Please, use a different name."), mtError, mbOK);
        return;
    }
    QSaveFile out(TemplateFolder() + file);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write(Memo1->toPlainText().replace(QLatin1Char('\n'), CRLF).toUtf8());
    if (!out.commit())
        return;
    if (ComboBox1->findText(file) < 0) {
        ComboBox1->removeItem(ComboBox1->findText(NoTemplates));
        ComboBox1->addItem(file);
    }
    ComboBox1->setCurrentIndex(ComboBox1->findText(file));
    // Called directly because setting the index does not emit activated; it reloads the file just
    // written.
    BuildPreview();
    // The local save already stands at this point. A transport error goes on to the caller, while
    // other standard exceptions from the upload are dropped.
    try {
        DM->ExecUploadViewFile(TemplateFolder() + file, ATableName);
    } catch (const ETransportError &) {
        throw;
    } catch (const std::exception &) {
    }
}

// Adds only a box entry and empties the editor; the file is first written by SaveBtnClick.
void TPrtHtmlDlg::AddBtnClick()
{
    QString name;
    if (!InputQuery(QStringLiteral("Add View Template"), QStringLiteral("View Template Name :"), name) ||
        name.trimmed().isEmpty())
        return;
    name = QFileInfo(name.trimmed()).completeBaseName() + QStringLiteral(".htm");
    if (DM->SafeFileName(name).isEmpty() || name.contains(QLatin1Char('=')) || IsReservedTemplateName(name)) {
        MessageDlg(name + QStringLiteral(" cannot be used as a template name."), mtError, mbOK);
        return;
    }
    // MatchFixedString ignores case, so Card.htm is refused when card.htm is listed; the two would
    // be one file on a case-insensitive file system.
    if (ComboBox1->findText(name, Qt::MatchFixedString) >= 0) {
        MessageDlg(name + QStringLiteral(" template already exists! Please, use a different name."),
                   mtWarning, mbOK);
        return;
    }
    ComboBox1->removeItem(ComboBox1->findText(NoTemplates));
    ComboBox1->insertItem(0, name);
    ComboBox1->setCurrentIndex(0);
    Memo1->clear();
}

void TPrtHtmlDlg::DeleteBtnClick()
{
    const QString name = ComboBox1->currentText();
    if (name.isEmpty() || name == NoTemplates)
        return;
    if (MessageDlg(QStringLiteral("Are you sure you want to delete ") + name + QStringLiteral(" template?"),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    // The box entry and the local file go before the server is asked, so a failed request does not
    // bring them back here.
    ComboBox1->removeItem(ComboBox1->currentIndex());
    QFile::remove(TemplateFolder() + name);
    // Else the next download of the view files brings it back.
    try {
        DM->DeleteViewFile(name, ATableName);
    } catch (const ETransportError &) {
        throw;
    } catch (const std::exception &) {
    }
}

// Offers the chooser's tables plus the loan table. table is written only on an accepted, non-empty
// choice, so after false it still holds the caller's value.
bool ChooseViewPageTable(QWidget *owner, QString &table)
{
    TSelTableForm sel(owner);
    sel.ComboBox1->addItem(LOAN);
    if (ShowModalForm(&sel) != mrOk || sel.Table().isEmpty())
        return false;
    table = sel.Table();
    return true;
}
