/*
 * Builds the launcher windows on a shared base that lays out the library chooser, the Exit button
 * and an empty Body, which each derived constructor fills with its own buttons. At the first show
 * FormShow opens the default library, then restores the placement and applies the permissions,
 * both of which depend on that library. Button presses go through CheckModule and the current
 * options in the shared DM before OpenWindow creates the target by class name, hands it its mode
 * as properties and runs it modally.
 */
#include "Launcher.h"

#include "AboutBox.h"
#include "AppEvents.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "LayoutFiles.h"
#include "LibraryChooser.h"
#include "PublicSearch.h"
#include "WindowPlacement.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>
#include <memory>

TLauncherForm::TLauncherForm(QWidget *owner) : QDialog(owner)
{
    // The path goes in as a function so that it follows the library open when it is called;
    // without DM it is empty. PlacementFile() is pure virtual in this class, so the function must
    // not be called before the derived constructor has run.
    Placement = new TWindowPlacement(
        this, [this] { return DM ? DM->LibraryDataFolder() + PlacementFile() : QString(); });
    // FormShow sets WasInShowForm itself, so a caller that ran it before the window appeared does
    // not get it a second time here.
    Placement->OnFirstShow([this] {
        if (!WasInShowForm)
            FormShow();
    });
    auto *outer = new QVBoxLayout(this);
    Panel2 = new QWidget;
    auto *top = new QHBoxLayout(Panel2);
    top->setContentsMargins(0, 0, 0, 0);
    Label15 = new QLabel(QStringLiteral("Selected Database :"));
    ComboBox2 = new TLibraryChooser;
    top->addWidget(Label15);
    top->addWidget(ComboBox2);
    top->addStretch();
    outer->addWidget(Panel2);
    auto *row = new QHBoxLayout;
    Body = new QWidget;
    row->addWidget(Body, 1);
    auto *right = new QVBoxLayout;
    BitBtn5 = new QPushButton(QStringLiteral("E&xit"));
    right->addWidget(BitBtn5);
    right->addStretch();
    row->addLayout(right);
    outer->addLayout(row, 1);
    connect(BitBtn5, &QPushButton::clicked, this, &QDialog::close);
    connect(ComboBox2, &TLibraryChooser::Switched, this, &TLauncherForm::LibrarySwitched);
}

void TLauncherForm::FormShow()
{
    WasInShowForm = true;
    FreeSplash();
    ApplyFormFont(this, DM->FontLarge);
    // A new window has no style sheet, which is already the look "Windows" stands for.
    // LibrarySwitched passes that name on all the same, because there it has to clear the sheet of
    // the previous library.
    if (StyleName() != QLatin1String("Windows"))
        ApplyModuleStyle(this, StyleName());
    // The library must be open before the lines below run: the placement path and the permissions
    // are both taken from it. The chooser row stays hidden when OpenDefault returns false.
    Panel2->setVisible(ComboBox2->OpenDefault());
    setWindowTitle(ModuleName() + QStringLiteral(" - { Host: ") + DM->Link.Host + QStringLiteral(", Port: ") +
                   DM->Link.Port + QStringLiteral(" }"));
    TApplication::OnException = &LookupRestartOnConnectionLoss;
    Placement->Restore();
    ApplyPermissions();
}

bool TLauncherForm::CheckModule()
{
    if (CheckModuleSwitch(ModuleIsOn(), ModuleName()))
        return true;
    // The close waits for the event loop, because this runs inside event handlers and button
    // clicks; the caller first gets false and returns.
    QTimer::singleShot(0, this, &QDialog::close);
    return false;
}

void TLauncherForm::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    // The event comes when the window loses activation too, hence the isActiveWindow test. Before
    // FormShow has run there is no opened library whose switch could be tested.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && WasInShowForm && DM)
        CheckModule();
}

void TLauncherForm::LibrarySwitched()
{
    ApplyModuleStyle(this, StyleName());
    ApplyPermissions();
    CheckModule();
}

bool TLauncherForm::OpenWindow(const QString &className,
                               const QList<std::pair<const char *, QVariant>> &fields)
{
    // The pointer deletes the window on leaving, although it also has this launcher as its parent;
    // a window left to the parent would stay in memory after each press.
    std::unique_ptr<QDialog> w(CreateRegisteredWindow(className, this));
    if (!w) {
        MessageDlg(className + QStringLiteral(" is not available in this program."), mtWarning, mbOK);
        return false;
    }
    // The properties are set before the window shows, so that its show code can read them. Qt
    // accepts a name the class does not declare as a dynamic property, so a misspelt name raises
    // no error.
    for (const auto &[name, value] : fields)
        w->setProperty(name, value);
    // The menu that switches windows in the office program has nothing to switch to here.
    if (auto *menu = w->findChild<QMenuBar *>())
        menu->hide();
    ShowModalForm(w.get());
    return true;
}

// ---- quencounter ----

TIOMainForm::TIOMainForm(QWidget *owner) : TLauncherForm(owner)
{
    setObjectName(QStringLiteral("TIOMainForm"));
    resize(642, 232);
    auto *lay = new QVBoxLayout(Body);
    lay->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget;
    lay->addWidget(PageControl1);
    // Makes one tab with its buttons in two columns: button 2 goes to row 1, column 0. The mode
    // number is stored in the button's "Tag" property, from which BitBtn9Click and
    // ApplyPermissions read it back.
    auto page = [this](const QString &title, QList<std::tuple<QPushButton **, const char *, int>> buttons) {
        auto *w = new QWidget;
        auto *g = new QGridLayout(w);
        int n = 0;
        for (auto [ptr, text, tag] : buttons) {
            *ptr = new QPushButton(QString::fromUtf8(text));
            (*ptr)->setProperty("Tag", tag);
            (*ptr)->setMinimumHeight(40);
            g->addWidget(*ptr, n / 2, n % 2);
            QPushButton *b = *ptr;
            connect(b, &QPushButton::clicked, this, [this, b] { BitBtn9Click(b); });
            ++n;
        }
        PageControl1->addTab(w, title);
        return w;
    };
    TabSheet1 = page(QStringLiteral("Main"), {{&BitBtn9, "Check Out", 0},
                                              {&BitBtn13, "Check In", 1},
                                              {&BitBtn14, "Renew", 2},
                                              {&BitBtn15, "Reserve", 3}});
    // The one-step button shares mode 4 with the plain check out; BitBtn9Click tells them apart by
    // the button itself and sets IsInOut. The calibration page does the same with mode 6.
    MainTS = page(QStringLiteral("Maintenance"), {{&BitBtn28, "Maintenance Check Out", 4},
                                                  {&BitBtn31, "Maintenance Check In", 5},
                                                  {&BitBtn48, "1-Step Maintenance Check Out/In", 4}});
    CalTS = page(QStringLiteral("Calibration"), {{&BitBtn32, "Calibration Check Out", 6},
                                                 {&BitBtn35, "Calibration Check In", 7},
                                                 {&BitBtn49, "1-Step Calibration Check Out/In", 6}});
}

bool TIOMainForm::ModuleIsOn() const
{
    return DM->IOIsOn;
}
QString TIOMainForm::StyleName() const
{
    return DM ? DM->CheckIOSkin : QString();
}

void TIOMainForm::FormShow()
{
    TLauncherForm::FormShow();
    // Comes after the base method, which opens the library.
    DM->ShowUpkeepTabs(PageControl1, MainTS, CalTS);
}

bool TIOMainForm::OperationAllowed(int initOp)
{
    // Modes above 3 and a logged-in administrator pass whatever IOAllow says. Otherwise 2 bars
    // check out and renew, and 1 bars check in; with IOAllow 2, mode 1 still passes. Mode 3,
    // reserve, is never barred.
    if (initOp > 3 || DM->IsAdminLoggedIn)
        return true;
    if (DM->IOAllow == 2 && (initOp == 0 || initOp == 2))
        return false;
    if (DM->IOAllow == 1 && initOp == 1)
        return false;
    return true;
}

void TIOMainForm::ApplyPermissions()
{
    // The other buttons are left out because OperationAllowed returns true for their modes in
    // every case.
    for (QPushButton *b : {BitBtn9, BitBtn13, BitBtn14})
        b->setEnabled(OperationAllowed(b->property("Tag").toInt()));
    // isHidden() tells whether the row itself was hidden; isVisible() would also be false while
    // the window is not yet on screen.
    PageControl1->setTabText(0, Panel2->isHidden() ? QString() : ComboBox2->currentText());
}

void TIOMainForm::BitBtn9Click(QPushButton *sender)
{
    const int initOp = sender ? sender->property("Tag").toInt() : 0;
    // The options may have changed since the window showed.
    if (!CheckModule())
        return;
    // The button may still be enabled from older options, so the refusal also brings the buttons
    // up to date.
    if (!OperationAllowed(initOp)) {
        ApplyPermissions();
        MessageDlg(QStringLiteral("This operation is not allowed. Please, contact System Administrator."),
                   mtWarning, mbOK);
        return;
    }
    QList<std::pair<const char *, QVariant>> fields{{"InitOp", initOp},
                                                    {"IsInOut", sender == BitBtn48 || sender == BitBtn49},
                                                    {"HideTransactionTables", true}};
    // Only a desk mode without an administrator gets the restrictions; otherwise the two
    // properties are not set and the opened window keeps its own values.
    if (initOp <= 3 && !DM->IsAdminLoggedIn) {
        fields.append({"IsSimpleMode", DM->IsIOSimpleMode});
        fields.append({"IOAllow", DM->IOAllow});
    }
    OpenWindow(QStringLiteral("TCheckIOForm"), fields);
}

// ---- quenintake ----

TAddForm1::TAddForm1(QWidget *owner) : TLauncherForm(owner)
{
    setObjectName(QStringLiteral("TAddForm1"));
    resize(692, 272);
    auto *g = new QGridLayout(Body);
    BitBtn1 = new QPushButton(QStringLiteral("Add Items"));
    BitBtn2 = new QPushButton(QStringLiteral("Add Borrowers"));
    Label1 = new QLabel(QStringLiteral(
        "New Items not allowed. Please, contact System Administrator to enable this function."));
    Label2 = new QLabel(QStringLiteral(
        "New Borrowers not allowed. Please, contact System Administrator to enable this function."));
    for (QLabel *l : {Label1, Label2}) {
        l->setWordWrap(true);
        l->hide();
    }
    BitBtn1->setMinimumHeight(40);
    BitBtn2->setMinimumHeight(40);
    g->addWidget(BitBtn1, 0, 0);
    g->addWidget(Label1, 0, 1);
    g->addWidget(BitBtn2, 1, 0);
    g->addWidget(Label2, 1, 1);
    connect(BitBtn1, &QPushButton::clicked, this, &TAddForm1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TAddForm1::BitBtn2Click);
    setWindowTitle(QStringLiteral("Data Entry Module"));
}

bool TAddForm1::ModuleIsOn() const
{
    return DM->AddIsOn;
}
QString TAddForm1::StyleName() const
{
    return DM ? DM->AddSkin : QString();
}

void TAddForm1::FormShow()
{
    TLauncherForm::FormShow();
    DM->ExecDownloadScriptFiles();
}

void TAddForm1::ApplyPermissions()
{
    // Each button and its label are set from the same option, so the explanation shows exactly
    // when the button is disabled.
    BitBtn1->setEnabled(DM->AllowNewItems);
    Label1->setVisible(!DM->AllowNewItems);
    BitBtn2->setEnabled(DM->AllowNewPatrons);
    Label2->setVisible(!DM->AllowNewPatrons);
}

void TAddForm1::BitBtn1Click()
{
    if (!CheckModule())
        return;
    // The option is read again at the press, so the button and label change with it even when the
    // request is then refused.
    ApplyPermissions();
    if (!DM->AllowNewItems) {
        MessageDlg(Label1->text(), mtWarning, mbOK);
        return;
    }
    OpenWindow(QStringLiteral("TLibNewForm"), {{"IsAddItems", true}});
}

void TAddForm1::BitBtn2Click()
{
    if (!CheckModule())
        return;
    ApplyPermissions();
    if (!DM->AllowNewPatrons) {
        MessageDlg(Label2->text(), mtWarning, mbOK);
        return;
    }
    OpenWindow(QStringLiteral("TPatronsNewForm"), {{"IsAddPatrons", true}});
}
