// TFunctionForm: the function search, a small modeless window above the
// "Function Search" button that looks up used functions in UI_HIST as keys
// are typed. The owner learns of a choice through OnFunctionSelected.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QKeyEvent;
class QLineEdit;
class QListWidget;
class QRadioButton;

class TFunctionForm : public QWidget {
    Q_OBJECT
public:
    explicit TFunctionForm(QWidget *owner);
    ~TFunctionForm() override;

    QListWidget *ListBox1;
    QLineEdit *SearchEd;
    QRadioButton *AllRB, *ReportsRB, *LabelsRB, *TablesRB, *OtherRB;
    QString FSearchText;

    void SearchQuery();
    // The UI_HIST statement for the words of a search text.
    static QString SearchSQL(const QStringList &words);
    // "Report", "Labels", "Table" or anything else, as the filter sees it.
    bool FilterAdmits(const QString &category) const;

public slots:
    void SearchEdEnter();
    void SearchEdKeyDown(QKeyEvent *Key);
    void SearchEdKeyUp(QKeyEvent *Key);
    void ListBox1Click();
    void AllRBClick();
    void FormDeactivate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void clearSelection();
    void showSearchText();
};

// Unit values: the one open dialog, the owner's handler, and the choice.
extern TFunctionForm *FunctionForm;
extern std::function<void()> OnFunctionSelected;
extern QString SelectedFunction;
extern int SelectedFunctionIndex;

void ShowFunctionSearch(QWidget *owner, QWidget *button);
void CloseFunctionSearch();
