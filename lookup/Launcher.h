// The launcher windows of the desk and intake programs: a library chooser,
// buttons that open shared windows through the registry, the module switch
// and the permissions, checked again after each library switch and at each
// button press.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class TLibraryChooser;
class TWindowPlacement;

class TLauncherForm : public QDialog {
    Q_OBJECT
public:
    explicit TLauncherForm(QWidget *owner);
    bool WasInShowForm = false;
    QWidget *Panel2;
    QLabel *Label15;
    TLibraryChooser *ComboBox2;
    QPushButton *BitBtn5; // Exit

    // Opens a registered window modally; false when this build has none.
    bool OpenWindow(const QString &className, const QList<std::pair<const char *, QVariant>> &fields);

public slots:
    virtual void FormShow();
    // The module switch; the window closes when it is off.
    bool CheckModule();
    void LibrarySwitched(); // after a pick in the library chooser
    virtual void ApplyPermissions() = 0;

protected:
    virtual bool ModuleIsOn() const = 0;
    virtual QString ModuleName() const = 0;
    virtual QString PlacementFile() const = 0;
    virtual QString StyleName() const = 0;
    void changeEvent(QEvent *e) override;
    QWidget *Body;
    TWindowPlacement *Placement; // PlacementFile() of the open library
};

// quencounter: the desk in its modes.
class TIOMainForm : public TLauncherForm {
    Q_OBJECT
public:
    explicit TIOMainForm(QWidget *owner = nullptr);
    QTabWidget *PageControl1;
    QWidget *TabSheet1, *MainTS, *CalTS;
    QPushButton *BitBtn9, *BitBtn13, *BitBtn14, *BitBtn15, *BitBtn28, *BitBtn31, *BitBtn48, *BitBtn32,
        *BitBtn35, *BitBtn49;
    void FormShow() override;
    void ApplyPermissions() override;
    // Whether the open library's options allow the desk mode.
    static bool OperationAllowed(int initOp);

public slots:
    void BitBtn9Click(QPushButton *sender);

protected:
    bool ModuleIsOn() const override;
    QString ModuleName() const override { return QStringLiteral("Check In/Out Module"); }
    QString PlacementFile() const override { return QStringLiteral("ioprg.wnd"); }
    QString StyleName() const override;
};

// quenintake: new items and new borrowers.
class TAddForm1 : public TLauncherForm {
    Q_OBJECT
public:
    explicit TAddForm1(QWidget *owner = nullptr);
    QPushButton *BitBtn1, *BitBtn2;
    QLabel *Label1, *Label2;
    void FormShow() override;
    void ApplyPermissions() override;

public slots:
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    bool ModuleIsOn() const override;
    QString ModuleName() const override { return QStringLiteral("Data Entry Module"); }
    QString PlacementFile() const override { return QStringLiteral("add.wnd"); }
    QString StyleName() const override;
};
