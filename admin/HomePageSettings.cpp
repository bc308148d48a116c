/*
 * Edits the thirteen values of the library's home page and generates home.htm from them. The
 * values are kept one per line in homepg.lst, which FormShow loads and BitBtn1Click saves.
 * BuildHomePage then reads home_template.htm, lets BuildHomePageLines replace its numbered
 * markers, keeps the previous page as a dated copy and uploads the result. The order of
 * homePageRows ties everything together: it fixes the form rows, the lines of homepg.lst and the
 * marker numbers.
 */
#include "HomePageSettings.h"

#include "Clock.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "IniFiles.h"
#include "ProviderConnection.h"

#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

namespace {

const QString MarkerWord = QStringLiteral("KESTROVAN:");

// A link target the page may hold: a web or mail address, or a file name
// inside the data folder (no absolute path, no "..").
bool linkAllowed(const QString &address, bool webAllowed)
{
    const QString a = address.trimmed();
    if (a.isEmpty())
        return true;
    const QUrl url(a);
    const QString scheme = url.scheme().toLower();
    // A one-letter scheme is taken for a drive letter, as in C:\logo.gif, and goes on to the colon
    // test below, which refuses it.
    if (!scheme.isEmpty() && scheme.size() > 1)
        return webAllowed && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                              scheme == QLatin1String("mailto"));
    if (a.startsWith(QLatin1Char('/')) || a.startsWith(QLatin1Char('\\')) || a.contains(QLatin1Char(':')))
        return false;
    // Backslashes are turned first so that cleanPath can resolve both spellings: img\..\..\x.gif
    // becomes ../x.gif and is refused, while img/../x.gif becomes x.gif and passes.
    const QString clean = QDir::cleanPath(QString(a).replace(QLatin1Char('\\'), QLatin1Char('/')));
    return !clean.startsWith(QLatin1String("..")) && !clean.contains(QLatin1String("/../"));
}

QString attr(const QString &s)
{
    return s.toHtmlEscaped();
}

// Swallows standard exceptions except ETransportError, which goes on to the caller. Its handler
// has to stand first, since handlers are tried in order.
void ignoreErrors(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const ETransportError &) {
        throw;
    } catch (const std::exception &) {
    }
}

} // namespace

// Finds the leftmost marker of either spelling, in any letter case, and returns the text up to the
// next '-' or '>'. In "<p><!--KESTROVAN:6-->" the marker is at 3, the number starts at 3 + 4 + 10
// = 17 and n is "6". Both openings must stay four characters long for this sum to hold. When it
// returns false, pos and n are untouched.
bool FindPageMarker(const QString &line, int *pos, QString *n)
{
    int at = -1;
    for (const QString &open : {QStringLiteral("<!--"), QStringLiteral("!!--")}) {
        const int i = int(line.indexOf(open + MarkerWord, 0, Qt::CaseInsensitive));
        if (i >= 0 && (at < 0 || i < at))
            at = i;
    }
    if (at < 0)
        return false;
    const int start = at + 4 + int(MarkerWord.size());
    if (start >= line.size())
        return false;
    int end = start;
    while (end < line.size() && line.at(end) != QLatin1Char('-') && line.at(end) != QLatin1Char('>'))
        ++end;
    *pos = at;
    *n = line.mid(start, end - start);
    return true;
}

QStringList BuildHomePageLines(const QStringList &templateLines, const QStringList &values)
{
    // Marker numbers count from 1, so value(6) reads values[5]; a number outside the list gives an
    // empty string.
    const auto value = [&](int i) { return i >= 1 && i <= values.size() ? values[i - 1] : QString(); };
    const auto link = [&](int address, int title) -> QString {
        // A refused address leaves the link in place with an empty href, and the title still
        // shows.
        const QString href = linkAllowed(value(address), true) ? value(address).trimmed() : QString();
        return QStringLiteral("<a target=\"_blank\" href=\"") + attr(href) + QStringLiteral("\">") +
               value(title).toHtmlEscaped() + QStringLiteral("</a>");
    };
    QStringList out;
    for (const QString &line : templateLines) {
        int pos = 0;
        QString num;
        if (!FindPageMarker(line, &pos, &num)) {
            out << line;
            continue;
        }
        bool ok = false;
        const int n = num.trimmed().toInt(&ok);
        QString v;
        if (ok) {
            switch (n) {
            // linkAllowed also accepts mailto addresses, which cannot name a picture, so they are
            // excluded here.
            case 6: {
                // A picture in the data folder or on the web.
                const QString logo =
                    linkAllowed(value(6), true) &&
                            !value(6).trimmed().startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)
                        ? value(6).trimmed()
                        : QString();
                v = QStringLiteral("<img src=\"") + attr(logo) + QStringLiteral("\">");
                break;
            }
            // The marker of an address yields the complete link, with its title taken from the
            // value before it: 9 uses title 8. Markers 8, 10 and 12 give the bare title through
            // the default branch.
            case 9:
                v = link(9, 8);
                break;
            case 11:
                v = link(11, 10);
                break;
            case 13:
                v = link(13, 12);
                break;
            default:
                if (n >= 1 && n <= 13)
                    v = value(n).toHtmlEscaped();
            }
        }
        // The rest of the line goes with the marker, so template text that must survive belongs
        // before it or on another line. A marker with an unknown or unreadable number is replaced
        // by nothing.
        out << line.left(pos) + v;
    }
    return out;
}

namespace {
// The form's rows, in the order of the lines of homepg.lst.
const std::pair<QLineEdit * THomePgForm::*, const char *> homePageRows[] = {
    {&THomePgForm::LibNameEd, "Library Name :"},
    {&THomePgForm::AddrEd, "Address :"},
    {&THomePgForm::PhEd, "Phone :"},
    {&THomePgForm::HEd, "Hours :"},
    {&THomePgForm::LibEd, "Librarian :"},
    {&THomePgForm::LogoEd, "Logo File :"},
    {&THomePgForm::InfoEd, "Information :"},
    {&THomePgForm::L1Ed, "Link1 Title :"},
    {&THomePgForm::Url1Ed, "URL1 :"},
    {&THomePgForm::L2Ed, "Link2 Title :"},
    {&THomePgForm::Url2Ed, "URL2 :"},
    {&THomePgForm::L3Ed, "Link3 Title :"},
    {&THomePgForm::Url3Ed, "URL3 :"}};
} // namespace

THomePgForm::THomePgForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Edit Home Page"));
    resize(560, 480);
    auto *v = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // The edits are created here through the member pointers of the table, so a new row there also
    // needs its member, its marker number and a change to the count of 13 used below.
    for (const auto &[edit, caption] : homePageRows) {
        this->*edit = new QLineEdit(this);
        form->addRow(QLatin1String(caption), this->*edit);
    }
    v->addLayout(form);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    BitBtn1 = new QPushButton(QStringLiteral("Save"), this);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    row->addWidget(BitBtn1);
    row->addWidget(BitBtn2);
    v->addLayout(row);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

QList<QLineEdit *> THomePgForm::Edits() const
{
    QList<QLineEdit *> edits;
    for (const auto &row : homePageRows)
        edits << this->*row.first;
    return edits;
}

QStringList THomePgForm::Values() const
{
    QStringList l;
    for (QLineEdit *e : Edits())
        l << e->text();
    return l;
}

void THomePgForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void THomePgForm::FormShow()
{
    QFile f(DM->LibraryDataFolder() + QStringLiteral("homepg.lst"));
    if (!f.open(QIODevice::ReadOnly))
        return;
    QString text = DecodeTextFile(f.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast(); // the break that ends the last line starts none
    // A list with too few lines is ignored as a whole, leaving the edits as they were, so values
    // never land in the wrong fields.
    if (lines.size() < 13)
        return;
    const QList<QLineEdit *> edits = Edits();
    for (int i = 0; i < 13; ++i)
        edits[i]->setText(lines[i]);
}

void THomePgForm::BitBtn1Click()
{
    const QString list = DM->LibraryDataFolder() + QStringLiteral("homepg.lst");
    {
        // The inner block ends the life of the file object before the upload reads the same path.
        // QSaveFile replaces the old list at commit(), so an interrupted write leaves it intact.
        QSaveFile f(list);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(EncodeTextFile(Values().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"),
                                   TIniEncoding::Utf8));
            f.commit();
        }
    }
    // A transport error leaves this method here, with the list saved locally but the page not
    // rebuilt and the dialog still open.
    ignoreErrors([&] { DM->UploadDataFile(list); });
    BuildHomePage();
    accept();
}

bool THomePgForm::BuildHomePage()
{
    const QString folder = DM->LibraryDataFolder();
    const QString templ = folder + QStringLiteral("home_template.htm");
    if (!QFile::exists(templ)) {
        MessageDlg(QStringLiteral("Home page template file does not exist."), mtError, mbOK);
        return false;
    }
    QFile in(templ);
    if (!in.open(QIODevice::ReadOnly)) {
        MessageDlg(QStringLiteral("Home page template file could not be openned."), mtError, mbOK);
        return false;
    }
    QString text = QString::fromUtf8(in.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QStringList page = BuildHomePageLines(lines, Values());
    const QString home = folder + QStringLiteral("home.htm");
    if (QFile::exists(home)) {
        QString day = DateToStr(Clock::today());
        // A date separator such as '/' cannot stand in a file name: 3/15/2024 gives
        // home_3_15_2024.htm.
        day.replace(FormatSettings().DateSeparator(), QLatin1Char('_'));
        const QString backup = folder + QStringLiteral("home_") + day + QStringLiteral(".htm");
        // QFile::rename does not overwrite, so an earlier copy of the same day is removed first. A
        // second build on one day therefore keeps the page from the first build, not the one
        // before it.
        QFile::remove(backup);
        QFile::rename(home, backup);
    }
    QSaveFile out(home);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(QByteArray("\xEF\xBB\xBF") +
                  (page.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
        out.commit();
    }
    ignoreErrors([&] { DM->UploadDataFile(home); });
    ignoreErrors([&] { DM->UploadDataFile(templ); });
    return true;
}
