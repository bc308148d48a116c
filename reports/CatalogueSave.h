// The naming dialog of the report and label windows' Save: a name, a
// description and the names already used in the category.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class TRepSaveForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool IsLabels MEMBER IsLabels)
    Q_PROPERTY(QString ReportCategory MEMBER ReportCategory)
    Q_PROPERTY(QString ReportName READ reportName WRITE setReportName)
    Q_PROPERTY(QString ReportDesc READ reportDesc WRITE setReportDesc)
public:
    explicit TRepSaveForm(QWidget *parent = nullptr);

    bool IsLabels = false;
    QString ReportCategory;

    QLabel *Label1, *Label2, *Label3;
    QLineEdit *Edit1;
    QPlainTextEdit *Memo1;
    QListWidget *ListBox1;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3; // Save, Cancel, Delete

    QString reportName() const;
    void setReportName(const QString &n);
    QString reportDesc() const;
    void setReportDesc(const QString &d);

public slots:
    void FormShow();
    void ListBox1DblClick();
    void BitBtn1Click(); // Save: the whole name is checked, typed or pasted
    void BitBtn3Click(); // Delete

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
};

// The local files of a catalogue entry ("<name><ext>" and the report image
// "<name>.jpg") in the library data folder; empty when the name could leave it.
QString CatalogEntryFile(const QString &name, const QString &ext);
