// THomePgForm: the thirteen values of the home page (homepg.lst) and the
// page itself, home.htm, built from home_template.htm.
#pragma once

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QPushButton;

// home.htm from the template lines and the thirteen values. Texts are
// escaped; a link address other than http, https or mailto, and a logo or
// link file outside the data folder, become empty.
QStringList BuildHomePageLines(const QStringList &templateLines, const QStringList &values);
// The marker number of a line: true and *n when the line has a marker with
// text after "KESTROVAN:", *pos where the marker starts.
bool FindPageMarker(const QString &line, int *pos, QString *n);

class THomePgForm : public QDialog {
    Q_OBJECT
public:
    explicit THomePgForm(QWidget *parent = nullptr);

    QLineEdit *LibNameEd, *AddrEd, *PhEd, *HEd, *LibEd, *LogoEd, *InfoEd, *L1Ed, *Url1Ed, *L2Ed, *Url2Ed,
        *L3Ed, *Url3Ed;
    QPushButton *BitBtn1, *BitBtn2; // Save, Cancel

    QList<QLineEdit *> Edits() const;
    QStringList Values() const;

public slots:
    void FormShow();
    void BitBtn1Click();
    // False after an error box when the template is missing or unreadable.
    bool BuildHomePage();

protected:
    void showEvent(QShowEvent *e) override;
};
