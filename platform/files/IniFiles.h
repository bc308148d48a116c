// Ini files as the programs keep them: case-insensitive section and key names,
// sections and keys kept in file order, "key=value" lines (the first "="
// splits; names and values trimmed at both ends), ";" comment lines skipped,
// lines before the first section ignored. Written in UTF-8 with CR LF; a file
// read with a BOM (UTF-8, UTF-16 LE/BE) keeps it; a file that is not valid
// UTF-8 is read as Windows-1252 and written back in UTF-8.
//
// TIniFile writes the file after every change; TMemIniFile only on UpdateFile().
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

class EIniFileException : public std::runtime_error {
public:
    explicit EIniFileException(const QString &msg) : std::runtime_error(msg.toStdString()) {}
};

enum class TIniEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Windows1252 };

class TMemIniFile {
public:
    explicit TMemIniFile(const QString &fileName = QString());
    virtual ~TMemIniFile() = default;

    QString FileName() const { return FFileName; }
    TIniEncoding Encoding() const { return FEncoding; }
    void SetEncoding(TIniEncoding e) { FEncoding = e; }

    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    int ReadInteger(const QString &section, const QString &key, int def) const; // decimal, $hex, 0xhex
    bool ReadBool(const QString &section, const QString &key, bool def) const; // integers, true/false, yes/no
    double ReadFloat(const QString &section, const QString &key, double def) const;
    QDate ReadDate(const QString &section, const QString &key, const QDate &def) const;
    QDateTime ReadDateTime(const QString &section, const QString &key, const QDateTime &def) const;

    // Line breaks inside a value are written as blanks.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);         // "1" / "0"
    void WriteFloat(const QString &section, const QString &key, double value);      // "." always
    void WriteDate(const QString &section, const QString &key, const QDate &value); // short date format
    void WriteDateTime(const QString &section, const QString &key, const QDateTime &value);

    QStringList ReadSection(const QString &section) const; // keys
    QStringList ReadSections() const;
    QStringList ReadSectionValues(const QString &section) const; // "key=value"
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &key);

    void Clear();
    QStringList GetStrings() const; // the file's lines as they would be written
    void SetStrings(const QStringList &lines);
    virtual void UpdateFile(); // throws EIniFileException when the file cannot be written
    void Rename(const QString &fileName, bool reload);

protected:
    virtual void changed() {}

private:
    struct Entry {
        QString key;
        QString value;
        bool hasValue = true; // a line without "=" is kept as it stands
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };

    const Section *findSection(const QString &name) const;
    Section *findSection(const QString &name);
    void load();

    QString FFileName;
    TIniEncoding FEncoding = TIniEncoding::Utf8;
    QList<Section> FSections;
};

class TIniFile : public TMemIniFile {
public:
    explicit TIniFile(const QString &fileName) : TMemIniFile(fileName) {}

protected:
    void changed() override { UpdateFile(); }
};

// Decodes file bytes the way the ini files are read (BOM, UTF-8, Windows-1252).
QString DecodeTextFile(const QByteArray &bytes, TIniEncoding *found = nullptr);
QByteArray EncodeTextFile(const QString &text, TIniEncoding encoding);
