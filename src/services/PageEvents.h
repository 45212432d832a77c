#pragma once

#include "services/ShellRecords.h"

#include <QObject>

namespace kelu::services
{

// Events one page sends to every page, to keep the dock and the panel in step: the
// language (app:locale) and the game's hint for the dock (game:hint).
class PageEvents : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void broadcastLocale(const QString& locale);
    void broadcastGameHint(const GameHint& hint);

signals:
    void localeChanged(const QString& locale);
    void gameHintChanged(const kelu::services::GameHint& hint);
};

} // namespace kelu::services
