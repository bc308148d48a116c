// THtmlOptForm: the search options of auto cataloguing (search mode and the
// order in which the sites of the first search type are asked), and the keys
// of the product-data web service, which the server keeps and signs with.
#pragma once

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class THtmlOptForm : public QDialog {
    Q_OBJECT
public:
    explicit THtmlOptForm(QWidget *owner = nullptr);

    void SetOrder(const QStringList &sites, int mode);
    QStringList Order() const;
    int Mode() const;

    QRadioButton *RadioUntilFound, *RadioAll;
    QListWidget *ListBox1;
    QPushButton *BtnUp, *BtnDown, *BtnOk, *BtnCancel;
    // The secret is never shown: left empty, the stored one stays.
    QLineEdit *AccessKeyEd, *ServiceHostEd, *SecretKeyEd;
    QPushButton *SaveKeysBtn;

public slots:
    void MoveUpClick();
    void MoveDownClick();
    void LoadServiceKeys();
    void SaveKeysBtnClick(); // administrator only
};
