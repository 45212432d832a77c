#include "store/exports/ExportSaver.h"

#include "store/settings/SettingsFile.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QtConcurrent>

#include <filesystem>
#include <system_error>

namespace kelu::store
{

using services::Result;

namespace
{

Q_LOGGING_CATEGORY(lcExports, "kelu.store", QtInfoMsg)

const QString kJson = QStringLiteral(".json");
const QString kCsv = QStringLiteral(".csv");

struct Written {
    QString path;
    QString error;
};

QString extensionOf(const QString& fileName)
{
    return fileName.endsWith(kJson) ? kJson : kCsv;
}

// Windows opens a device instead of a file for these names, whatever the extension
// (con.csv is the console), and the "save" would then vanish. They count as taken on
// every system so that the same name gives the same file everywhere.
bool isDeviceName(const QString& fileName)
{
    static const QStringList devices = {QStringLiteral("con"), QStringLiteral("prn"), QStringLiteral("aux"),
                                        QStringLiteral("nul")};
    const QString stem = fileName.section(u'.', 0, 0).toLower();
    if (devices.contains(stem))
        return true;
    return stem.size() == 4 &&
           (stem.startsWith(QLatin1String("com")) || stem.startsWith(QLatin1String("lpt"))) &&
           stem.at(3) >= u'1' && stem.at(3) <= u'9';
}

// Something is at the path, a dangling link included.
bool occupied(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Runs on a worker thread.
Written writeExport(const QString& folder, const QString& fileName, const QByteArray& contents)
{
    if (const auto error = makeFolderChain(folder))
        return {{}, *error};
    const QString extension = extensionOf(fileName);
    const QString base = fileName.chopped(extension.size());
    const QDir dir(folder);
    for (qint64 n = 1;; ++n) {
        const QString candidate =
            n == 1 ? fileName : QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(extension);
        if (isDeviceName(candidate))
            continue;
        const QString path = dir.filePath(candidate);
        // A look that fails counts as free; the exclusive create below has the last word.
        if (QFileInfo::exists(path))
            continue;
        // Created exclusively: a file that appeared since the look is never overwritten,
        // and a link at the name (even one leading nowhere, which the look above cannot
        // see) is never followed; the next number is taken instead.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (occupied(path))
                continue;
            return {{}, file.errorString()};
        }
        if (file.write(contents) != contents.size() || !file.flush()) {
            const QString error = file.errorString();
            // The file is ours and incomplete; nobody should take it for the export.
            file.close();
            file.remove();
            return {{}, error};
        }
        file.close();
        return {QDir::toNativeSeparators(QDir::cleanPath(path)), {}};
    }
}

// Shows the saved file; its result does not change the save.
QCoro::Task<> revealQuietly(ExportSaver::Reveal reveal, QString path)
{
    try {
        // Built in a statement of its own: GCC 12 destroys temporaries inside a co_await
        // operand twice.
        QCoro::Task<bool> shown = reveal(path);
        if (!co_await std::move(shown))
            qCInfo(lcExports) << "the file manager could not show the saved export";
    } catch (const std::exception& e) {
        qCWarning(lcExports) << "showing the saved export failed:" << e.what();
    }
}

} // namespace

ExportSaver::ExportSaver(DownloadsLookup downloads, Reveal reveal)
    : m_downloads(std::move(downloads)), m_reveal(std::move(reveal))
{
}

bool ExportSaver::isValidName(const QString& fileName)
{
    if (fileName.toUtf8().size() > 80)
        return false;
    if (!fileName.endsWith(kJson) && !fileName.endsWith(kCsv))
        return false;
    if (fileName.startsWith(u'.'))
        return false;
    for (const QChar c : fileName) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'.'))
            return false;
    }
    return !fileName.contains(QLatin1String(".."));
}

QCoro::Task<Result<QString>> ExportSaver::exportSave(QString fileName, QString contents)
{
    if (!isValidName(fileName))
        co_return Result<QString>::failure(QStringLiteral("invalid_name"));
    const Folder downloads =
        m_downloads ? m_downloads() : Folder{{}, QStringLiteral("kein Downloads-Ordner")};
    if (!downloads.error.isEmpty())
        co_return Result<QString>::failure(downloads.error);
    // A relative folder would put the file wherever the process happens to run.
    if (downloads.path.isEmpty() || QDir::isRelativePath(downloads.path))
        co_return Result<QString>::failure(QStringLiteral("kein Downloads-Ordner"));
    // Taken before the first suspension: after it, the saver may be gone.
    const Reveal reveal = m_reveal;

    QFuture<Written> writing = QtConcurrent::run(writeExport, downloads.path, fileName, contents.toUtf8());
    const Written written = co_await writing;
    if (!written.error.isEmpty())
        co_return Result<QString>::failure(written.error);

    // Back on the GUI thread. The task is not awaited: the file manager may take its time
    // to come up, and the save is complete either way.
    if (reveal)
        revealQuietly(reveal, written.path);
    co_return written.path;
}

} // namespace kelu::store
