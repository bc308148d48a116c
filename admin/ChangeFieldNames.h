// TChangeFieldsForm: the three-step wizard that gives columns of a main
// table of the open library other names. The server renames them, with the
// same columns of the sister tables, in one transaction; the stored files of
// the library data folder that name them are rewritten and sent back to the
// server, so that every workstation gets them.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

struct TFieldRename {
    QString oldName, newName;
    bool operator==(const TFieldRename &) const = default;
};

// The columns that keep their names, and the names no column may take
// (both exact, letter case counts).
bool IsReservedField(const QString &name);
bool IsReservedFieldWord(const QString &name);
// Starts with a letter, holds letters, digits, _ and $, at most 31 bytes.
bool IsValidFieldName(const QString &name);

// The name a target entry gives its column: as the database keeps an
// unquoted name, in upper case.
QString FieldNameInUse(const QString &entry);
// The columns that get a new name: each target that differs from the
// current name at its position, in column order.
QList<TFieldRename> ChangedFieldNames(const QStringList &current, const QStringList &target);
// Why the target names cannot be applied to the current ones; empty when
// they can. Checks every changed name, duplicates, and swaps within one run.
QString FieldNamesRefusal(const QStringList &current, const QStringList &target);

// Each occurrence of oldName in text that stands as a whole name (neither
// neighbour a letter, digit, _ or $) becomes newName.
QString ReplaceFieldName(const QString &text, const QString &oldName, const QString &newName);
QString ReplaceFieldNames(QString text, const QList<TFieldRename> &renames);

// What rewriting the stored files of a library data folder changed.
struct TStoredFileChanges {
    QStringList files; // stat.ini, search.ini, custview.ini, filters.ini as changed
    struct Entry {
        QString category, name, desc;
    };
    QList<Entry> reports, labels; // catalogue entries whose definition changed
    bool isEmpty() const { return files.isEmpty() && reports.isEmpty() && labels.isEmpty(); }
};
// Rewrites the files of folder (ending in "/") that name columns; a file that
// is missing or cannot be read or written is skipped.
TStoredFileChanges RewriteStoredFiles(const QString &folder, const QList<TFieldRename> &renames);

class TChangeFieldsForm : public QDialog {
    Q_OBJECT
public:
    explicit TChangeFieldsForm(QWidget *parent = nullptr);

    QStringList FieldLst; // the columns of the chosen table as the database names them

    QTabWidget *PageControl1;
    QWidget *TabSheet1, *TabSheet2, *TabSheet3;
    QComboBox *ComboBox1;  // "Database:"
    QListWidget *ListBox1; // "Current Field Names :"
    QLineEdit *Edit1;      // "Change Selected Field Name To:"
    QLineEdit *Edit2;      // "Selected Database:"
    QPushButton *UpdateBtn, *LoadBtn, *SaveBtn, *DefaultBtn, *ApplyBtn;
    QPushButton *CloseBtn, *PrevBtn, *NextBtn, *HelpBtn;

    QString SelectedTable() const;
    QStringList Entries() const;
    // A ".fld" file: one name per line, in column order.
    void LoadFromFile(const QString &path);
    bool SaveToFile(const QString &path) const;

    static const QString HelpUrl;

public slots:
    void FormShow();
    void ComboBox1Change();
    void ListBox1Click();
    void UpdateBtnClick();
    void LoadBtnClick();
    void SaveBtnClick();
    void DefaultBtnClick();
    void ApplyBtnClick();
    void PrevBtnClick();
    void NextBtnClick();
    void HelpBtnClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void setEntries(const QStringList &names);
    void goToPage(int page);
    void clearChoice();
    void refreshStoredFiles();
    void uploadStoredFiles(const TStoredFileChanges &changes);
    bool FShown = false, FLoading = false;
};
