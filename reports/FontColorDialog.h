// The font dialog of the designer windows: face, style and size as the
// platform's font dialog offers them, with the text colour beside them.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>

class QComboBox;
class QFontDialog;
class QPushButton;

class TFontColorDialog : public QDialog {
    Q_OBJECT
public:
    TFontColorDialog(const QFont &font, const QColor &color, QWidget *parent = nullptr);

    QFontDialog *FontDialog; // embedded, without buttons of its own
    QComboBox *ColorCB; // "Color:": the sixteen standard colours, and the given one when it is none of them
    QPushButton *OkBtn, *CancelBtn;

    QFont SelectedFont() const;
    QColor SelectedColor() const;
};

// Runs the dialog on font and color; true with both taken from it on OK,
// false with both unchanged otherwise.
bool ChooseFontAndColor(QWidget *parent, QFont &font, QColor &color);
