#pragma once

#include "services/Exports.h"

#include <QCoroTask>
#include <QString>
#include <functional>

namespace kelu::store
{

// Writes the export files the pages produce (account data as JSON, time reports as CSV)
// into the user's Downloads folder under a checked name, never over an existing file,
// and shows the new file in the file manager. The folder lookup and the file manager come
// from the platform layer, handed in by the shell.
class ExportSaver final : public services::Exports
{
public:
    // The Downloads folder, or the system's message why there is none.
    struct Folder {
        QString path;
        QString error;
    };
    using DownloadsLookup = std::function<Folder()>;
    // Asks the file manager to show the file; the answer only goes to the log.
    using Reveal = std::function<QCoro::Task<bool>(QString filePath)>;

    ExportSaver(DownloadsLookup downloads, Reveal reveal);

    // Whether the pages may use `fileName`: at most 80 bytes, ending in .json or .csv,
    // not starting with a full stop, only a-z, 0-9, '-' and '.', no two full stops in a
    // row. Such a name cannot leave the folder it is written to.
    static bool isValidName(const QString& fileName);

    // Answers the full path of the new file, or "invalid_name", or the system's message.
    // Called on the GUI thread: the folder lookup and the reveal run there, the file work
    // on a worker thread. A save in progress does not need the saver any more once it has
    // looked the folder up.
    QCoro::Task<services::Result<QString>> exportSave(QString fileName, QString contents) override;

private:
    DownloadsLookup m_downloads;
    Reveal m_reveal;
};

} // namespace kelu::store
