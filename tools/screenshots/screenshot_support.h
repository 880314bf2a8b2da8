#pragma once

// What every screen's pictures share: waiting for the window to settle, writing a picture,
// closing the open dialog and finding items by name.
#include "app/widgets/app_dialogs.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <functional>

namespace screenshots
{
// Lets transitions and the dialogs' fade-in finish.
void settle();
// Writes <out>/<name>.png after settling; false when it could not be written.
bool save(QQuickWindow &window, const QDir &out, const QString &name);
// Closes whatever dialog is open, as a dismissal would.
void closeDialog(AppDialogs &dialogs);
QCoro::Task<> showDialog(std::function<QCoro::Task<AppDialogs::Choice>()> open);
QQuickItem *itemNamed(QQuickItem *root, const QString &name);
} // namespace screenshots

// The screens drawn by their own files, each over its own services; false when a picture
// could not be written.
bool dashboardStates(const QDir &out);
bool nodesStates(const QDir &out);
// The connections tab over a scripted core.
bool connectionsStates(const QDir &out);
bool settingsStates(const QDir &out);
