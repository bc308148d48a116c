// The layout of the data-driven entry forms (item editor, borrower editor):
// a table's ".frm" layout file, and one caption label + one control per
// column of a row, on pages of scroll boxes, with the row's values put into
// the controls and read back.
#pragma once

#include "ClientDataSet.h"

#include <QLineEdit>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QScrollArea;
class QTabWidget;
class QWidget;
class TDropDownListClass;

// ---- The layout file ----
// Item editor files: "[MAIN_DB]" first, then one line per page: caption "="
// 1-based column positions separated by ","; "[COPY_DB]" starts the unit
// section. Borrower editor files: every line with "=" is a page, no sections.
// The entry-form designer writes what Parse reads, through Format.
struct TEntryFormLayout {
    enum Kind { Item, Borrower };

    bool Used = false;             // the file gave the layout
    QStringList Tabs;              // page captions, main pages then unit pages
    QList<int> TabEnds;            // per page: the last number read minus 1 (-1 when none)
    QStringList DataFields;        // main columns, in page order
    QStringList CopyDataFields;    // unit columns, in page order
    QList<QStringList> PageFields; // per page: its columns, in display order
    int CopyFirstTab = -1;         // the first page after "[COPY_DB]"; -1 when none

    // copyFields null: no unit data set, reading stops at "[COPY_DB]".
    static TEntryFormLayout Parse(const QStringList &lines, const QStringList &mainFields,
                                  const QStringList *copyFields, Kind kind = Item);
    // A missing file, or for Item one of fewer than 2 lines or whose first
    // line is not "[MAIN_DB]", gives an unused layout.
    static TEntryFormLayout Load(const QString &path, const TClientDataSet *main, const TClientDataSet *copy,
                                 Kind kind = Item);
    static QStringList ReadLines(const QString &path); // BOM and CR dropped; empty when missing

    // The lines that Parse reads back as Tabs and PageFields. A column is
    // written as its 1-based position in mainFields, or in copyFields from
    // CopyFirstTab on (Item only); a column found in neither is left out.
    // A page left without columns is left out too: the item editor takes
    // such a line as a page and would show the next page's columns under
    // its caption. No page line at all: the layout says nothing.
    QStringList Format(const QStringList &mainFields, const QStringList &copyFields, Kind kind) const;
    static bool HasPages(const QStringList &formatted);
    // Writes the lines; false when the file cannot be written.
    static bool Save(const QString &path, const QStringList &lines);
};

// ---- The controls ----
enum class TEntrySection { Main, Copy };
enum class TEntryControlKind { ReadOnlyLabel, Memo, ComboBox, DateBox, NumberBox, EditBox };

struct TEntryColumn {
    QString Name;
    TEntrySection Section = TEntrySection::Main;
    int Position = 0; // in EditLst: main columns first, then unit columns
    int Page = 0;
    TEntryControlKind Kind = TEntryControlKind::EditBox;
    QWidget *Control = nullptr;
    QLabel *Caption = nullptr;
};

// A numeric edit box: typed characters other than digits, "-" and the
// decimal separator are dropped (backspace and editing keys pass).
class TNumberEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    static bool Accepts(QChar c);

protected:
    void keyPressEvent(QKeyEvent *e) override;
};

class TEntryFormPages {
public:
    // The pages go into pages (emptied first); the controls are children of
    // the pages' scroll boxes.
    explicit TEntryFormPages(QTabWidget *pages);

    // What the editors set before Build.
    QStringList ReadOnlyFields;
    TDropDownListClass *DropDownLists = nullptr;     // main section
    TDropDownListClass *CopyDropDownLists = nullptr; // unit section
    QString LastLibField;                            // the default pagination breaks after it
    QString LastLibFieldText;                        // suffix of later default pages
    int PageHeight = 0;                              // 0: the tab widget's page height
    int ControlWidth = 0;                            // W; 0: the tab widget's width minus 192
    int MemoHeight = 100;                            // a memo row is 8 higher
    // Called for each control made (the editors pick their special boxes).
    std::function<void(const TEntryColumn &)> ControlMade;

    // A divider "=== title ===" before the column at position (as in
    // TEntryColumn::Position); added in rising order.
    void AddDivider(int position, const QString &title);

    // Builds the pages: the layout's columns (or, when it lists none, every
    // column of main and copy) for main, then for copy when it is set.
    void Build(const TEntryFormLayout &layout, TClientDataSet *main, TClientDataSet *copy);

    // Puts the current row's values into the section's controls.
    void LoadRecord(TEntrySection section, TClientDataSet *ds);
    // Writes the section's controls into the row (in edit or insert state):
    // read-only labels are skipped, text is cut to the column's length in
    // characters, a combo box text matching one of its items in another
    // letter case takes the item's text and is offered to the value list.
    // adjust, when set, may change a text before it is cut. Returns the
    // name of a numeric column whose text is no number (nothing written
    // then), else empty.
    QString
    WriteRecord(TEntrySection section, TClientDataSet *ds,
                const std::function<QString(const QString &column, const QString &text)> &adjust = {});
    // Sets the combo boxes' texts again from the row (after the first show).
    void ReloadComboTexts(TEntrySection section, TClientDataSet *ds);
    // Every control but date and number boxes takes the width w.
    void Resize(int w);

    const QStringList &DataFields() const { return FDataFields; }
    const QStringList &CopyDataFields() const { return FCopyDataFields; }
    const QList<TEntryColumn> &Columns() const { return FColumns; } // EditLst
    const TEntryColumn *FindColumn(TEntrySection section, const QString &name) const;
    int PageCount() const;
    QScrollArea *ScrollBox(int page) const;
    QString ControlText(int position) const;
    void SetControlText(int position, const QString &text);

    // A numeric text as the box shows it: a decimal separator followed by
    // fewer than 2 digits gets 2 decimals ("3.5" -> "3.50").
    static QString NumberDisplay(const QString &text);
    // Column kinds that get a memo, or a narrow number box.
    static bool IsMemo(const TField *f);
    static bool IsNumeric(const TField *f);

private:
    void buildSection(TEntrySection section, const QStringList &names, TClientDataSet *ds,
                      const TEntryFormLayout &layout);
    void openPage(const TEntryFormLayout &layout);
    QWidget *pageContent(int page) const;
    void placeDividers(int position);
    TDropDownListClass *listsOf(TEntrySection section) const;

    QTabWidget *FPages;
    QStringList FDataFields, FCopyDataFields;
    QList<TEntryColumn> FColumns;
    QList<QPair<int, QString>> FDividers;
    int FNextDivider = 0;
    int FPage = 0, FX = 8, FY = 8, FW = 0, FHeight = 0;
    bool FPageBreak = false, FSuffix = false;
    int FOnPage = 0; // controls on the current page
};
