// The picture of an item at the desk, without widgets. A reference is a web
// address (http, https) or a file name; files are taken only from the
// picture folders, whatever folder the reference names.
#pragma once

#include <QImage>
#include <QString>

class TDM;

// A web address: fetched to a temporary file (size cap, time limits), read
// as an image and the file removed. Otherwise the file name is looked up in
// the cover picture folder, then fetched from the server into it, then in
// the graphics folder. A null image when nothing readable was found.
QImage LoadItemPicture(TDM &dm, const QString &reference);
// True for a reference that is a web address.
bool IsWebPicture(const QString &reference);
// The bytes cap of one picture download.
constexpr qint64 MaxPictureBytes = 4 * 1024 * 1024;
