#pragma once

// What every screen's pictures share: waiting for the window to settle, writing a picture,
// closing the open dialog and finding items by name.
#include "app/widgets/app_dialogs.h"

class AppLanguage;
class HomeController;
class ShellUi;

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace screenshots
{
// Lets transitions and the dialogs' fade-in finish.
void settle();
// Marks every picture's name, e.g. "-dark" for the pictures in the dark palette.
void setNameSuffix(const QString &suffix);
// The language the screens are drawn in, for the screens' services to hand on.
void setLanguage(AppLanguage *language);
AppLanguage *language();
// Makes the application's palette the dark one a system in dark mode hands the program.
void useDarkPalette();
// Writes <out>/<name><suffix>.png after settling; false when it could not be written.
bool save(QQuickWindow &window, const QDir &out, const QString &name);
// Closes whatever dialog is open, as a dismissal would.
void closeDialog(AppDialogs &dialogs);
QCoro::Task<> showDialog(std::function<QCoro::Task<AppDialogs::Choice>()> open);
QQuickItem *itemNamed(QQuickItem *root, const QString &name);

// Loads the window at the program's size, frameless as the program draws it, and shows it;
// null when it could not be loaded.
QQuickWindow *showWindow(ShellUi &ui);
// Shows the home screen on its tab `page`; null when the home screen has no controller.
HomeController *showHomeTab(ShellUi &ui, int page);
// Scrolls the ScrollView named `name` to its end or back to its top.
void scrollTo(QQuickWindow &window, const QString &name, bool toEnd);

// Writes the pictures of one window and remembers whether every one was written.
class Pictures
{
public:
    Pictures(QQuickWindow &window, const QDir &out);
    void operator()(const char *name) { (*this)(QString::fromLatin1(name)); }
    void operator()(const QString &name);
    // For a picture that could not even be drawn.
    void failed() { m_allWritten = false; }
    [[nodiscard]] bool allWritten() const { return m_allWritten; }

private:
    QQuickWindow &m_window;
    QDir m_out;
    bool m_allWritten = true;
};

// Takes connections and never answers: requests stay in flight, as on a slow network.
class SilentServer
{
public:
    SilentServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(&m_server);
            }
        });
    }
    [[nodiscard]] QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};
} // namespace screenshots

// The screens drawn by their own files, each over its own services; false when a picture
// could not be written.
bool dashboardStates(const QDir &out);
bool nodesStates(const QDir &out);
// The connections tab over a scripted core.
bool connectionsStates(const QDir &out);
bool settingsStates(const QDir &out);
// The log viewer over a real logger's files.
bool logsStates(const QDir &out);
// The program's icon in the notification area and on the window.
bool iconStates(const QDir &out);
