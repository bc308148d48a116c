// The quick-edit grid: a vertical form in a scroll area with one row per
// field of a data set (and optionally of a unit data set after it): caption,
// draggable splitter, editor. The owner fills it with SetText, reads it with
// GetText and writes its own SQL; the grid leaves the data sets alone.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QFrame;
class QLabel;
class QScrollArea;
class QWidget;
class TClientDataSet;
class TDropDownListClass;
class TField;

enum TEditRowKind { erLabel, erMemo, erCombo, erDate, erEdit, erNumeric };

class TDbEditGrid : public QObject {
    Q_OBJECT
public:
    explicit TDbEditGrid(QObject *parent = nullptr);
    ~TDbEditGrid() override;

    QScrollArea *ScrollBox = nullptr;
    QList<QWidget *> FieldLst; // editor per row
    QList<QLabel *> LabelLst;  // caption per row
    QFrame *Splitter = nullptr;
    QList<int> ReadOnlyFields;
    QStringList DividerLst; // field name=caption: a heading after that row
    QList<QLabel *> DividerLabelLst;
    int FFirstCopyEditNdx = -1;
    TDropDownListClass *DropDownLists = nullptr;
    TDropDownListClass *CopyDropDownLists = nullptr;
    int FirstFieldNdx = 0;
    int FirstCopyFieldNdx = -1;
    TClientDataSet *CopyDataset = nullptr;

    void AddDivider(const QString &txt, const QString &fldBefore);
    void SetReadOnly(int fldNdx);
    void Init(TClientDataSet *aDataset, QScrollArea *sb);
    void SetText(int i, const QString &s);
    QString GetText(int i);
    void ClearAll();
    QString GetLabel(int i) const;
    int GetLabelNdx(const QString &s) const;
    void ResizeControls();
    TEditRowKind RowKind(int i) const;
    int RowCount() const { return int(FieldLst.size()); }

    // Where Init puts the splitter for a scroll box of width w.
    static int SplitterLeftFor(int w);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void addRow(TClientDataSet *ds, int f, bool copy);
    QWidget *content() const;
    int FTop = 8;
    int FMainFieldCount = 0;
    int FDragX = 0;
};

QString FieldTextAsUtf8(const TField *field);
