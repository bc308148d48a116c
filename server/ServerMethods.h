// TServerMethods1: the methods a client calls by name with positional,
// typed parameters. Each runs on the calling session's worker thread.
#pragma once

#include "wire.h"

#include <QCborArray>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>

class Session;

namespace methods {

using Handler = std::function<void(Session &, QList<wire::Param> &, wire::Param &)>;

struct Method {
    QString signature; // parameter types in order, wire codes of wire.h
    char result;       // wire code of the result, 0 for none
    Handler run;
};
using Registry = QHash<QString, Method>;

// Enters one method: its name, parameter types and result type (wire codes).
void add(Registry &r, const char *name, const char *signature, char result, Handler run);

// Each group of methods adds itself here; a later entry replaces an earlier one.
void registerCoreMethods(Registry &r);    // ServerMethods.cpp
void registerFileMethods(Registry &r);    // FileMethods.cpp
void registerLibraryMethods(Registry &r); // LibraryMethods.cpp
void registerItemMethods(Registry &r);    // ItemMethods.cpp
void registerBatchMethods(Registry &r);   // BatchMethods.cpp
void registerSignMethods(Registry &r);    // SignMethods.cpp
void registerMailMethods(Registry &r);    // MailMethods.cpp
void registerAdminMethods(Registry &r);   // AdminMethods.cpp

[[noreturn]] void fail(const QString &msg);
// A statement parameter as ExecBatch and the providers receive it: CBOR
// null, bool, integer, double or text, or {"d"|"tm"|"ts": ISO text}; other
// maps are refused (fail).
QVariant statementValue(const QCborValue &v);

// The packets of several fills (Provider.FetchMany's parameters), in order.
QCborArray readLists(Session &s, const QList<wire::Param> &params);

void requireAdmin(Session &s, const QString &what);
void requireWriter(Session &s, const QString &what);

// Runs "TServerMethods1.<Name>" or "Provider.<Op>"; params are updated in
// place (var parameters), result set when the method has one. Throws
// std::runtime_error with the message for the client.
void dispatch(Session &s, const QString &command, QList<wire::Param> &params, wire::Param *result,
              bool *hasResult);

// The name of a standard column in a library whose columns were renamed:
// the column at the same position as in the blank template.
QString columnInUse(Session &s, const QString &table, const QString &standard);

} // namespace methods
