/*
 * Puts Qt's own font dialog, embedded as a plain child widget, into one modal dialog with a colour
 * list and a shared OK and Cancel. ChooseFontAndColor builds it on the caller's font and colour,
 * runs it, and copies both results back after OK.
 */
#include "FontColorDialog.h"

#include "Dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The colours carry no alpha byte; QColor built from a QRgb ignores alpha, so they still come out
// opaque.
const struct {
    const char *name;
    QRgb rgb;
} StandardColors[] = {
    {"Black", 0x000000},  {"Maroon", 0x800000},  {"Green", 0x008000}, {"Olive", 0x808000},
    {"Navy", 0x000080},   {"Purple", 0x800080},  {"Teal", 0x008080},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},     {"Lime", 0x00FF00},  {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF},  {"White", 0xFFFFFF},
};

QIcon swatch(const QColor &c)
{
    QPixmap p(16, 12);
    p.fill(c);
    return QIcon(p);
}
} // namespace

TFontColorDialog::TFontColorDialog(const QFont &font, const QColor &color, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FontColorDialog"));
    setWindowTitle(QStringLiteral("Font"));
    auto *l = new QVBoxLayout(this);
    FontDialog = new QFontDialog(font, this);
    // The outer OK and Cancel decide, so the embedded dialog has no buttons. A native dialog is a
    // window of its own and could not sit in this layout.
    FontDialog->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    FontDialog->setWindowFlags(Qt::Widget);
    l->addWidget(FontDialog, 1);
    ColorCB = new QComboBox(this);
    for (const auto &c : StandardColors)
        ColorCB->addItem(swatch(QColor(c.rgb)), QLatin1String(c.name), QColor(c.rgb));
    // Going through rgb() drops the alpha, so a half transparent red still finds "Red". A colour
    // outside the table, such as 0x123456, becomes a "Custom" entry at index 16.
    int at = ColorCB->findData(QColor(color.rgb()));
    if (at < 0) {
        ColorCB->addItem(swatch(color), QStringLiteral("Custom"), QColor(color.rgb()));
        at = ColorCB->count() - 1;
    }
    ColorCB->setCurrentIndex(at);
    auto *f = new QFormLayout;
    f->addRow(QStringLiteral("Color:"), ColorCB);
    l->addLayout(f);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OkBtn = buttons->button(QDialogButtonBox::Ok);
    CancelBtn = buttons->button(QDialogButtonBox::Cancel);
    l->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QFont TFontColorDialog::SelectedFont() const
{
    return FontDialog->currentFont();
}

QColor TFontColorDialog::SelectedColor() const
{
    return ColorCB->currentData().value<QColor>();
}

bool ChooseFontAndColor(QWidget *parent, QFont &font, QColor &color)
{
    TFontColorDialog dlg(font, color, parent);
    if (ShowModalForm(&dlg) != mrOk)
        return false;
    font = dlg.SelectedFont();
    color = dlg.SelectedColor();
    return true;
}
