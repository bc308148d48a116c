// The small dialogs of the settings: the style preview, the barcode options
// and the table picker of the design tools.
#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;

// Tries out the window styles of the cache and assigns one to each program
// and window. InitStyles ("name=style" lines) is set by the opener and read
// back after OK; the dialog changes only the values.
class TStylePreviewForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QStringList InitStyles MEMBER InitStyles)
public:
    explicit TStylePreviewForm(QWidget *parent = nullptr);

    QStringList InitStyles;
    QListWidget *ListBox1; // available styles, with tick boxes
    QComboBox *StyleCB;    // the names of InitStyles
    QPushButton *BitBtn4;  // Set This Style
    QGroupBox *GroupBox1;  // the sample controls
    QListWidget *SampleList;
    QPushButton *Button1;

    // Fetches the missing style files and lists the cached ones.
    void LoadStyles();
    void Preview(const QString &style);

public slots:
    void StyleCBChange();
    void SetThisStyle();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void tickOnly(QListWidgetItem *item);
    void onItemChanged(QListWidgetItem *item);
    bool FShown = false, FTicking = false;
};

// Item and borrower barcode prefixes and lengths. Values holds the four
// boxes (item prefix, item length, borrower prefix, borrower length).
class TBarcodeOptForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QStringList Values READ Values WRITE SetValues)
public:
    explicit TBarcodeOptForm(QWidget *parent = nullptr);

    QLineEdit *ItemBarcodePrefixEd, *PatronBarcodePrefixEd;
    QSpinBox *ItemBarcodeLengthEd, *PatronBarcodeLengthEd;

    QStringList Values() const;
    void SetValues(const QStringList &v);
};

// Asks for one table before a design tool opens; the opener may add names.
class TSelTableForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString Table READ Table)
public:
    explicit TSelTableForm(QWidget *parent = nullptr);

    QComboBox *ComboBox1;
    QString Table() const;

protected:
    void showEvent(QShowEvent *e) override;
};
