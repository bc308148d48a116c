// A label layout (TLabelRec) and its template file "<name>.lab": a flat
// binary stream of the record's values in a fixed order that every
// workstation reads byte for byte.
#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

// Font style bits of a layout: bold, italic, underline, strike-out.
enum : quint8 { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

class TLabelRec {
public:
    explicit TLabelRec(const QString &aName = QString());

    QString name;
    QStringList fields; // "+ " in front: on the line of the entry before
    qint32 labelType = 0, labelShape = 0;
    QString averyName = QStringLiteral("AV START");
    QString labelW, labelH, gapH, gapV, marginL, marginT, across, down;
    QString from = QStringLiteral("1"), bodyL = QStringLiteral("0.15"), bodyT = QStringLiteral("0.12");
    QString fontName = QStringLiteral("Tahoma");
    quint8 fontStyle = 0;
    qint32 fontSize = 10;
    QStringList HFText;
    QString HFLeft = QStringLiteral("0.15"), HFTop = QStringLiteral("0.2"),
            HFfontName = QStringLiteral("Arial");
    quint8 HFfontStyle = 0;
    qint32 HFfontSize = 8;
    QString LogoName, LogoLeft = QStringLiteral("2.0"), LogoTop = QStringLiteral("0.2");
    qint32 pgOrient = 0;
    quint8 units = 0;                      // 0 inches, 1 centimetres
    qint32 HFFontColor = 0, FontColor = 0; // 0x00BBGGRR
    QString pgWidth, pgHeight;
    qint32 pgSize = 0, RecPerLabel = 1;
    QString Bar_FieldName;
    qint32 Bar_Type = 0;
    QString Bar_Font, Bar_FontScale = QStringLiteral("100"), Bar_HeightScale = QStringLiteral("100");
    qint32 Bar_Size = 2;
    bool Bar_HDensity = false, Bar_Readable = true;
    qint32 Bar_Rotation = 0;
    QStringList FieldAttr; // "L B  ": justification, bold, italic, underline
    QString PictureWidth;
    bool SkipBlankFields = false, NoTextWrap = false, SpaceNewLn = false;
    QString SQL;         // custom view name
    QString HiddenQuery; // statement saved with the layout

    // Writes the record; false with *error when a write fails.
    bool Store(QIODevice &out) const;
    // Reads in file order; false at the first malformed or missing value
    // (a file that ends before HiddenQuery still loads).
    bool Load(QIODevice &in);
    // Missing file: false, silent. Damaged file: the error box, false.
    bool LoadLabel(const QString &fName);
    // Creates or truncates fName; false with *error when it cannot be written.
    bool SaveLabel(const QString &fName, QString *error = nullptr) const;

    // Values that do not fit a short string (255 bytes of UTF-8 after the
    // code page step): "name: field" per value. Save shortens them on a
    // character boundary; callers warn or refuse first.
    QStringList OverlongValues() const;

    QString GetFieldAttr(int n) const;
    void InsertAttr(int n, const QString &s);
    void DeleteAttr(int n);
    void ClearAttr() { FieldAttr.clear(); }
    QChar GetFieldJust(int n) const;
    QChar GetFieldBold(int n) const;
    QChar GetFieldItalic(int n) const;
    QChar GetFieldUnderline(int n) const;
    void SetFieldJust(int n, QChar c) { setAttr(n, 0, c); }
    void SetFieldBold(int n, QChar c) { setAttr(n, 1, c); }
    void SetFieldItalic(int n, QChar c) { setAttr(n, 2, c); }
    void SetFieldUnderline(int n, QChar c) { setAttr(n, 3, c); }

private:
    void setAttr(int n, int pos, QChar c);
};

// The bytes of a short string as the file holds them: the code page step
// (header/footer lines skip it), then UTF-8 cut to 255 bytes on a
// character boundary.
QByteArray LabelShortString(const QString &s, bool viaCodePage);
