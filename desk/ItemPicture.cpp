/*
 * Turns an item's picture reference into an image, with a null image as the one sign of failure. A
 * web reference is final: if its download fails, no folder is tried. Any other reference is cut to
 * a file name and passed along the folders and the server until one step yields an image.
 */
#include "ItemPicture.h"

#include "DataModule.h"
#include "HttpFetch.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

bool IsWebPicture(const QString &reference)
{
    return reference.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           reference.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

namespace {

QImage fetchPicture(const QString &url)
{
    THttpRequest req;
    req.Url = url;
    req.ConnectTimeoutSecs = 5;
    req.TimeoutSecs = 15;
    req.MaxBytes = MaxPictureBytes;
    const THttpReply reply = HttpFetch(req);
    // Only a complete answer with a 2xx status and a body goes on.
    if (!reply.Ok || reply.TooLarge || reply.Status < 200 || reply.Status >= 300 || reply.Body.isEmpty())
        return {};
    QTemporaryFile tmp(QDir::tempPath() + QStringLiteral("/img$XXXXXX.jpg"));
    // The flush matters because the image is loaded by file name, and bytes still buffered would
    // be missing.
    if (!tmp.open() || tmp.write(reply.Body) != reply.Body.size() || !tmp.flush())
        return {};
    QImage image;
    // Whatever came back must read as a picture; the file goes with tmp.
    if (!image.load(tmp.fileName()))
        return {};
    return image;
}

QImage fromFolder(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || name.isEmpty())
        return {};
    const QString path = QDir(folder).filePath(name);
    // A file that exists but cannot be decoded also gives a null image, so the caller moves on to
    // its next source.
    return QFileInfo(path).isFile() ? QImage(path) : QImage();
}

} // namespace

QImage LoadItemPicture(TDM &dm, const QString &reference)
{
    QString ref = reference.trimmed();
    if (ref.isEmpty())
        return {};
    if (IsWebPicture(ref))
        return fetchPicture(ref);
    if (ref.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        ref = ref.mid(7);
    // Only the bare file name counts: a folder in the reference is never read.
    const QString name = TDM::SafeFileName(ref);
    if (name.isEmpty())
        return {};
    QImage image = fromFolder(dm.CoverImageFolder, name);
    if (!image.isNull())
        return image;
    QString local;
    try {
        // If this throws, local stays empty and the search goes on in GraphicDir.
        local = dm.DownloadItemPicture(name);
    } catch (...) {
        // A picture the server cannot give leaves the desk usable.
    }
    {
        if (!local.isEmpty()) {
            // Only the file name of the result is used, and both picture folders are tried for it.
            image = fromFolder(dm.CoverImageFolder, QFileInfo(local).fileName());
            if (image.isNull())
                image = fromFolder(dm.GraphicDir, QFileInfo(local).fileName());
            if (!image.isNull())
                return image;
        }
    }
    return fromFolder(dm.GraphicDir, name);
}
